#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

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
    ASSERT_TRUE(run.Started());
    std::string line;
    const bool output = run.ReadLine(line);
    EXPECT_EQ(run.Finish(), c.status) << c.args[0] << " --pid '" << c.args[2] << "'";
    EXPECT_EQ(output, c.output) << c.args[0] << " --pid '" << c.args[2] << "'";
  }
  // only the accepted commands reached the target
  EXPECT_EQ(target.ReadBack(target.Plant("apply1")), "FeatureSearchOne");
  EXPECT_EQ(target.ReadBack(target.Plant("apply2")), "FeatureChangeTwo");
}

}  // namespace
