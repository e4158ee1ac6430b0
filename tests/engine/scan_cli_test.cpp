// quelmar-cli scan as a real program: a first search, a search again and a write through a
// hits file, against hits_target; and the files and processes it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/engine/child_process.h"
#include "tests/engine/memory_target.h"

namespace {

// Outcome of one run of the command-line program: status stays -1 when the child never started,
// and then err holds the start error instead of the child's standard error text.
struct CliRun {
  int status = -1;
  std::vector<std::string> lines;
  std::string err;
};

// Builds a path in the system temp directory from the stem and the steady clock's current tick
// count, so paths made at different moments differ; nothing is created on disk.
std::string TempPath(const std::string& stem) {
  return (std::filesystem::temp_directory_path() /
          ("quelmar_scan_" + stem + "_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
      .string();
}

// Runs the helper program with its standard error sent to a temp file, reads standard output line
// by line to its end, then collects the exit status, reads the whole error file and deletes it.
CliRun RunCli(const std::vector<std::string>& args) {
  CliRun run;
  const std::string errPath = TempPath("stderr");
  ChildProcess child(HelperProgramPath("quelmar-cli"), args, errPath);
  if (!child.Started()) {
    run.err = child.StartError();
    return run;
  }
  std::string line;
  while (child.ReadLine(line)) {
    // A trailing carriage return is dropped so each line compares equal to plain expected strings
    // when the program ends lines with CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    run.lines.push_back(line);
  }
  run.status = child.Finish();
  run.err = ReadWholeFile(errPath);
  std::filesystem::remove(errPath);
  return run;
}

// Formats as 0x followed by at least eight lowercase, zero-padded hex digits, the form the program
// prints its hits in; for example 0x401000 gives "0x00401000", and longer addresses are not cut.
std::string Address(uint64_t address) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08llx", static_cast<unsigned long long>(address));
  return text;
}

// 0x13572468 = 324478056, and the text of the same hits file.
const char* kValueText = "324478056";
const char* kValueHex = "68245713";

// Owns the temp paths handed out by New and removes each one in the destructor, so files are
// deleted even when an ASSERT leaves the test early; New itself creates no file.
class ScanFiles {
 public:
  ~ScanFiles() {
    for (const std::string& path : paths_) std::filesystem::remove(path);
  }
  std::string New(const std::string& stem) {
    paths_.push_back(TempPath(stem));
    return paths_.back();
  }

 private:
  std::vector<std::string> paths_;
};

TEST(ScanCli, FirstSearchSearchAgainAndWriteThroughTheHitsFile) {
  MemoryTarget target({kValueHex, "4"}, HelperProgramPath("hits_target"));
  ASSERT_TRUE(target.Ready());
  const std::string pid = std::to_string(target.Pid());
  const uint64_t base = target.Region("g0").address;
  ScanFiles files;
  const std::string first = files.New("first"), second = files.New("second");

  // First search over the whole process; the first output line is "hits: N", followed by one
  // "address value" line per hit.
  const CliRun found = RunCli({"scan", "--pid", pid, "--type", "整数", kValueText, "--out", first});
  ASSERT_EQ(found.status, 0) << found.err;
  ASSERT_FALSE(found.lines.empty());
  // The whole process is searched: the planted places are among the hits, each shown with its value.
  for (int i = 0; i < 4; ++i) {
    // The target plants the value every 64 bytes from the start of region g0, so for i = 2 this
    // expects base + 128, the place changed below.
    const std::string line = Address(base + 64 * i) + " " + kValueText;
    EXPECT_NE(std::find(found.lines.begin(), found.lines.end(), line), found.lines.end()) << line;
  }
  // A successful run must leave no ".tmp" companion of its output file behind.
  EXPECT_FALSE(std::filesystem::exists(first + ".tmp"));

  // The target's set command takes the address without "0x", hence substr(2); the new bytes read
  // as 0x1357246E = 324478062, six more than before.
  ASSERT_TRUE(target.Say("set " + Address(base + 128).substr(2) + " 6E245713"));  // +6
  const CliRun changed = RunCli({"scan", "--pid", pid, "--in", first, "--increased", "--out", second});
  ASSERT_EQ(changed.status, 0) << changed.err;
  EXPECT_EQ(changed.lines, (std::vector<std::string>{"hits: 1", Address(base + 128) + " 324478062"}));

  const CliRun equal = RunCli({"scan", "--pid", pid, "--in", first, "--equals", kValueText, "--out", second});
  ASSERT_EQ(equal.status, 0) << equal.err;
  // substr(6) skips "hits: " to get N from the first search; one place no longer holds the value,
  // so for N = 10 this expects "hits: 9".
  EXPECT_EQ(equal.lines.front(), "hits: " + std::to_string(std::stoul(found.lines.front().substr(6)) - 1));

  const CliRun again = RunCli({"scan", "--pid", pid, "--in", first, "--changed", "--out", second});
  ASSERT_EQ(again.status, 0) << again.err;
  // second now holds only the changed place, so the write of -2 touches one place: FE FF FF FF is
  // -2 as a little-endian 32-bit integer, while base + 64 keeps its bytes.
  const CliRun written = RunCli({"scan", "--pid", pid, "--in", second, "--write", "-2"});
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.lines, std::vector<std::string>{"written: 1"});
  EXPECT_EQ(target.ReadBack(base + 128, 4), std::string("\xfe\xff\xff\xff", 4));
  EXPECT_EQ(target.ReadBack(base + 64, 4), std::string("\x68\x24\x57\x13", 4));

  // Chinese and English type names alike; a text of the wrong form is refused.
  const CliRun text = RunCli({"scan", "--pid", pid, "--type", "text", "NothingLikeThisAnywhere", "--out", second});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.lines, std::vector<std::string>{"hits: 0"});
  // A malformed value, or the --changed and --unchanged filters given together, makes the program
  // exit with status 2.
  EXPECT_EQ(RunCli({"scan", "--pid", pid, "--type", "int", "1.5", "--out", second}).status, 2);
  EXPECT_EQ(RunCli({"scan", "--pid", pid, "--type", "real", "1", "--out", second}).status, 2);
  EXPECT_EQ(RunCli({"scan", "--pid", pid, "--in", first, "--changed", "--unchanged", "--out", second}).status, 2);
}

