#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>
#include <wininet.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "tests/update/demo_server_win32.h"
#include "update/package_caption.h"
#include "update/package_download_win32.h"
#include "update/update_settings.h"
#include "update/visit_counter_win32.h"

namespace {

Text PathText(const std::wstring& w) { return Utf16ToGbk(std::u16string(w.begin(), w.end())); }

int64_t SizeOf(const std::string& bytes) { return static_cast<int64_t>(bytes.size()); }

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

int Count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// What one transfer reported, in order, with the bytes received at each event.
struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<PackageDownload::Event, int64_t>> events;
  int ended = 0;

  PackageDownload::Handler HandlerFor(PackageDownload& download) {
    return [this, &download](PackageDownload::Event e) {
      std::lock_guard<std::mutex> lock(mutex);
      events.push_back({e, download.BytesReceived()});
      if (e == PackageDownload::Event::TransferEnded) ++ended;
      changed.notify_all();
    };
  }
  bool WaitEnded(int seconds = 60) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return ended > 0; });
  }
  bool WaitData(int seconds = 60) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return !events.empty(); });
  }
};

class PackageDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"quelmar_download_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
              std::to_wstring(GetTickCount64());
    CreateDirectoryW(folder_.c_str(), nullptr);
    site_ = BuiltDemoSite();
  }
  std::wstring folder_, site_;
};

TEST_F(PackageDownloadTest, FetchesThePackageWhole) {
  DemoUpdateServer server;
  START_DEMO_SERVER(server, site_);
  const std::wstring target = folder_ + L"\\下载的内嵌.zip";  // the file goes through the wide API
  PackageDownload download;
  Recorder recorder;
  const std::string expected = ReadWholeFile(site_ + L"\\app\\dv3nq.zip");
  ASSERT_TRUE(download.Start(server.BaseUrl() + "/app/dv3nq.zip", PathText(target), SizeOf(expected),
                             recorder.HandlerFor(download)));
  ASSERT_TRUE(recorder.WaitEnded());
  download.Stop();  // joins; the transfer is over

  ASSERT_GT(expected.size(), 100000u);
  EXPECT_TRUE(download.Succeeded());
  EXPECT_FALSE(download.Running());
  EXPECT_EQ(download.BytesReceived(), static_cast<int64_t>(expected.size()));
  EXPECT_TRUE(ReadWholeFile(target) == expected);
  ASSERT_GE(recorder.events.size(), 3u);  // several blocks, then the end
  EXPECT_EQ(recorder.ended, 1);
  EXPECT_EQ(recorder.events.back().first, PackageDownload::Event::TransferEnded);
  for (size_t i = 0; i + 1 < recorder.events.size(); ++i) {
    EXPECT_EQ(recorder.events[i].first, PackageDownload::Event::DataReceived);
    if (i > 0) {
      EXPECT_GT(recorder.events[i].second, recorder.events[i - 1].second) << "event " << i;
    }
  }
  EXPECT_EQ(recorder.events.back().second, static_cast<int64_t>(expected.size()));
  EXPECT_EQ(Count(server.LogText(), "GET /app/dv3nq.zip 200"), 1);
}

TEST_F(PackageDownloadTest, FailedTransfersLeaveNoFile) {
  DemoUpdateServer server;
  START_DEMO_SERVER(server, site_);
  // A server that answers 404, and a port where nothing listens.
  const std::string urls[] = {server.BaseUrl() + "/app/missing.zip", "http://127.0.0.1:1/app/dv3nq.zip",
                              "not a url"};
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    const std::wstring target = folder_ + L"\\failed.zip";
    PackageDownload download;
    Recorder recorder;
    ASSERT_TRUE(download.Start(url, PathText(target), 1000, recorder.HandlerFor(download)));
    ASSERT_TRUE(recorder.WaitEnded());
    download.Stop();
    EXPECT_FALSE(download.Succeeded());
    EXPECT_EQ(recorder.ended, 1);
    EXPECT_EQ(recorder.events.size(), 1u);  // no data, only the end
    EXPECT_FALSE(Exists(target));
  }
  EXPECT_EQ(Count(server.LogText(), "GET /app/missing.zip 404"), 1);
}

