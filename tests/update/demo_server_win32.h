// The demo update server (demo/server/update_server.py) and demo sites (make_site.py) as the
// Windows tests use them: Wine runs the Linux python3 given by its DOS path. Wine hands no
// standard handles to a Linux program, so the scripts talk through files in a temporary
// folder both sides see (the server's port file and log, the site's "ready" file), and the
// server serves only while a connection to this program stays open: a test program that
// ends or crashes takes its server with it.
//
// Needs the compile definitions QUELMAR_SOURCE_DIR, QUELMAR_DEMO_SITE_DIR and
// QUELMAR_DEMO_KEY_DIR (cmake/tests.cmake, cmake/update.cmake).
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <string>

struct DemoSiteOptions {
  std::string mainVersion = "1.1.3.0";  // UTF-8, as the bulletin carries them
  std::string clientVersion = "3.2.7.0";
  std::string forceFlag = "假";
  std::string changeLog;                // empty: make_site.py's own
  std::string clientDigest;             // empty: the real digest of dv3nq.zip
  bool noSignature = false;
  bool tamper = false;                  // one byte of bbgg.txt changed after signing
  bool bom = false;
};

// A fresh site folder (Windows path) with the build's dv3nq.zip and gxcx.zip and a bulletin
// signed with the demo key; empty on failure, with the reason in `why`.
std::wstring MakeDemoSite(const DemoSiteOptions& options, std::string& why);

// The build's demo site as cmake made it (Windows path).
std::wstring BuiltDemoSite();

// Windows path of a file of the demo keys: "bulletin-public.der", "other-public.der", …
std::wstring DemoKeyFile(const std::string& name);

// Linux path of a Windows path, and the other way round; empty outside Wine.
std::string UnixPathOf(const std::wstring& windowsPath);
std::wstring DosPathOf(const std::string& unixPath);

class DemoUpdateServer {
 public:
  DemoUpdateServer();
  ~DemoUpdateServer();  // the server ends with this program's connection
  DemoUpdateServer(const DemoUpdateServer&) = delete;
  DemoUpdateServer& operator=(const DemoUpdateServer&) = delete;

  // Serves `siteDir` (a Windows path) on a free port of 127.0.0.1; `slowBytesPerSecond`
  // > 0 makes downloads take that long. False with the reason in Why() when it did not start.
  bool Start(const std::wstring& siteDir, int slowBytesPerSecond = 0);
  const std::string& Why() const { return why_; }
  int Port() const { return port_; }
  std::string BaseUrl() const;  // http://127.0.0.1:PORT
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
std::string ReadWholeFile(const std::wstring& path);

// Skips the test where no private network namespace could be made (the server would listen
// on the machine's loopback shared with everything else); fails it when the server does not start.
#define START_DEMO_SERVER(server, site, ...)                                                  \
  if (const char* noNetns = std::getenv("QUELMAR_NO_NETNS"); noNetns && std::string(noNetns) == "1") \
    GTEST_SKIP() << "no private network namespace (QUELMAR_NO_NETNS)";                       \
  ASSERT_TRUE(server.Start(site, ##__VA_ARGS__)) << server.Why()
