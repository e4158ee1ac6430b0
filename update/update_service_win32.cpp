#include "update/update_service_win32.h"

#include <windows.h>

#include "engine/background_call.h"
#include "engine/delay.h"
#include "net/web_request.h"
#include "support/text_helpers.h"
#include "support/win32_handles.h"
#include "update/file_version_win32.h"
#include "update/package_caption.h"
#include "update/package_check_win32.h"
#include "update/zip_extract.h"

namespace {

std::wstring Wide(const Text& text) {
  std::u16string units = GbkToUtf16(text);
  return std::wstring(units.begin(), units.end());
}

Text Gbk(const char* utf8) { return Utf8ToGbk(utf8); }

bool FileExists(const Text& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A program started in a normal window, not waited for. The path is also the application
// name, so a folder with spaces can never make another program run.
void StartProgram(const Text& path) {
  const std::wstring program = Wide(path);
  std::wstring commandLine = L"\"" + program + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return;
  }
  UniqueHandle process(info.hProcess);
  UniqueHandle thread(info.hThread);
  WaitForInputIdle(process.get(), 1000);
}

int ShowBox(HWND owner, const char* utf8Text, const char* utf8Title, UINT buttons) {
  return MessageBoxW(owner, Wide(Gbk(utf8Text)).c_str(), Wide(Gbk(utf8Title)).c_str(), buttons | MB_TASKMODAL);
}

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

UpdateService::~UpdateService() { StopDownload(); }

void UpdateService::StopDownload() { download_.Stop(); }

UpdateBulletin UpdateService::Bulletin() const {
  std::lock_guard<std::mutex> hold(bulletinLock_);
  return bulletin_;
}

Text UpdateService::ClientProgramPath() const { return places_.dataFolder + "\\" + Gbk("Varneth3内嵌.exe"); }

Text UpdateService::UpdaterProgramPath() const { return places_.dataFolder + "\\" + Gbk("Quelmar更新程序.exe"); }

// The bulletin counts only with a valid signature of its exact bytes; anything else
// (no answer, an error page, a changed byte) reads as no bulletin at all.
Text UpdateService::FetchBulletin() {
  WebRequestOptions request;
  request.url = places_.baseUrl + "/bbgg.txt";
  request.method = 0;
  request.timeoutSeconds = 10;
  WebRequest(request);
  const std::string bulletinBytes = request.responseBytes;
  if (bulletinBytes.empty()) return {};

  WebRequestOptions signatureRequest;
  signatureRequest.url = places_.baseUrl + "/bbgg.txt.sig";
  signatureRequest.method = 0;
  signatureRequest.timeoutSeconds = 10;
  WebRequest(signatureRequest);
  if (!BulletinSignatureValid(bulletinBytes, signatureRequest.responseBytes, places_.bulletinKey)) return {};
  return Utf8ToGbk(bulletinBytes);
}

void UpdateService::UpdateCheck() {
  const Text& name = places_.programFileName;
  const size_t dot = name.rfind('.');
  const Text extension = dot == Text::npos ? Text() : name.substr(dot);
  if (extension == ".exe") {
    const Text ownVersion = FileVersionText(places_.programFolder + "\\" + name);
    const Text clientVersion = FileVersionText(ClientProgramPath());
    const UpdateBulletin bulletin = ReadBulletin(FetchBulletin());
    {
      std::lock_guard<std::mutex> hold(bulletinLock_);
      bulletin_ = bulletin;
    }
    if (bulletin.mainVersion.empty()) {
      ShowBox(view_.Owner(), "未检测到更新信息，可能是网络未连接", "网络未连接", MB_OK);
    } else {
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
      view_.SetDisplayText(bulletin.changeLog);
      if (!FileExists(ClientProgramPath()) || clientVersion != bulletin.clientVersion) StartClientDownload();
    }
  }
  // While a package is fetched its progress owns the caption; the step after it arms the
  // button, so a click can never start a client that is still arriving.
  if (!download_.Running()) ArmButton();
}

void UpdateService::StartClientDownload() {
  view_.SetButtonCaption(ClientPackage().captionPrefix + Gbk("0％"));
  StartPackage(ClientPackage());
}

void UpdateService::StartUpdaterDownload() {
  const Text updater = UpdaterProgramPath();
  if (FileExists(updater)) {
    StartProgram(updater);
    endProgram_();
    return;
  }
  view_.SetButtonCaption(UpdaterPackage().captionPrefix + Gbk("0％"));
  StartPackage(UpdaterPackage());
}

// Each transfer computes its percentages against its own size: a request refused while
// the other package is fetched changes nothing.
void UpdateService::StartPackage(const Package& package) {
  // The package goes into DataFolder, which a first start has not made yet.
  CreateDirectoryW(Wide(places_.dataFolder).c_str(), nullptr);
  const Text url = places_.baseUrl + package.address;
  const int32_t size = PackageSizeQuery(url);
  const Package* which = &package;
  const bool accepted = download_.Start(url, places_.dataFolder + "\\" + package.zipName,
                                        [this, which, size](PackageDownload::Event event) {
                                          if (event == PackageDownload::Event::DataReceived) {
                                            view_.SetButtonCaption(ProgressCaption(
                                                which->captionPrefix, download_.BytesReceived(), size));
                                          } else {
                                            ExtractPackage(*which);
                                          }
                                        });
  if (accepted) packageSize_ = size;
}

// On the downloader's thread, once the transfer is over.
void UpdateService::ExtractPackage(const Package& package) {
  const Text zipPath = places_.dataFolder + "\\" + package.zipName;
  const UpdateBulletin bulletin = Bulletin();
  const Text& expected = package.client ? bulletin.clientDigest : bulletin.updaterDigest;
  // Downloaded code runs only when it is exactly what the signed bulletin names.
  if (!PackageDigestMatches(zipPath, expected)) {
    DeleteFileW(Wide(zipPath).c_str());
    PackageFailed();
    return;
  }
  bool reachedEnd = false;
  const ExtractOutcome outcome = ExtractZip(zipPath, places_.dataFolder, [&](int percent) {
    if (percent != 100 || reachedEnd) return;
    reachedEnd = true;
    StartBackgroundCall([this](int32_t, const Text& zip, const Text& stem, const Text&,
                               const Text&) { AfterExtraction(zip, stem); },
                        0, zipPath, FileStem(zipPath));
  });
  if (!reachedEnd) {
    if (outcome == ExtractOutcome::UnsafeEntry || outcome == ExtractOutcome::TooLarge) {
      DeleteFileW(Wide(zipPath).c_str());
    }
    PackageFailed();
  }
}

void UpdateService::AfterExtraction(const Text& zipPath, const Text& stem) {
  DelayWithMessages(500);
  DeleteFileW(Wide(zipPath).c_str());
  if (stem == "dv3nq") {
    ArmButton();
  } else if (stem == "gxcx") {
    StartProgram(UpdaterProgramPath());
    afterExtractionDone_ = true;
    endProgram_();
    return;
  }
  afterExtractionDone_ = true;
}

// A package that failed (transfer, digest or archive) is never run; the user may still
// enter the game with what is installed.
void UpdateService::PackageFailed() {
  view_.SetDisplayText(Bulletin().changeLog + Gbk("\r\n\r\n更新包下载或校验失败，请稍后重试。"));
  ArmButton();
}

void UpdateService::ArmButton() {
  view_.SetButtonCaption(EnterGameCaption());
  view_.SetButtonEnabled(true);
}