TEST_F(PackageDownloadTest, OneTransferAtATimeAndStop) {
  DemoUpdateServer server;
  START_DEMO_SERVER(server, site_, 150000);  // dv3nq.zip takes several seconds
  const std::wstring target = folder_ + L"\\slow.zip", other = folder_ + L"\\other.zip";
  PackageDownload download;
  Recorder recorder;
  const int64_t clientSize = SizeOf(ReadWholeFile(site_ + L"\\app\\dv3nq.zip"));
  const int64_t bulletinSize = SizeOf(ReadWholeFile(site_ + L"\\bbgg.txt"));
  ASSERT_TRUE(download.Start(server.BaseUrl() + "/app/dv3nq.zip", PathText(target), clientSize,
                             recorder.HandlerFor(download)));
  EXPECT_TRUE(download.Running());
  Recorder refusedRecorder;
  EXPECT_FALSE(download.Start(server.BaseUrl() + "/app/gxcx.zip", PathText(other), clientSize,
                              refusedRecorder.HandlerFor(download)));
  ASSERT_TRUE(recorder.WaitData());
  download.Stop();  // mid-transfer
  EXPECT_FALSE(download.Running());
  EXPECT_EQ(recorder.ended, 1);
  EXPECT_EQ(recorder.events.back().first, PackageDownload::Event::TransferEnded);
  EXPECT_FALSE(download.Succeeded());
  EXPECT_FALSE(Exists(target));  // the partial file went
  EXPECT_TRUE(refusedRecorder.events.empty());
  EXPECT_FALSE(Exists(other));
  EXPECT_EQ(Count(server.LogText(), "/app/gxcx.zip"), 0);

  // The downloader takes the next transfer once the last one ended; a Start from the end
  // handler itself is refused, since that transfer still runs.
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false, startFromHandler = true;
  PackageDownload again;
  ASSERT_TRUE(again.Start(server.BaseUrl() + "/bbgg.txt", PathText(other), bulletinSize, [&](PackageDownload::Event e) {
    if (e != PackageDownload::Event::TransferEnded) return;
    const bool accepted = again.Start(server.BaseUrl() + "/bbgg.txt", PathText(other), bulletinSize, nullptr);
    std::lock_guard<std::mutex> lock(mutex);
    startFromHandler = accepted;
    ended = true;
    changed.notify_all();
  }));
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return ended; }));
  }
  EXPECT_FALSE(startFromHandler);
  Recorder second;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (again.Running() && std::chrono::steady_clock::now() < until) Sleep(10);
  ASSERT_TRUE(again.Start(server.BaseUrl() + "/bbgg.txt", PathText(other), bulletinSize, second.HandlerFor(again)));
  ASSERT_TRUE(second.WaitEnded());
  again.Stop();
  EXPECT_TRUE(again.Succeeded());
  EXPECT_EQ(ReadWholeFile(other), ReadWholeFile(site_ + L"\\bbgg.txt"));
}

