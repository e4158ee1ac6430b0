// quelmar-cli keep, the real program, against a target that builds its values anew at new
// addresses every few seconds, as a reloading game does.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#endif

#include <algorithm>
#include <chrono>
#include <memory>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/loaded_favourites.h"
#include "feature_list/favourites_database.h"
#include "feature_list/favourites_store.h"
#include "feature_list/kept_file.h"
#include "tests/engine/child_process.h"
#include "tests/engine/hand_made_rows.h"

namespace {

// Two upper-case hex digits per byte, high nibble first, with no separators (0xF0 gives "F0"); the
// target's state replies are compared against text in this form.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (const unsigned char b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

// The double 1234.5 and 999 as little-endian bytes.
const std::string kDouble("\x00\x00\x00\x00\x00\x4a\x93\x40", 8);
const std::string kDoubleKept("\x00\x00\x00\x00\x00\x38\x8f\x40", 8);

class KeepTarget {
 public:
  // The helper is given the rebuild interval in milliseconds and each value in hex. Its first line
  // must be "ready <pid>"; otherwise pid_ stays 0, which every test asserts against.
  KeepTarget(int intervalMs, const std::vector<std::string>& values) : child_(HelperProgramPath("rebuilding_target"), Args(intervalMs, values)) {
    std::string line;
    // rfind with position 0 is a prefix test; substr(6) skips the "ready " prefix.
    if (child_.ReadLine(line) && line.rfind("ready ", 0) == 0) pid_ = std::stoul(line.substr(6));
  }
  uint32_t Pid() const { return pid_; }
  // The generation and the values as hexadecimal texts.
  bool State(long& generation, std::vector<std::string>& values) {
    std::string line;
    if (!child_.WriteLine("state") || !child_.ReadLine(line)) return false;
    std::istringstream in(line);
    std::string word;
    in >> word >> generation;
    values.clear();
    while (in >> word) values.push_back(word);
    return true;
  }
  // A command counts as done only when the reply line starts with "ok".
  bool Say(const std::string& command) {
    std::string line;
    return child_.WriteLine(command) && child_.ReadLine(line) && line.rfind("ok", 0) == 0;
  }