TEST(ScanCli, RefusesTheFileOfAnotherProcessADamagedFileAndAProcessThatIsGone) {
  MemoryTarget target({kValueHex, "2"}, HelperProgramPath("hits_target"));
  MemoryTarget other({kValueHex, "2"}, HelperProgramPath("hits_target"));
  ASSERT_TRUE(target.Ready() && other.Ready());
  const std::string pid = std::to_string(target.Pid());
  ScanFiles files;
  const std::string made = files.New("made"), out = files.New("out");
  ASSERT_EQ(RunCli({"scan", "--pid", pid, "--type", "int", kValueText, "--out", made}).status, 0);
  std::string good;
  {
    std::ifstream in(made, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  // More than 40 bytes, so the damaged copies below, which cut or change the last five bytes,
  // still keep the file's opening bytes.
  ASSERT_GT(good.size(), 40u);

  // A hits file made from one process is refused for another process's pid with status 2 and a
  // message naming "another process".
  const CliRun foreign = RunCli({"scan", "--pid", std::to_string(other.Pid()), "--in", made, "--changed", "--out", out});
  EXPECT_EQ(foreign.status, 2);
  EXPECT_NE(foreign.err.find("another process"), std::string::npos) << foreign.err;

  // Each damaged copy and the text its error must contain: the first two bytes replaced, the last
  // five bytes cut, two bytes inserted before the last four, and the low bit of the last byte
  // flipped.
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"bad magic", "XX" + good.substr(2), "not a hits file"},
      {"truncated", good.substr(0, good.size() - 5), "truncated"},
      {"counts", good.substr(0, good.size() - 4) + "xx" + good.substr(good.size() - 4), "do not add up"},
      {"checksum", good.substr(0, good.size() - 1) + static_cast<char>(good.back() ^ 1), "checksum"},
  };
  for (const Case& c : cases) {
    const std::string damaged = files.New("damaged");
    std::ofstream(damaged, std::ios::binary) << c.bytes;
    // Every damaged file is refused both for a search again and for a write, so no damaged file
    // reaches memory.
    for (const std::vector<std::string>& action : {std::vector<std::string>{"--changed", "--out", out},
                                                  std::vector<std::string>{"--write", "1"}}) {
      std::vector<std::string> args = {"scan", "--pid", pid, "--in", damaged};
      args.insert(args.end(), action.begin(), action.end());
      const CliRun run = RunCli(args);
      EXPECT_EQ(run.status, 2) << c.name;
      EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.name << ": " << run.err;
    }
  }
  // None of the refused writes of 1 reached the first planted place, which still holds the
  // original value.
  EXPECT_EQ(target.ReadBack(target.Region("g0").address, 4), std::string("\x68\x24\x57\x13", 4));

  // Once the target has ended, using an old file and starting a new search both exit with status
  // 1, apart from the status 2 given to bad input and files.
  ASSERT_EQ(target.End(), 0);
  const CliRun gone = RunCli({"scan", "--pid", pid, "--in", made, "--changed", "--out", out});
  EXPECT_EQ(gone.status, 1) << gone.err;
  EXPECT_EQ(RunCli({"scan", "--pid", pid, "--type", "int", "5", "--out", out}).status, 1);
}

}  // namespace