// The transfer is of the size named beforehand: more bytes end it at once, fewer fail it, and
// a server that says another size is not sending that package. None leaves a file.
TEST_F(PackageDownloadTest, TheNamedSizeIsEnforced) {
  DemoUpdateServer server;
  START_DEMO_SERVER(server, site_);
  const int64_t size = SizeOf(ReadWholeFile(site_ + L"\\app\\dv3nq.zip"));
  struct Case {
    const char* what;
    std::string path;
    int64_t named;
    bool succeeds;
  } cases[] = {
      {"the size named", "/app/dv3nq.zip", size, true},
      {"bytes without end behind the package", "/endless-packages/app/dv3nq.zip", size, false},
      {"half the package, with the half's length", "/short-packages/app/dv3nq.zip", size, false},
      {"a larger size announced", "/app/dv3nq.zip", size - 1, false},
      {"a smaller size announced", "/app/dv3nq.zip", size + 1, false},
      {"no size named", "/app/dv3nq.zip", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring target = folder_ + L"\\sized.zip";
    PackageDownload download;
    Recorder recorder;
    ASSERT_TRUE(download.Start(server.BaseUrl() + c.path, PathText(target), c.named, recorder.HandlerFor(download)));
    ASSERT_TRUE(recorder.WaitEnded(30));
    download.Stop();
    EXPECT_EQ(download.Succeeded(), c.succeeds);
    EXPECT_EQ(Exists(target), c.succeeds);
    EXPECT_LE(download.BytesReceived(), c.named);
    DeleteFileW(target.c_str());
  }
}

// A server that sends part of the package and then nothing: the transfer ends after the
// stall limit, as failed, without its file.
TEST_F(PackageDownloadTest, AStalledTransferEndsAfterTheStallLimit) {
  DemoUpdateServer server;
  START_DEMO_SERVER(server, site_);
  const int64_t size = SizeOf(ReadWholeFile(site_ + L"\\app\\dv3nq.zip"));
  const std::wstring target = folder_ + L"\\stalled.zip";
  PackageDownload download;
  download.SetStallLimit(2000);
  Recorder recorder;
  const ULONGLONG started = GetTickCount64();
  ASSERT_TRUE(download.Start(server.BaseUrl() + "/stall-packages/app/dv3nq.zip", PathText(target), size,
                             recorder.HandlerFor(download)));
  ASSERT_TRUE(recorder.WaitEnded(30)) << "the stalled transfer never ended";
  const ULONGLONG took = GetTickCount64() - started;
  download.Stop();
  EXPECT_FALSE(download.Succeeded());
  EXPECT_GT(download.BytesReceived(), 0);
  EXPECT_LT(download.BytesReceived(), size);
  EXPECT_FALSE(Exists(target));
  std::printf("[ note ] a stalled transfer with a 2 s limit ended after %llu ms\n", took);
}

// A site whose client package is `bytes` bytes of the test's own (a Windows path), or empty
// with the reason in `why`.
std::wstring SiteWithClientPackage(const std::wstring& folder, size_t bytes, std::string& why) {
  const std::wstring package = folder + L"\\dv3nq.zip";
  {
    UniqueFileHandle file(CreateFileW(package.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    const std::string content(bytes, 'p');
    DWORD written = 0;
    if (!file || !WriteFile(file.get(), content.data(), static_cast<DWORD>(bytes), &written, nullptr) ||
        written != bytes) {
      return why = "the package could not be written", std::wstring();
    }
  }
  DemoSiteOptions options;
  options.clientZip = package;
  return MakeDemoSite(options, why);
}

// A server that sends a byte now and then, of the body or of the response's headers, never
// trips the stall limit; the transfer still ends, as failed and without its file, at its
// overall limit: the base plus the named size at 16 KiB/s.
TEST_F(PackageDownloadTest, ADrippingTransferEndsAtItsOverallLimit) {
  {
    PackageDownload download;
    EXPECT_EQ(download.OverallLimitMs(10 * 16384), 120000 + 10000);
    download.SetOverallBase(2000);
    EXPECT_EQ(download.OverallLimitMs(16384), 3000);
  }

  // A small package, so that the size adds little to the limit (0.12 s); it would take over
  // half an hour one byte a second.
  std::string why;
  const std::wstring site = SiteWithClientPackage(folder_, 2000, why);
  ASSERT_FALSE(site.empty()) << why;
  DemoUpdateServer server;
  START_DEMO_SERVER(server, site);
  struct Case {
    const char* mode;
    bool bodyArrives;  // some of the body comes before the limit
  } cases[] = {{"drip-packages", true}, {"slow-headers-packages", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    PackageDownload download;
    download.SetOverallBase(2000);
    const std::wstring target = folder_ + L"\\dripped.zip";
    Recorder recorder;
    const ULONGLONG started = GetTickCount64();
    ASSERT_TRUE(download.Start(server.MisbehavingUrl(c.mode) + "/app/dv3nq.zip", PathText(target), 2000,
                               recorder.HandlerFor(download)));
    ASSERT_TRUE(recorder.WaitEnded(60)) << "the dripping transfer never ended";
    const ULONGLONG took = GetTickCount64() - started;
    download.Stop();
    EXPECT_FALSE(download.Succeeded());
    EXPECT_EQ(download.BytesReceived() > 0, c.bodyArrives);
    EXPECT_LT(download.BytesReceived(), 2000);
    EXPECT_FALSE(Exists(target));
    EXPECT_LT(took, 2122u + 5000u) << "the transfer outlasted its overall limit";
    std::printf("[ note ] %s: a transfer with a 2.12 s overall limit ended after %llu ms, %lld bytes in\n", c.mode,
                took, static_cast<long long>(download.BytesReceived()));
  }
}

// Stop ends a transfer at once wherever it waits for the server: for the response's headers
// coming a byte at a time, for the rest of a body that stalled, for the next byte of one that
// drips. TransferEnded is reported once and no file is left.
TEST_F(PackageDownloadTest, StopEndsTheTransferAtOnceWhereverItWaits) {
  std::string why;
  const std::wstring site = SiteWithClientPackage(folder_, 200000, why);
  ASSERT_FALSE(site.empty()) << why;
  DemoUpdateServer server;
  START_DEMO_SERVER(server, site);
  struct Case {
    const char* mode;
    bool dataFirst;  // the wait stopped comes after some data
  } cases[] = {{"slow-headers-packages", false}, {"stall-packages", true}, {"drip-packages", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::wstring target = folder_ + L"\\stopped.zip";
    PackageDownload download;
    Recorder recorder;
    ASSERT_TRUE(download.Start(server.MisbehavingUrl(c.mode) + "/app/dv3nq.zip", PathText(target), 200000,
                               recorder.HandlerFor(download)));
    if (c.dataFirst) {
      ASSERT_TRUE(recorder.WaitData(30)) << "no data came";
    } else {
      const std::string begun = std::string("GET /") + c.mode + "/app/dv3nq.zip headers-begun";
      const ULONGLONG until = GetTickCount64() + 30000;
      while (server.LogText().find(begun) == std::string::npos && GetTickCount64() < until) Sleep(20);
      ASSERT_NE(server.LogText().find(begun), std::string::npos) << server.LogText();
    }
    const ULONGLONG stopping = GetTickCount64();
    download.Stop();
    const ULONGLONG took = GetTickCount64() - stopping;
    EXPECT_FALSE(download.Running());
    EXPECT_FALSE(download.Succeeded());
    EXPECT_EQ(recorder.ended, 1);
    EXPECT_FALSE(Exists(target));
    EXPECT_LT(took, 2000u) << "Stop waited for the server";
    std::printf("[ note ] %s: Stop returned after %llu ms\n", c.mode, took);
  }
}

TEST_F(PackageDownloadTest, SizeQuery) {
  DemoUpdateServer server;
  START_DEMO_SERVER(server, site_);
  const std::string client = ReadWholeFile(site_ + L"\\app\\dv3nq.zip");
  EXPECT_EQ(PackageSizeQuery(server.BaseUrl() + "/app/dv3nq.zip"), static_cast<int32_t>(client.size()));
  EXPECT_EQ(PackageSizeQuery(server.BaseUrl() + "/app/gxcx.zip"),
            static_cast<int32_t>(ReadWholeFile(site_ + L"\\app\\gxcx.zip").size()));
  EXPECT_EQ(PackageSizeQuery(server.BaseUrl() + "/test/no-length?status=404"), 0);
  EXPECT_EQ(PackageSizeQuery(server.BaseUrl() + "/test/no-length?status=200"), 0);
  EXPECT_EQ(PackageSizeQuery("http://127.0.0.1:1/app/dv3nq.zip"), 0);  // connection refused
  EXPECT_EQ(PackageSizeQuery(""), 0);
  // The caption computed against the size query of the real package.
  const int32_t size = PackageSizeQuery(server.BaseUrl() + "/app/dv3nq.zip");
  EXPECT_EQ(ProgressCaption("", size, size), "100\xA3\xA5");
}

// The counter is contacted exactly once, at the product's own path and query, when the
// connectivity check answers exactly 1; not at all otherwise.
TEST_F(PackageDownloadTest, VisitCounterPingAsksTheConnectivityCheckFirst) {
  // The product's counter address, moved to this test's server.
  const Text counter = VisitCounterUrl();
  const size_t path = counter.find("/count/count.asp?");
  ASSERT_NE(path, Text::npos) << counter;
  const std::string query = counter.substr(path);
  ASSERT_EQ(query.rfind("/count/count.asp?id=", 0), 0u) << query;
  ASSERT_EQ(query.size() - query.rfind("&sx=1&ys=43"), std::string("&sx=1&ys=43").size()) << query;
  const struct {
    int state;
    bool requested;
  } cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    DemoUpdateServer server;
    START_DEMO_SERVER(server, site_);
    int asked = 0;
    EXPECT_EQ(VisitCounterPing(server.BaseUrl() + query, [&] { return ++asked, c.state; }), c.requested);
    EXPECT_EQ(asked, 1);
    // The server logs a request once it has sent the answer.
    for (int i = 0; i < 100 && c.requested && Count(server.LogText(), "GET ") == 0; ++i) Sleep(20);
    EXPECT_EQ(Count(server.LogText(), "GET " + query + " 200"), c.requested ? 1 : 0) << server.LogText();
    EXPECT_EQ(Count(server.LogText(), "GET "), c.requested ? 1 : 0) << server.LogText();
  }
  // A counter that does not answer: the ping returns, having tried.
  EXPECT_TRUE(VisitCounterPing("http://127.0.0.1:1" + query, [] { return 1; }));
  // A counter that never ends its answer, or drips it, is given up at the limit; at most
  // 4 KiB of an answer is read.
  DemoUpdateServer server;
  START_DEMO_SERVER(server, site_);
  for (const char* path : {"/endless-packages/app/dv3nq.zip", "/drip-bulletin/bbgg.txt"}) {
    SCOPED_TRACE(path);
    const ULONGLONG started = GetTickCount64();
    EXPECT_TRUE(VisitCounterPing(server.BaseUrl() + path, [] { return 1; }, 3000));
    const ULONGLONG took = GetTickCount64() - started;
    EXPECT_LT(took, 3000u + 5000u) << "the counter's limit did not end the ping";
  }
}

// The system's own check, as the product asks it.
TEST(VisitCounterSystemCheck, AnswersWhatInternetGetConnectedStateAnswers) {
  DWORD flags = 0;
  EXPECT_EQ(SystemConnectedState(), InternetGetConnectedState(&flags, 0));
}

// FileStem follows the shell's own functions: checked against them on ASCII paths (the A
// functions read the ANSI code page, which need not be GBK here).
TEST(FileStemShell, AgreesWithPathFindFileNameAndExtension) {
  const char* const paths[] = {"C:\\a\\dv3nq.zip", "a.b.zip", "C:\\x\\.zip", "C:\\x\\name.", "C:\\dir.d\\file",
                               "C:/x/y/pkg.zip", "C:pkg.zip", "C:\\x\\a.b c", "C:\\x\\a b.zip", "C:\\x\\folder\\",
                               "\\", "", "x/y\\z.q", "a..b", "..", "C:\\x\\..\\y.zip", "C:\\x\\.\\"};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    const char* name = PathFindFileNameA(path);
    std::string expected;
    if (*name != '\0' && name[std::strlen(name) - 1] != '\\') {
      expected.assign(name, static_cast<size_t>(PathFindExtensionA(name) - name));
    }
    EXPECT_EQ(FileStem(path), expected);
  }
}

}  // namespace