 private:
  static std::vector<std::string> Args(int intervalMs, const std::vector<std::string>& values) {
    std::vector<std::string> args = {std::to_string(intervalMs)};
    for (const std::string& v : values) args.push_back(Hex(v));
    return args;
  }
  ChildProcess child_;
  uint32_t pid_ = 0;
};

class FavouritesOnDisk {
 public:
  explicit FavouritesOnDisk(const std::vector<FeatureRow>& rows) {
    // A name taken from the steady clock keeps runs apart. The file is created, filled with rows
    // and closed before any program reads it.
    path_ = std::filesystem::temp_directory_path() /
            ("keep_cli_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".edb");
    EXPECT_EQ(EnsureFavouritesFile(Path()), FavouritesStatus::kOk);
    FavouritesDatabase db;
    EXPECT_EQ(db.Open(Path(), true), FavouritesStatus::kOk);
    for (const FeatureRow& row : rows) EXPECT_EQ(db.AppendRecord(row), FavouritesStatus::kOk);
    db.Close();
  }
  // Only the favourites file is removed; a kept file written beside it has to be removed by the
  // test that made it.
  ~FavouritesOnDisk() { std::filesystem::remove(path_); }
  Text Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Runs the tool to its end, keeping its output lines when asked, and returns its exit status.
int RunCli(const std::vector<std::string>& args, std::vector<std::string>* lines = nullptr) {
  ChildProcess cli(HelperProgramPath("quelmar-cli"), args);
  std::string line;
  while (cli.ReadLine(line)) {
    if (lines) lines->push_back(line);
  }
  return cli.Finish();
}

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::seconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(KeepCli, KeepsRebuiltValuesReplacedAndRestoresOnlyWhatStillStands) {
  // The target builds its two values anew every 1.5 s; the tool passes every second for 20 s and
  // restores at its end.
  KeepTarget target(1500, {"KeepTextValue01", kDouble});
  ASSERT_NE(target.Pid(), 0u);
  FavouritesOnDisk favourites({Row("保持文本", "文本型", "KeepTextValue01", "KeepTextValue99"),
                               Row("保持双", "双浮点数", "1234.5", "999")});
  const std::string textKept = Hex("KeepTextValue99"), doubleKept = Hex(kDoubleKept);
  ChildProcess cli(HelperProgramPath("quelmar-cli"),
                   {"keep", "--pid", std::to_string(target.Pid()), "--favourites", favourites.Path(), "--every", "1",
                    "--for", "20", "--restore"});
  ASSERT_TRUE(cli.Started()) << cli.StartError();

  // Every new generation is replaced within the interval and a pass.
  long generation = 0, replacedGenerations = 0, lastSeen = 0;
  std::vector<std::string> values;
  while (replacedGenerations < 3) {
    // lastSeen starting at 0 lets the first wait take any generation; after that, each wait waits
    // for one the loop has not yet handled.
    ASSERT_TRUE(WaitFor([&] { return target.State(generation, values) && generation > lastSeen; }, std::chrono::seconds(20)));
    const long now = generation;
    ASSERT_TRUE(WaitFor(
        [&] {
          // A generation that changed before its kept values were seen ends the wait without
          // counting, so the loop needs three generations caught replaced.
          return target.State(generation, values) && (generation != now || (values[0] == textKept && values[1] == doubleKept));
        },
        std::chrono::seconds(1 + 5)))
        << "generation " << now << " was not replaced";
    if (generation == now) ++replacedGenerations;
    lastSeen = now;
  }
  // The game stops reloading and changes the text itself: that place is left at the end.
  ASSERT_TRUE(target.Say("hold"));
  ASSERT_TRUE(WaitFor([&] { return target.State(generation, values) && values[0] == textKept && values[1] == doubleKept; },
                      std::chrono::seconds(6)));
  ASSERT_TRUE(target.Say("change 1 " + Hex("GameChangedIt!!")));

  std::vector<std::string> lines;
  std::string line;
  while (cli.ReadLine(line)) lines.push_back(line);
  EXPECT_EQ(cli.Finish(), 0);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("pass 1: 保持文本 1, 保持双 1", 0), 0u) << lines[0];
  const std::string& last = lines.back();
  // Only the double still holds what the tool wrote, so it alone is put back; the text the game
  // changed stays as the game left it.
  EXPECT_EQ(last.rfind("restore: 1 place restored, ", 0), 0u) << last;  // the double of the last generation
  ASSERT_TRUE(target.State(generation, values));
  EXPECT_EQ(values[0], Hex("GameChangedIt!!"));
  EXPECT_EQ(values[1], Hex(kDouble));
}

// A client that ends while it is kept: the tool says so and ends with status 1.
TEST(KeepCli, AProcessThatEndsWhileKeptEndsTheToolWithStatusOne) {
  // The rebuild interval is long enough that no rebuild falls inside the test. The unique_ptr lets
  // the target be ended partway, and --for 600 leaves the process ending as the only thing that
  // stops the tool in time.
  auto target = std::make_unique<KeepTarget>(100000, std::vector<std::string>{kDouble});
  ASSERT_NE(target->Pid(), 0u);
  FavouritesOnDisk favourites({Row("双", "双浮点数", {{"1234.5", "999"}})});
  ChildProcess cli(HelperProgramPath("quelmar-cli"), {"keep", "--pid", std::to_string(target->Pid()), "--favourites",
                                                      favourites.Path(), "--every", "1", "--for", "600"});
  std::string line;
  ASSERT_TRUE(cli.ReadLine(line));
  EXPECT_EQ(line.rfind("pass 1:", 0), 0u) << line;
  target.reset();
  std::vector<std::string> rest;
  while (cli.ReadLine(line)) rest.push_back(line);
  EXPECT_EQ(cli.Finish(), 1);
  EXPECT_NE(std::find(rest.begin(), rest.end(), "the process has ended"), rest.end());
}

// --kept: only the favourites kept on in the favourites file's kept file, at that file's
// interval (关闭 here: one pass).
TEST(KeepCli, KeptTakesOnlyTheFavouritesOfTheKeptFileAtItsInterval) {
  KeepTarget target(100000, {kDouble, "KeepMeText"});
  ASSERT_NE(target.Pid(), 0u);
  FavouritesOnDisk favourites({Row("双", "双浮点数", {{"1234.5", "999"}}), Row("文", "文本型", "KeepMeText", "KeptIsText")});
  const FilePath path = FilePath::FromUtf8(favourites.Path());
  int32_t doubleId = 0, textId = 0;
  {
    // loaded exists only to read the two favourites' ids, in file order: the double first, then
    // the text.
    LoadedFavourites loaded(path);
    ASSERT_TRUE(loaded.ready());
    ASSERT_EQ(loaded.store().FavouriteIds().size(), 2u);
    doubleId = loaded.store().FavouriteIds()[0];
    textId = loaded.store().FavouriteIds()[1];
  }
  KeptSettings after;
  ASSERT_EQ(ChangeKeptSettings(
                path,
                [&](KeptSettings& s) {
                  // Interval 0 is the one-pass setting, so --for 2 still gives a single pass line.
                  s.kept = {doubleId};
                  s.intervalSeconds = 0;
                  // Kept for another record under the text favourite's id (a favourites
                  // file copied over this one): not this favourite.
                  s.Keep(textId, KeptMark(Row("文", "文本型", "KeepMeText", "Other")));
                },
                &after),
            FileAccess::kOk);
  std::vector<std::string> lines;
  EXPECT_EQ(RunCli({"keep", "--pid", std::to_string(target.Pid()), "--favourites", favourites.Path(), "--kept",
                    "--for", "2"}, &lines), 0);
  // The kept file sits beside the favourites file, and FavouritesOnDisk does not remove it.
  std::filesystem::remove(std::filesystem::u8path(KeptFilePath(path).Utf8()));
  ASSERT_EQ(lines.size(), 1u);
  // The text favourite is left out, because its entry is marked for another record.
  EXPECT_EQ(lines[0], "pass 1: 双 1");
  long generation = 0;
  std::vector<std::string> values;
  ASSERT_TRUE(target.State(generation, values));
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0], Hex(kDoubleKept));
  EXPECT_EQ(values[1], Hex("KeepMeText"));
}

