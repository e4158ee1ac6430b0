// The demo update server (demo/server/update_server.py) and demo sites (make_site.py) as the
// Windows tests use them: Wine runs the Linux python3 given by its DOS path. Wine hands no
// standard handles to a Linux program, so the scripts talk through files in a temporary
// folder both sides see (the server's port file and log, the site's "ready" file), and the
// server serves only while a connection to this program stays open: a test program that
// ends or crashes takes its server with it.
//
// Header-only, since each test folder builds into a program of its own. Needs the
// compile definitions QUELMAR_SOURCE_DIR, QUELMAR_DEMO_SITE_DIR and
// QUELMAR_DEMO_KEY_DIR (cmake/tests.cmake, cmake/update.cmake).
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/text.h"
#include "support/win32_handles.h"
#include "tests/demo_client_win32.h"
#include "tests/socket_wait_win32.h"

struct DemoSiteOptions {
  std::string mainVersion = "1.1.3.0";  // UTF-8, as the bulletin carries them
  std::string clientVersion = "3.2.7.0";
  bool noClientVersion = false;         // the bulletin without the client's version marker
  std::string forceFlag = "假";
  std::string changeLog;                // empty: make_site.py's own
  std::string clientDigest;             // empty: the real digest of dv3nq.zip
  bool noSignature = false;
  bool tamper = false;                  // one byte of bbgg.txt changed after signing
  bool bom = false;
  std::string release = "1";            // the release number; "none" leaves it out
  std::string clientSize, updaterSize;  // empty: the packages' real sizes; "none" leaves one out
  std::wstring clientZip, updaterZip;   // empty: the build's packages (Windows paths)
};

// A fresh site folder (Windows path) with the build's dv3nq.zip and gxcx.zip and a bulletin
// signed with the demo key; empty on failure, with the reason in `why`.
inline std::wstring MakeDemoSite(const DemoSiteOptions& options, std::string& why);

// The build's demo site as cmake made it (Windows path).
inline std::wstring BuiltDemoSite();

// Windows path of a file of the demo keys: "bulletin-public.der", "other-public.der", …
inline std::wstring DemoKeyFile(const std::string& name);

// Linux path of a Windows path, and the other way round; empty outside Wine.
inline std::string UnixPathOf(const std::wstring& windowsPath);
inline std::wstring DosPathOf(const std::string& unixPath);

class DemoUpdateServer {
 public:
  DemoUpdateServer();
  ~DemoUpdateServer();  // the server ends with this program's connection
  DemoUpdateServer(const DemoUpdateServer&) = delete;
  DemoUpdateServer& operator=(const DemoUpdateServer&) = delete;

  // Serves `siteDir` (a Windows path) on `port` of 127.0.0.1 (a free one for 0);
  // `slowBytesPerSecond` > 0 makes downloads take that long; a `fault` (one of update_server.py's
  // modes) is served at the site's own paths, for a program whose update address is fixed.
  // False with the reason in Why() when it did not start.
  bool Start(const std::wstring& siteDir, int slowBytesPerSecond = 0, int port = 0, const std::string& fault = {});
  const std::string& Why() const { return why_; }
  int Port() const { return port_; }
  std::string BaseUrl() const;  // http://127.0.0.1:PORT
  // The base URL of the same site served with a fault (update_server.py's modes, such as
  // "endless-bulletin").
  std::string MisbehavingUrl(const std::string& mode) const { return BaseUrl() + "/" + mode; }
  // The server's log so far: one "METHOD PATH STATUS BYTES" line per request.
  std::string LogText() const;

 private:
  bool winsockReady_ = false;
  SOCKET control_ = INVALID_SOCKET;
  int port_ = 0;
  std::wstring folder_;
  std::string why_;
};

// Reads a whole file; empty when it cannot be read.
inline std::string ReadWholeFile(const std::wstring& path);

