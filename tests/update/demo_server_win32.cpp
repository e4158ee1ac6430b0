/*
 * Test helpers for running under Wine: they convert paths between Windows and Unix forms through
 * Wine's kernel32 exports, and start Linux python3 scripts that build a demo update site or serve
 * one. MakeDemoSite waits for the script's ready file. DemoUpdateServer must be constructed, then
 * Start-ed, before BaseUrl or LogText mean anything. Start listens on a loopback socket and waits
 * for the server to connect back; that control connection is held until destruction, and closing
 * it is what ends the server. Scripts are started without keeping their handles, so files in fresh
 * temporary folders are the only way results come back.
 */
#include "tests/update/demo_server_win32.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "support/text.h"
#include "support/win32_handles.h"

namespace {

// A Linux path; StartPython turns it into a Wine DOS path before launching.
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kServerScript = QUELMAR_SOURCE_DIR "/demo/server/update_server.py";
constexpr const char* kSiteScript = QUELMAR_SOURCE_DIR "/demo/server/make_site.py";
// Used both for the site script's ready file and for the server's connect-back.
constexpr int kStartSeconds = 60;  // python under a busy machine
// Passed to the server as --max-seconds.
constexpr int kLongestLifeSeconds = 1800;

// Goes through UTF-16 and copies unit by unit, which relies on wchar_t being 16-bit on Windows.
std::wstring Wide(const std::string& utf8) {
  const std::u16string units = Utf8ToUtf16(utf8);
  return std::wstring(units.begin(), units.end());
}


// A fresh, empty folder under the temporary folder.
std::wstring FreshFolder(const std::wstring& stem) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // Process id, tick count and this counter together keep two folders apart even when made in the
  // same tick. The result of CreateDirectoryW is not checked.
  static int counter = 0;
  const std::wstring folder = std::wstring(temp) + stem + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                              std::to_wstring(GetTickCount64()) + L"_" + std::to_wstring(++counter);
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Polls every 50 ms. A file already present returns true at once; false only comes once the
// deadline has passed.
bool WaitForFile(const std::wstring& path, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!Exists(path)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Starts /usr/bin/python3 with the script and the arguments as they are (the Linux side
// reads them unchanged). Nothing comes back from a Linux program, not even a handle.
bool StartPython(const std::string& script, const std::vector<std::string>& args, std::string& why) {
  // Empty when Wine's conversion export is missing, which is how running on plain Windows is
  // detected.
  const std::wstring python = DosPathOf(kPython);
  if (python.empty()) return why = "not running under Wine", false;
  std::wstring command = L"\"" + python + L"\" \"" + Wide(script) + L"\"";
  for (const std::string& a : args) command += L" \"" + Wide(a) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW takes the command line through a writable buffer, hence command.data() rather
  // than c_str().
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return why = "CreateProcess of python3 failed: " + std::to_string(GetLastError()), false;
  }
  // Both handles close on return. The process is never waited on, so true only means it started.
  UniqueHandle processHandle(process.hProcess), threadHandle(process.hThread);
  return true;
}

}  // namespace

// Looks the Wine export up at run time, so the same binary loads on Windows and returns empty
// there. The returned string is freed with HeapFree on the process heap. An empty result means the
// export is missing or the conversion failed.
std::string UnixPathOf(const std::wstring& windowsPath) {
  using Converter = char* (*)(const WCHAR*);
  auto convert = reinterpret_cast<Converter>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return {};
  char* unix = convert(windowsPath.c_str());
  if (unix == nullptr) return {};
  std::string out(unix);
  HeapFree(GetProcessHeap(), 0, unix);
  return out;
}

std::wstring DosPathOf(const std::string& unixPath) {
  using Converter = WCHAR* (*)(const char*);
  auto convert = reinterpret_cast<Converter>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (convert == nullptr) return {};
  WCHAR* dos = convert(unixPath.c_str());
  if (dos == nullptr) return {};
  std::wstring out(dos);
  HeapFree(GetProcessHeap(), 0, dos);
  return out;
}

// Reads 16 KiB at a time until ReadFile fails or returns zero bytes. A file that cannot be opened
// gives an empty string. The wide share modes let it read files another process still holds open
// for writing or deleting.
std::string ReadWholeFile(const std::wstring& path) {
  std::string text;
  UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return text;
  char buffer[16384];
  DWORD n = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
  return text;
}

std::wstring BuiltDemoSite() { return DosPathOf(QUELMAR_DEMO_SITE_DIR); }

std::wstring DemoKeyFile(const std::string& name) { return DosPathOf(std::string(QUELMAR_DEMO_KEY_DIR "/") + name); }

// Makes a fresh folder and hands its Unix path to make_site.py, along with the prebuilt packages
// and key. It then waits for the script to drop a ready file there. On failure it returns an empty
// path and sets why.
std::wstring MakeDemoSite(const DemoSiteOptions& o, std::string& why) {
  const std::wstring folder = FreshFolder(L"quelmar_site");
  const std::string site = UnixPathOf(folder);
  if (site.empty()) return why = "not running under Wine", std::wstring();
  const std::string built = QUELMAR_DEMO_SITE_DIR;
  std::vector<std::string> args = {"--site", site, "--client-zip", built + "/app/dv3nq.zip", "--updater-zip",
                                   built + "/app/gxcx.zip", "--key", QUELMAR_DEMO_KEY_DIR "/bulletin-private.pem",
                                   "--main-version", o.mainVersion, "--client-version", o.clientVersion,
                                   "--force", o.forceFlag};
  // Optional flags are passed only when set, so the script's defaults apply otherwise.
  if (!o.changeLog.empty()) args.insert(args.end(), {"--log", o.changeLog});
  if (!o.clientDigest.empty()) args.insert(args.end(), {"--client-digest", o.clientDigest});
  if (o.noSignature) args.push_back("--no-signature");
  if (o.tamper) args.push_back("--tamper");
  if (o.bom) args.push_back("--bom");
  if (!StartPython(kSiteScript, args, why)) return {};
  if (!WaitForFile(folder + L"\\ready", kStartSeconds)) {
    return why = "make_site.py did not finish the site " + site + " within " + std::to_string(kStartSeconds) + " s",
           std::wstring();
  }
  return folder;
}

DemoUpdateServer::DemoUpdateServer() {
  WSADATA data;
  // Recorded so that Start can refuse to run, and the destructor calls WSACleanup only after a
  // successful WSAStartup.
  winsockReady_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

DemoUpdateServer::~DemoUpdateServer() {
  if (control_ != INVALID_SOCKET) closesocket(control_);  // the server sees its end and stops
  if (winsockReady_) WSACleanup();
}

bool DemoUpdateServer::Start(const std::wstring& siteDir, int slowBytesPerSecond) {
  if (!winsockReady_) return why_ = "WSAStartup failed", false;
  folder_ = FreshFolder(L"quelmar_server");
  const std::string unixFolder = UnixPathOf(folder_);
  const std::string unixSite = UnixPathOf(siteDir);
  if (unixFolder.empty() || unixSite.empty()) return why_ = "not running under Wine", false;

  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener != INVALID_SOCKET) closesocket(listener);
    return why_ = "no listening socket: " + std::to_string(WSAGetLastError()), false;
  }
  std::vector<std::string> args = {"--site", unixSite, "--port", "0", "--port-file", unixFolder + "/port",
                                   "--log", unixFolder + "/requests.log", "--watch-port",
                                   std::to_string(ntohs(address.sin_port)), "--max-seconds",
                                   std::to_string(kLongestLifeSeconds)};
  if (slowBytesPerSecond > 0) args.insert(args.end(), {"--slow", std::to_string(slowBytesPerSecond)});
  if (!StartPython(kServerScript, args, why_)) {
    closesocket(listener);
    return false;
  }
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(listener, &readable);
  timeval wait{kStartSeconds, 0};
  // Winsock ignores the first argument. A result of 1 means the single listener is readable, that
  // is, a connection is waiting; 0 means the wait ran out.
  if (select(0, &readable, nullptr, nullptr, &wait) != 1) {
    closesocket(listener);
    return why_ = "the server did not connect back within " + std::to_string(kStartSeconds) +
                  " s (is this prefix's wineserver running in another network namespace?)",
           false;
  }
  control_ = accept(listener, nullptr, nullptr);
  // Only one connection is expected, so the listener is closed right after accept.
  closesocket(listener);
  if (control_ == INVALID_SOCKET) return why_ = "accept failed", false;
  // The port file is written before the server connects back.
  if (!WaitForFile(folder_ + L"\\port", 10)) return why_ = "no port file", false;
  // atoi gives 0 for an empty or non-numeric file, which the next line rejects.
  port_ = std::atoi(ReadWholeFile(folder_ + L"\\port").c_str());
  if (port_ <= 0) return why_ = "an empty port file", false;
  return true;
}

// port_ is set only by a successful Start.
std::string DemoUpdateServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

// The log path is the one handed to the server as --log.
std::string DemoUpdateServer::LogText() const { return ReadWholeFile(folder_ + L"\\requests.log"); }
