#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/process_access.h"
#include "tests/engine/child_process.h"
#include "tests/engine/memory_target.h"

namespace {

TEST(ProcessIdFromText, OnlyPlainDecimalIdsInThePlatformsRangeAreTaken) {
  const std::string max = std::to_string(MaxProcessId());
  const std::string pastMax = std::to_string(uint64_t{MaxProcessId()} + 1);
  struct Case {
    std::string text;
    std::optional<uint32_t> id;
  } cases[] = {
      {"1", 1u},
      {"4242", 4242u},
      {"0004242", 4242u},
      {max, MaxProcessId()},
      {"", std::nullopt},
      {"0", std::nullopt},   // no process has it
      {"-1", std::nullopt},  // once read as 4294967295
      {"+12", std::nullopt},
      {" 12", std::nullopt},
      {"12 ", std::nullopt},
      {"12a", std::nullopt},
      {"0x1F", std::nullopt},
      {"1e3", std::nullopt},
      {"\xa3\xb1\xa3\xb2", std::nullopt},  // full-width 12
      {pastMax, std::nullopt},
      {"4294967296", std::nullopt},  // 2^32, once cut to 0
      {"4294971492", std::nullopt},  // 2^32 + 4196, once cut to 4196
      {"99999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ProcessIdFromText(c.text), c.id) << "'" << c.text << "'";
}

TEST(ProcessIdentity, NamesOneRunningProcess) {
  MemoryTarget first, second;
  ASSERT_TRUE(first.Ready() && second.Ready());
  const ProcessIdentity a = OpenProcessAccess(first.Pid())->Identity();
  EXPECT_EQ(a.id, first.Pid());
  EXPECT_NE(a.startTime, 0u);
  EXPECT_EQ(OpenProcessAccess(first.Pid())->Identity(), a);  // the same process each time
  EXPECT_NE(OpenProcessAccess(second.Pid())->Identity(), a);
  EXPECT_EQ(OpenProcessAccess(0)->Identity(), ProcessIdentity{});
  const uint32_t ended = second.Pid();
  second.End();
  EXPECT_EQ(OpenProcessAccess(ended)->Identity(), ProcessIdentity{});
}

// A process is opened by its identity only while that very process runs: an identity
// whose start time is not the running process's (the one named has ended and another got
// its id) opens nothing, and neither does one of a process that has ended.
TEST(ProcessIdentity, OpensOnlyTheProcessItNames) {
  MemoryTarget running, ending;
  ASSERT_TRUE(running.Ready() && ending.Ready());
  const ProcessIdentity live = IdentifyProcess(running.Pid());
  ASSERT_EQ(live.id, running.Pid());
  const ProcessIdentity gone = IdentifyProcess(ending.Pid());
  ending.End();
  struct Case {
    const char* what;
    ProcessIdentity identity;
    ProcessIdentity opened;
  } cases[] = {
      {"the running process", live, live},
      {"its id with another start time", {live.id, live.startTime + 1}, {}},
      {"its id with no start time", {live.id, 0}, {}},
      {"a process that has ended", gone, {}},
      {"no process", {}, {}},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<ProcessAccess> access = OpenProcessAccess(c.identity);
    EXPECT_EQ(access->Identity(), c.opened) << c.what;
    EXPECT_EQ(access->Write(running.Plant("apply1").address, "X", 1), c.opened.id != 0) << c.what;
    if (c.opened.id != 0) access->Write(running.Plant("apply1").address, "F", 1);
  }
  EXPECT_EQ(running.ReadBack(running.Plant("apply1")), "FeatureSearchOne");
  EXPECT_EQ(IdentifyProcess(0), ProcessIdentity{});
  EXPECT_EQ(IdentifyProcess(gone.id), ProcessIdentity{});
}

// quelmar-cli is built beside the tests; its process id argument is checked before anything
// is opened.
TEST(CliProcessIds, AnythingButAPlainIdInRangeEndsWithStatusTwoAndNoOutput) {
  const std::string cli = HelperProgramPath("quelmar-cli");
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::u8path(cli))) << cli << " is missing: the build puts it there";
  MemoryTarget target;
  ASSERT_TRUE(target.Ready());
  const std::string pid = std::to_string(target.Pid());
  struct Case {
    std::vector<std::string> args;
    int status;
    bool output;
  } cases[] = {
      {{"find", "--pid", pid, "--type", "文本型", "FeatureSearchOne"}, 0, true},
      {{"find", "--pid", "-1", "--type", "文本型", "FeatureSearchOne"}, 2, false},
      {{"find", "--pid", std::to_string(uint64_t{target.Pid()} + (uint64_t{1} << 32)), "--type", "文本型", "FeatureSearchOne"}, 2, false},
      {{"find", "--pid", " " + pid, "--type", "文本型", "FeatureSearchOne"}, 2, false},
      {{"find", "--pid", pid + "x", "--type", "文本型", "FeatureSearchOne"}, 2, false},
      {{"apply", "--pid", pid, "--type", "文本型", "--pair", "FeatureSearchTwo=FeatureChangeTwo"}, 0, true},
      {{"apply", "--pid", "-" + pid, "--type", "文本型", "--pair", "FeatureSearchOne=FeatureChangeOne"}, 2, false},
      {{"apply", "--pid", std::to_string(uint64_t{target.Pid()} + (uint64_t{1} << 32)), "--type", "文本型",
        "--pair", "FeatureSearchOne=FeatureChangeOne"}, 2, false},
      {{"apply", "--pid", "0", "--type", "文本型", "--pair", "FeatureSearchOne=FeatureChangeOne"}, 2, false},
  };
  for (const Case& c : cases) {
    ChildProcess run(cli, c.args);
    ASSERT_TRUE(run.Started()) << run.StartError();
    std::string line;
    const bool output = run.ReadLine(line);
    EXPECT_EQ(run.Finish(), c.status) << c.args[0] << " --pid '" << c.args[2] << "'";
    EXPECT_EQ(output, c.output) << c.args[0] << " --pid '" << c.args[2] << "'";
  }
  // only the accepted commands reached the target
  EXPECT_EQ(target.ReadBack(target.Plant("apply1")), "FeatureSearchOne");
  EXPECT_EQ(target.ReadBack(target.Plant("apply2")), "FeatureChangeTwo");
}

// Runs quelmar-cli to its end: its status and everything it wrote on stdout and stderr.
struct CliRun {
  int status = -1;
  std::string out, err;
};
CliRun RunCli(const std::vector<std::string>& args) {
  CliRun run;
  const std::string errPath = (std::filesystem::temp_directory_path() / "quelmar_cli_stderr.txt").string();
  std::vector<std::string> all = args;
  ChildProcess child(HelperProgramPath("quelmar-cli"), all, errPath);
  if (!child.Started()) {
    run.err = child.StartError();
    return run;
  }
  std::string line;
  while (child.ReadLine(line)) run.out += line + "\n";
  run.status = child.Finish();
  run.err = ReadWholeFile(errPath);
  return run;
}

// A process that is not there, or has gone, is said so on stderr with status 1; a search
// without a match says it found 0 addresses; a value of the wrong form for its type
// (a double without a number, a byte array piece that is not one or two hexadecimal digits)
// writes nothing and ends with status 2.
TEST(CliProcessIds, MissingProcessesEmptyResultsAndMalformedValuesAreSaid) {
  const std::string cli = HelperProgramPath("quelmar-cli");
  if (!std::filesystem::exists(std::filesystem::u8path(cli))) GTEST_SKIP() << "quelmar-cli is not built";
  MemoryTarget target, ended;
  ASSERT_TRUE(target.Ready() && ended.Ready());
  const std::string pid = std::to_string(target.Pid());
  const std::string gone = std::to_string(ended.Pid());
  ended.End();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;  // err: a part of what stderr says
  } cases[] = {
      {{"find", "--pid", gone, "--type", "文本型", "FeatureSearchOne"}, 1, "", "no process " + gone},
      {{"apply", "--pid", gone, "--type", "文本型", "--pair", "FeatureSearchOne=X"}, 1, "", "no process " + gone},
      {{"find", "--pid", pid, "--type", "文本型", "NoSuchValueAnywhere"}, 0, "", "found 0 addresses"},
      {{"apply", "--pid", pid, "--type", "双浮点数", "--pair", "abc=100"}, 2, "", "'abc' is not a number"},
      {{"apply", "--pid", pid, "--type", "双浮点数", "--pair", "1.5=金币"}, 2, "", "is not a number"},
      {{"apply", "--pid", pid, "--type", "双浮点数", "--pair", "1.5="}, 2, "", "the replacement value '' is not a number"},
      {{"apply", "--pid", pid, "--type", "字节数组", "--pair", "5A A5 XY=00"}, 2, "", "is not a byte array"},
      {{"apply", "--pid", pid, "--type", "字节数组", "--pair", "5A A5 00=0F0"}, 2, "", "is not a byte array"},
      {{"apply", "--pid", pid, "--type", "字节数组", "--pair", "5A  A5=00"}, 2, "", "is not a byte array"},
      {{"apply", "--pid", pid, "--type", "字节数组", "--pair", "FeatureSearchOne=00"}, 2, "", "is not a byte array"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli(c.args);
    const std::string what = c.args[0] + " " + c.args.back();
    EXPECT_EQ(run.status, c.status) << what;
    EXPECT_EQ(run.out, c.out) << what;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << what << ": " << run.err;
    if (c.status != 0) {
      EXPECT_FALSE(run.err.empty()) << what;
    }
  }
  // the well-formed double and byte array values still reach the process
  EXPECT_EQ(RunCli({"apply", "--pid", pid, "--type", "双浮点数", "--pair", "1.5=2"}).status, 0);
  EXPECT_EQ(target.ReadBack(target.Plant("double15")), std::string("\0\0\0\0\0\0\0\x40", 8));
  EXPECT_EQ(RunCli({"apply", "--pid", pid, "--type", "字节数组", "--pair", "5A A5 0 00 F0 3F =5A A5 1 "}).status, 0);
  EXPECT_EQ(target.ReadBack(target.Plant("bytes").address, 3), "\x5a\xa5\x01");
  EXPECT_EQ(target.ReadBack(target.Plant("apply1")), "FeatureSearchOne");
}

}  // namespace
