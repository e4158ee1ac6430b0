#include "update/update_service_win32.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

#include "engine/background_call.h"
#include "engine/delay.h"
#include "net/web_request.h"
#include "support/text_helpers.h"
#include "support/win32_text.h"
#include "support/win32_handles.h"
#include "update/file_version_win32.h"
#include "update/kept_release_win32.h"
#include "update/package_caption.h"
#include "update/package_check_win32.h"
#include "update/zip_extract.h"

namespace {

Text Gbk(const char* utf8) { return Utf8ToGbk(utf8); }

bool FileExists(const FilePath& path) {
  const DWORD attributes = GetFileAttributesW(ToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The system's text for an error, in GBK, with its number: the reason a user can pass on.
Text SystemErrorText(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::u16string text;
  if (length > 0 && buffer != nullptr) text.assign(buffer, buffer + length);
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ')) text.pop_back();
  const Text number = Gbk("错误 ") + std::to_string(error);
  return text.empty() ? number : Utf16ToGbk(text) + Gbk("（") + number + Gbk("）");
}

// A program started in a normal window, not waited for. The path is also the application
// name, so a folder with spaces can never make another program run. Returns the reason
// when it did not start, empty text when it did.
Text StartProgram(const FilePath& path) {
  const std::wstring program = ToWide(path);
  std::wstring commandLine = L"\"" + program + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return SystemErrorText(GetLastError());
  }
  UniqueHandle process(info.hProcess);
  UniqueHandle thread(info.hThread);
  WaitForInputIdle(process.get(), 1000);
  return {};
}

int ShowBox(HWND owner, const char* utf8Text, const char* utf8Title, UINT buttons) {
  return MessageBoxW(owner, ToWide(Gbk(utf8Text)).c_str(), ToWide(Gbk(utf8Title)).c_str(), buttons | MB_TASKMODAL);
}

// Windows names files without regard to case: "Quelmar.EXE" is the program as well.
bool HasExeExtension(const Text& name) {
  const size_t dot = name.rfind('.');
  if (dot == Text::npos || name.size() - dot != 4) return false;
  Text extension = name.substr(dot);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension == ".exe";
}

// Readable by anyone, writable by no one while it is held: what is checked through it stays
// what is used.
UniqueFileHandle OpenUnchangeable(const FilePath& path) {
  return UniqueFileHandle(CreateFileW(ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Whether the open file, from its start, holds exactly what the archive's entry `name` does.
bool FileIsZipEntry(HANDLE file, HANDLE zip, const Text& name) {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
  std::string held;
  const bool whole = ReadZipEntryFrom(zip, GbkToUtf16(name), [&](const unsigned char* data, size_t size) {
    held.resize(size);
    DWORD read = 0;
    return ReadFile(file, held.data(), static_cast<DWORD>(size), &read, nullptr) && read == size &&
           std::equal(held.begin(), held.end(), reinterpret_cast<const char*>(data));
  });
  char after = 0;
  DWORD read = 0;
  return whole && ReadFile(file, &after, 1, &read, nullptr) && read == 0;
}

// The marker's bytes when it holds at most `limit` of them.
bool ReadMarker(const FilePath& path, size_t limit, std::string& bytes) {
  UniqueFileHandle file(CreateFileW(ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > limit) {
    return false;
  }
  bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  return bytes.empty() ||
         (ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size());
}

// The updater's name in the data folder and in its package.
const Text& UpdaterFileName() {
  static const Text name = Gbk("Quelmar更新程序.exe");
  return name;
}

constexpr size_t kBulletinBytes = 64 * 1024;
constexpr size_t kSignatureBytes = 1024;
constexpr int kCheckMs = 20000;  // both requests of the check together
constexpr uint64_t kLargestPackage = 512ull << 20;

}  // namespace

const Text& EnterGameCaption() {
  static const Text caption = Gbk("进  入  游  戏");
  return caption;
}

struct UpdateService::Package {
  Text address;      // below the base URL
  Text zipName;      // in DataFolder
  Text captionPrefix;
  bool client;
};

namespace {

const UpdateService::Package& ClientPackage() {
  static const UpdateService::Package package{"/app/dv3nq.zip", "dv3nq.zip", Gbk("初始化："), true};
  return package;
}

const UpdateService::Package& UpdaterPackage() {
  static const UpdateService::Package package{"/app/gxcx.zip", "gxcx.zip", Gbk("更新准备："), false};
  return package;
}

}  // namespace

UpdateService::UpdateService(UpdateView& view, UpdatePlaces places, std::function<void()> endProgram)
    : view_(view), places_(std::move(places)), endProgram_(std::move(endProgram)) {}

UpdateService::~UpdateService() {
  StopDownload();
  std::lock_guard<std::mutex> hold(afterExtractionLock_);
  afterExtraction_.Join();
}

void UpdateService::StopDownload() { download_.Stop(); }

UpdateBulletin UpdateService::Bulletin() const {
  std::lock_guard<std::mutex> hold(bulletinLock_);
  return bulletin_;
}

FilePath UpdateService::ClientProgramPath() const { return places_.dataFolder + "\\" + Gbk("Varneth3内嵌.exe"); }

FilePath UpdateService::UpdaterProgramPath() const { return places_.dataFolder + "\\" + UpdaterFileName(); }

// The bulletin counts only with a valid signature of its exact bytes; anything else
// (no answer, an error page, a changed byte, an answer too long or too slow) reads as no
// bulletin at all.
Text UpdateService::FetchBulletin() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCheckMs);
  WebRequestOptions request;
  request.url = places_.baseUrl + "/bbgg.txt";
  request.method = 0;
  request.timeoutSeconds = 10;
  request.maxBodyBytes = kBulletinBytes;
  request.totalTimeoutMs = kCheckMs;
  WebRequest(request);
  const std::string bulletinBytes = request.responseBytes;
  if (bulletinBytes.empty() || request.bodyCutOff || request.timedOut) return {};

  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return {};
  WebRequestOptions signatureRequest;
  signatureRequest.url = places_.baseUrl + "/bbgg.txt.sig";
  signatureRequest.method = 0;
  signatureRequest.timeoutSeconds = 10;
  signatureRequest.maxBodyBytes = kSignatureBytes;
  signatureRequest.totalTimeoutMs = static_cast<int>(left.count());
  WebRequest(signatureRequest);
  if (signatureRequest.bodyCutOff || signatureRequest.timedOut) return {};
  if (!BulletinSignatureValid(bulletinBytes, signatureRequest.responseBytes, places_.bulletinKey)) return {};
  return Utf8ToGbk(bulletinBytes);
}

// A signed bulletin older than one accepted before is a replay: it would roll the program
// or the client back. The kept number only rises, and only for a signed bulletin. When the
// kept file cannot vouch for that (unreadable, garbled, not written), the bulletin is not
// acted on and `why` says so, naming the file.
bool UpdateService::AcceptRelease(const UpdateBulletin& bulletin, Text& why) {
  uint64_t number = 0;
  if (!ParseDecimal(bulletin.releaseNumber, number)) return false;
  const FilePath keptFile = places_.dataFolder + "\\" + KeptReleaseFileName();
  CreateDirectoryW(ToWide(places_.dataFolder).c_str(), nullptr);
  const ReleaseDecision decision = ::AcceptRelease(keptFile, number);
  const char* what = nullptr;
  switch (decision.verdict) {
    case ReleaseVerdict::kAccepted:
      return true;
    case ReleaseVerdict::kOlder:
      return false;
    case ReleaseVerdict::kLockBusy:
      what = "发布序号文件正被另一个程序占用，本次不采用更新公告：";
      break;
    case ReleaseVerdict::kUnreadable:
      what = "发布序号文件无法读取，本次不采用更新公告：";
      break;
    case ReleaseVerdict::kNotANumber:
      what = "发布序号文件的内容不是发布序号，本次不采用更新公告：";
      break;
    case ReleaseVerdict::kWriteFailed:
      what = "发布序号无法写入，本次不采用更新公告：";
      break;
  }
  why = Gbk(what) + keptFile.Gbk();
  if (decision.error != 0) why += "\r\n" + SystemErrorText(decision.error);
  return false;
}

void UpdateService::UpdateCheck() {
  try {
    // An extraction that ended halfway (a power cut) is put back before anything reads the
    // client's version or starts it.
    std::u16string kept;
    if (RecoverInterruptedExtraction(places_.dataFolder.Utf16(), &kept) == RecoveryOutcome::KeptOldFiles) {
      NoteKeptOldFiles(kept);
    }
    Check();
  } catch (...) {
    // Whatever failed, the user may still enter the game with what is installed.
    try {
      ShowBox(view_.Owner(), "未检测到更新信息，可能是网络未连接", "网络未连接", MB_OK);
    } catch (...) {
    }
  }
  // While a package is fetched its progress owns the caption; the step after it arms the
  // button, so a click can never start a client that is still arriving.
  if (!download_.Running()) ArmButton();
}

void UpdateService::Check() {
  if (!HasExeExtension(places_.programFileName.Gbk())) return;
  const Text ownVersion = FileVersionText(places_.programFolder + "\\" + places_.programFileName);
  const Text clientVersion = FileVersionText(ClientProgramPath());
  UpdateBulletin bulletin = ReadBulletin(FetchBulletin());
  Text releaseProblem;
  if (!bulletin.mainVersion.empty() && !AcceptRelease(bulletin, releaseProblem)) bulletin = {};
  {
    std::lock_guard<std::mutex> hold(bulletinLock_);
    bulletin_ = bulletin;
  }
  // The network worked; the display box says what stopped the bulletin.
  if (!releaseProblem.empty()) {
    ShowChangeLog(releaseProblem);
    return;
  }
  if (bulletin.mainVersion.empty()) {
    ShowBox(view_.Owner(), "未检测到更新信息，可能是网络未连接", "网络未连接", MB_OK);
    return;
  }
  if (ownVersion != bulletin.mainVersion) {
    if (bulletin.forceFlag == Gbk("假")) {
      if (ShowBox(view_.Owner(), "检测到新版本，是否更新？\r\n\r\n是 = 更新    否 = 继续使用旧版本", "检测到新版本",
                  MB_YESNO) == IDYES) {
        StartUpdaterDownload();
      }
    } else {
      ShowBox(view_.Owner(), "检测到新版本，点击确定开始自动更新。", "检测到新版本", MB_OK);
      StartUpdaterDownload();
    }
  }
  ShowChangeLog({});
  if (!FileExists(ClientProgramPath()) || clientVersion != bulletin.clientVersion) StartClientDownload();
}

void UpdateService::StartClientDownload() {
  view_.SetButtonCaption(ClientPackage().captionPrefix + Gbk("0％"));
  StartPackage(ClientPackage());
}

// An updater already in the data folder runs only when it is the one the bulletin names;
// any other (an older release's, a damaged one, one put there by something else) is fetched
// again, so a bad file there never stands in the way of an update.
void UpdateService::StartUpdaterDownload() {
  // An updater that cannot find this program is not worth fetching.
  const Text markerProblem = RunMarkerProblem();
  if (!markerProblem.empty()) {
    ShowChangeLog(markerProblem);
    return;
  }
  if (FileExists(UpdaterProgramPath())) {
    if (HandOverToUpdater() != HandOver::NotSigned) return;
    ShowChangeLog(Gbk("数据文件夹中的更新程序与更新公告不符，未运行它，重新下载更新程序。"));
  }
  view_.SetButtonCaption(UpdaterPackage().captionPrefix + Gbk("0％"));
  StartPackage(UpdaterPackage());
}

// Each transfer computes its percentages against its own size, the one the signed bulletin
// names for it: a request refused while the other package is fetched changes nothing, and a
// package whose size is not named is not fetched at all.
void UpdateService::StartPackage(const Package& package) {
  const UpdateBulletin bulletin = Bulletin();
  uint64_t named = 0;
  if (!ParseDecimal(package.client ? bulletin.clientSize : bulletin.updaterSize, named) || named == 0 ||
      named > kLargestPackage) {
    PackageFailed();
    return;
  }
  // The package goes into DataFolder, which a first start has not made yet.
  CreateDirectoryW(ToWide(places_.dataFolder).c_str(), nullptr);
  const Text url = places_.baseUrl + package.address;
  const int32_t size = static_cast<int32_t>(named);
  const Package* which = &package;
  download_.SetOverallBase(places_.packageTimeBaseMs);
  const bool accepted = download_.Start(url, places_.dataFolder + "\\" + package.zipName, size,
                                        [this, which, size](PackageDownload::Event event) {
                                          if (event == PackageDownload::Event::DataReceived) {
                                            view_.SetButtonCaption(ProgressCaption(
                                                which->captionPrefix, download_.BytesReceived(), size));
                                          } else {
                                            try {
                                              ExtractPackage(*which);
                                            } catch (...) {
                                              PackageFailed();
                                            }
                                          }
                                        });
  if (accepted) packageSize_ = size;
}

// On the downloader's thread, once the transfer is over. The package is read through one
// handle that lets nobody write it: the bytes extracted are the bytes the digest was taken of.
void UpdateService::ExtractPackage(const Package& package) {
  const FilePath zipPath = places_.dataFolder + "\\" + package.zipName;
  const std::wstring wideZip = ToWide(zipPath);
  const UpdateBulletin bulletin = Bulletin();
  const Text& expected = package.client ? bulletin.clientDigest : bulletin.updaterDigest;
  ExtractOutcome outcome = ExtractOutcome::CannotOpen;
  std::u16string kept;
  bool reachedEnd = false;
  if (download_.Succeeded()) {
    UniqueFileHandle zip(CreateFileW(wideZip.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    // Downloaded code runs only when it is exactly what the signed bulletin names.
    if (zip && DigestMatches(Sha256OpenFileHex(zip.get()), expected)) {
      ExtractControl control;
      control.keptFolder = &kept;
      control.stopRequested = [this] { return download_.StopRequested(); };
      control.progress = [&](int percent) {
        if (percent != 100 || reachedEnd) return;
        reachedEnd = true;
        std::lock_guard<std::mutex> hold(afterExtractionLock_);
        afterExtraction_.Join();
        afterExtraction_ = StartBackgroundCall([this](int32_t, const Text& zipName, const Text& stem, const Text&,
                                                      const Text&) { AfterExtraction(zipName, stem); },
                                               0, package.zipName, FileStem(package.zipName));
      };
      outcome = ExtractZipFrom(zip.get(), places_.dataFolder.Utf16(), control);
    }
  }
  if (outcome == ExtractOutcome::KeptOldFiles) NoteKeptOldFiles(kept);
  if (outcome != ExtractOutcome::Done || !reachedEnd) {
    DeleteFileW(wideZip.c_str());
    PackageFailed();
  }
}

// Nothing thrown in the step after an extraction leaves its thread.
void UpdateService::AfterExtraction(const Text& zipName, const Text& stem) {
  try {
    DelayWithMessages(500);
    // The updater's package stays: each start of the updater checks it against the bulletin.
    if (stem != "gxcx") DeleteFileW(ToWide(places_.dataFolder + "\\" + zipName).c_str());
    if (stem == "dv3nq") {
      // Done before the button shows it: whoever sees the button armed sees the step over.
      afterExtractionDone_ = true;
      ArmButton();
      return;
    } else if (stem == "gxcx") {
      // Ended only when the updater runs: it takes over. Otherwise the user stays, told why,
      // with the game to enter.
      const HandOver handOver = HandOverToUpdater();
      if (handOver == HandOver::NotSigned) {
        ShowChangeLog(Gbk("下载的更新程序与更新公告不符，未运行更新程序。"));
      }
      afterExtractionDone_ = true;
      if (handOver != HandOver::Started) ArmButton();
      return;
    }
  } catch (...) {
  }
  afterExtractionDone_ = true;
}

// Starts the updater and ends the program, but only the updater the signed bulletin names:
// the updater package kept beside it still has the bulletin's digest, and the program is
// byte for byte that package's updater. Both stay open, writable by no one, until the updater
// has started. An updater that does not start (refused by the system) must not lock the user
// out: the program stays and says why.
UpdateService::HandOver UpdateService::HandOverToUpdater() {
  const Text markerProblem = RunMarkerProblem();
  if (!markerProblem.empty()) {
    ShowChangeLog(markerProblem);
    return HandOver::NotStarted;
  }
  const FilePath updater = UpdaterProgramPath();
  const UniqueFileHandle package = OpenUnchangeable(places_.dataFolder + "\\" + UpdaterPackage().zipName);
  const UniqueFileHandle program = OpenUnchangeable(updater);
  if (!package || !program || !DigestMatches(Sha256OpenFileHex(package.get()), Bulletin().updaterDigest) ||
      !FileIsZipEntry(program.get(), package.get(), UpdaterFileName())) {
    return HandOver::NotSigned;
  }
  const Text reason = StartProgram(updater);
  if (reason.empty()) {
    endProgram_();
    return HandOver::Started;
  }
  ShowChangeLog(Gbk("更新程序启动失败：") + reason);
  return HandOver::NotStarted;
}

// The updater learns where the program runs only from the marker. With no marker (GBK cannot
// write this program's path) or another copy's path in it, it would update another program
// while this one is ended.
Text UpdateService::RunMarkerProblem() const {
  const FilePath program = places_.programFolder + "\\" + places_.programFileName;
  if (!program.FitsGbk()) {
    return Gbk("程序所在的路径含有GBK编码无法表示的字符，更新程序无法找到本程序，未运行更新程序。");
  }
  std::string marker;
  if (!ReadMarker(places_.runMarker, 64 * 1024, marker) || marker != program.Gbk()) {
    return Gbk("运行目录标记文件没有记下本程序的路径，未运行更新程序：") + places_.runMarker.Gbk();
  }
  return {};
}

// A package that failed (transfer, size, digest or archive) is never run; the user may still
// enter the game with what is installed.
void UpdateService::PackageFailed() {
  ShowChangeLog(Gbk("更新包下载或校验失败，请稍后重试。"));
  ArmButton();
}

// A failure may come before the check shows the log: the log then keeps each failure's line,
// once, below it.
void UpdateService::ShowChangeLog(const Text& newNote) {
  std::lock_guard<std::mutex> hold(displayLock_);
  if (!newNote.empty() && std::find(notes_.begin(), notes_.end(), newNote) == notes_.end()) notes_.push_back(newNote);
  Text text = Bulletin().changeLog;
  for (const Text& note : notes_) text += (text.empty() ? "" : "\r\n\r\n") + note;
  view_.SetDisplayText(text);
}

// Old files that an extraction could not put back stay in its temporary folder: the user is
// told where, and every later start tries again.
void UpdateService::NoteKeptOldFiles(const std::u16string& folder) {
  ShowChangeLog(Gbk("更新中断，未能放回原处的旧文件保存在：") + Utf16ToGbk(folder));
}

void UpdateService::ArmButton() {
  view_.SetButtonCaption(EnterGameCaption());
  view_.SetButtonEnabled(true);
}