#ifndef _WIN32
// Ctrl-C (SIGINT), and the reader of its output going away (a closed pipe, which once ended
// the tool with the values left written): either stops it, and --restore puts back what it
// wrote, within 2 s.
TEST(KeepCli, AnInterruptOrAClosedOutputStopsItAndRestoresWithinTwoSeconds) {
  struct Case {
    const char* what;
    bool closeOutput;
  } cases[] = {{"Ctrl-C (SIGINT)", false}, {"a closed output pipe", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeepTarget target(100000, {kDouble});
    ASSERT_NE(target.Pid(), 0u);
    FavouritesOnDisk favourites({Row("双", "双浮点数", {{"1234.5", "999"}})});
    ChildProcess cli(HelperProgramPath("quelmar-cli"), {"keep", "--pid", std::to_string(target.Pid()), "--favourites",
                                                        favourites.Path(), "--every", "1", "--restore"});
    std::string line;
    ASSERT_TRUE(cli.ReadLine(line));
    long generation = 0;
    std::vector<std::string> values;
    ASSERT_TRUE(target.State(generation, values));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], Hex(kDoubleKept));
    const auto stopped = std::chrono::steady_clock::now();
    if (c.closeOutput) {
      cli.CloseOutput();
    } else {
      kill(static_cast<pid_t>(cli.Pid()), SIGINT);
    }
    // Either way of stopping must end the tool with status 0, within two seconds, and with the
    // original bytes written back.
    EXPECT_EQ(cli.Finish(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(2));
    ASSERT_TRUE(target.State(generation, values));
    EXPECT_EQ(values[0], Hex(kDouble));
  }
}
#endif

TEST(KeepCli, BadArgumentsAndAProcessThatIsGoneEndWithTheirCodes) {
  FavouritesOnDisk favourites({Row("甲", "文本型", "A", "B")});
  const std::string file = favourites.Path();
  const std::string missing = file + ".missing";
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"keep"}, 2},
      {{"keep", "--pid", "1", "--favourites", file, "--every", "0"}, 2},
      {{"keep", "--pid", "1", "--favourites", file, "--for", "1.5"}, 2},
      {{"keep", "--pid", "-4", "--favourites", file}, 2},
      {{"keep", "--pid", "1", "--favourites", file, "--louder"}, 2},
      {{"keep", "--pid", "1", "--favourites", missing}, 2},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    EXPECT_EQ(RunCli(c.args), c.code);
  }
  // A process that has ended.
  uint32_t gone = 0;
  {
    // The target ends when the block closes, so its pid names a process that has ended, which must
    // give status 1.
    KeepTarget target(100000, {"x"});
    gone = target.Pid();
  }
  ASSERT_NE(gone, 0u);
  EXPECT_EQ(RunCli({"keep", "--pid", std::to_string(gone), "--favourites", file, "--for", "1"}), 1);
}

}  // namespace