namespace demo_server_detail {

inline constexpr const char* kPython = "/usr/bin/python3";
inline constexpr const char* kServerScript = QUELMAR_SOURCE_DIR "/demo/server/update_server.py";
inline constexpr const char* kSiteScript = QUELMAR_SOURCE_DIR "/demo/server/make_site.py";
inline constexpr int kStartSeconds = 60;  // python under a busy machine
inline constexpr int kLongestLifeSeconds = 1800;

inline std::wstring Wide(const std::string& utf8) {
  const std::u16string units = Utf8ToUtf16(utf8);
  return std::wstring(units.begin(), units.end());
}


inline std::wstring FreshFolder(const std::wstring& stem) { return FreshTempFolder(stem); }

inline bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline bool WaitForFile(const std::wstring& path, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!Exists(path)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Starts /usr/bin/python3 with the script and the arguments as they are (the Linux side
// reads them unchanged). Nothing comes back from a Linux program, not even a handle.
inline bool StartPython(const std::string& script, const std::vector<std::string>& args, std::string& why) {
  const std::wstring python = DosPathOf(kPython);
  if (python.empty()) return why = "not running under Wine", false;
  std::wstring command = L"\"" + python + L"\" \"" + Wide(script) + L"\"";
  for (const std::string& a : args) command += L" \"" + Wide(a) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return why = "CreateProcess of python3 failed: " + std::to_string(GetLastError()), false;
  }
  UniqueHandle processHandle(process.hProcess), threadHandle(process.hThread);
  return true;
}

}  // namespace demo_server_detail

inline std::string UnixPathOf(const std::wstring& windowsPath) {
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

inline std::wstring DosPathOf(const std::string& unixPath) {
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

inline std::string ReadWholeFile(const std::wstring& path) { return ReadReportFile(path); }

inline std::wstring BuiltDemoSite() { return DosPathOf(QUELMAR_DEMO_SITE_DIR); }

inline std::wstring DemoKeyFile(const std::string& name) { return DosPathOf(std::string(QUELMAR_DEMO_KEY_DIR "/") + name); }

inline std::wstring MakeDemoSite(const DemoSiteOptions& o, std::string& why) {
  using namespace demo_server_detail;
  const std::wstring folder = FreshFolder(L"quelmar_site");
  const std::string site = UnixPathOf(folder);
  if (site.empty()) return why = "not running under Wine", std::wstring();
  const std::string built = QUELMAR_DEMO_SITE_DIR;
  const std::string clientZip = o.clientZip.empty() ? built + "/app/dv3nq.zip" : UnixPathOf(o.clientZip);
  const std::string updaterZip = o.updaterZip.empty() ? built + "/app/gxcx.zip" : UnixPathOf(o.updaterZip);
  std::vector<std::string> args = {"--site", site, "--client-zip", clientZip, "--updater-zip", updaterZip,
                                   "--key", QUELMAR_DEMO_KEY_DIR "/bulletin-private.pem",
                                   "--main-version", o.mainVersion, "--client-version", o.clientVersion,
                                   "--force", o.forceFlag, "--release", o.release};
  if (!o.clientSize.empty()) args.insert(args.end(), {"--client-size", o.clientSize});
  if (!o.updaterSize.empty()) args.insert(args.end(), {"--updater-size", o.updaterSize});
  if (!o.changeLog.empty()) args.insert(args.end(), {"--log", o.changeLog});
  if (!o.clientDigest.empty()) args.insert(args.end(), {"--client-digest", o.clientDigest});
  if (o.noSignature) args.push_back("--no-signature");
  if (o.tamper) args.push_back("--tamper");
  if (o.bom) args.push_back("--bom");
  if (o.noClientVersion) args.push_back("--no-client-version");
  if (!StartPython(kSiteScript, args, why)) return {};
  if (!WaitForFile(folder + L"\\ready", kStartSeconds)) {
    return why = "make_site.py did not finish the site " + site + " within " + std::to_string(kStartSeconds) + " s",
           std::wstring();
  }
  return folder;
}

inline DemoUpdateServer::DemoUpdateServer() {
  WSADATA data;
  winsockReady_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

inline DemoUpdateServer::~DemoUpdateServer() {
  if (control_ != INVALID_SOCKET) {
    // The server sees the end of the connection and stops; it closes its end only after its
    // listening socket, so once it has, a next server may take the same port at once. The
    // wait is bounded: a server that hangs must not hang the tests.
    shutdown(control_, SD_SEND);
    const ULONGLONG until = GetTickCount64() + 20000;
    char scrap[64];
    while (GetTickCount64() < until) {
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(control_, &readable);
      timeval step{0, 200000};
      if (select(0, &readable, nullptr, nullptr, &step) == SOCKET_ERROR) break;
      if (FD_ISSET(control_, &readable) && recv(control_, scrap, sizeof scrap, 0) <= 0) break;
    }
    closesocket(control_);
  }
  if (winsockReady_) WSACleanup();
}

inline bool DemoUpdateServer::Start(const std::wstring& siteDir, int slowBytesPerSecond, int port,
                                    const std::string& fault) {
  using namespace demo_server_detail;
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
  std::vector<std::string> args = {"--site", unixSite, "--port", std::to_string(port), "--port-file", unixFolder + "/port",
                                   "--log", unixFolder + "/requests.log", "--watch-port",
                                   std::to_string(ntohs(address.sin_port)), "--max-seconds",
                                   std::to_string(kLongestLifeSeconds)};
  if (slowBytesPerSecond > 0) args.insert(args.end(), {"--slow", std::to_string(slowBytesPerSecond)});
  if (!fault.empty()) args.insert(args.end(), {"--fault", fault});
  if (!StartPython(kServerScript, args, why_)) {
    closesocket(listener);
    return false;
  }
  int error = 0;
  if (!WaitUntilReadable(listener, kStartSeconds, &error)) {
    closesocket(listener);
    return why_ = "the server did not connect back within " + std::to_string(kStartSeconds) + " s" +
                  (error ? " (the wait failed with " + std::to_string(error) + ")" : std::string()) +
                  " (is this prefix's wineserver running in another network namespace?)",
           false;
  }
  control_ = accept(listener, nullptr, nullptr);
  closesocket(listener);
  if (control_ == INVALID_SOCKET) return why_ = "accept failed", false;
  // The port file is written before the server connects back.
  if (!WaitForFile(folder_ + L"\\port", 10)) return why_ = "no port file", false;
  port_ = std::atoi(ReadWholeFile(folder_ + L"\\port").c_str());
  if (port_ <= 0) return why_ = "an empty port file", false;
  return true;
}

inline std::string DemoUpdateServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

inline std::string DemoUpdateServer::LogText() const { return ReadWholeFile(folder_ + L"\\requests.log"); }


// Fails the test when the server does not start. It listens on a free loopback port, so it
// runs with or without a private network namespace.
#define START_DEMO_SERVER(server, site, ...)                                                  \
  ASSERT_TRUE(server.Start(site, ##__VA_ARGS__)) << server.Why()
