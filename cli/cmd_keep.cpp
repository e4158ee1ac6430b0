// quelmar-cli keep --pid PID --favourites FILE [--kept] [--every SECONDS] [--for SECONDS]
//                 [--restore]:
// keeps every favourite of the file (with --kept: only those kept on in the kept file beside
// it, which it only reads, at that file's interval unless --every is given) written into
// process PID, as kept favourites are in the main window: one pass over the process for all
// of them, then again every SECONDS (default 10; with --kept and 关闭, no more passes) while
// the process lives, until --for SECONDS have passed, the process ends or the command is
// interrupted (Ctrl-C; a console close under Windows; its output pipe closing), which stops
// a running pass before its next pair. One line per pass with each favourite's count of
// addresses written. With --restore, at its end it writes back the original bytes where its
// replacements still stand and says how many places it restored and how many it left. Exit 0
// at a normal end, 1 when the process is not there at the start or ends while it is kept, 2
// for a bad argument or a favourites or kept file that cannot be read.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "cli/cli_command.h"
#include "cli/interrupt.h"
#include "cli/loaded_favourites.h"
#include "cli/process_id_arg.h"
#include "feature_list/kept_file.h"
#include "engine/feature_application.h"
#include "engine/in_memory_view.h"
#include "engine/message_pump.h"

namespace {

using Clock = std::chrono::steady_clock;

int Usage(const char* why) {
  std::fprintf(stderr,
               "quelmar-cli keep: %s\n"
               "usage: quelmar-cli keep --pid PID --favourites FILE [--kept] [--every SECONDS] [--for SECONDS] [--restore]\n",
               why);
  return 2;
}

// Whole seconds, 1 to a day: a plain decimal number.
std::optional<int> Seconds(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int value = std::atoi(text.c_str());
  if (value < 1 || value > 86400) return std::nullopt;
  return value;
}

std::string PassLine(int pass, const ApplyAllOutcome& outcome) {
  std::string line = "pass " + std::to_string(pass) + ":";
  for (size_t i = 0; i < outcome.favourites.size(); ++i) {
    const FavouriteOutcome& f = outcome.favourites[i];
    line += (i == 0 ? " " : ", ") + GbkToUtf8(f.name) + " ";
    line += f.incomplete ? "skipped (saved incomplete)" : std::to_string(f.outcome.Addresses());
    if (f.outcome.TooBroad()) line += " (search too broad)";
  }
  if (outcome.stopped) line += " (the process changed: stopped)";
  return line;
}

int KeepCommand(const std::vector<std::string>& args) {
  std::string pid, favourites;
  int every = 10;
  std::optional<int> lasting;
  bool restore = false, onlyKept = false, everyGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--pid" && hasValue) {
      pid = args[++i];
    } else if (args[i] == "--favourites" && hasValue) {
      favourites = args[++i];
    } else if ((args[i] == "--every" || args[i] == "--for") && hasValue) {
      const std::optional<int> seconds = Seconds(args[i + 1]);
      if (!seconds) return Usage(("'" + args[i + 1] + "' after " + args[i] + " is no whole number of seconds from 1 to 86400").c_str());
      (args[i] == "--every" ? every : lasting.emplace()) = *seconds;
      everyGiven = everyGiven || args[i] == "--every";
      ++i;
    } else if (args[i] == "--kept") {
      onlyKept = true;
    } else if (args[i] == "--restore") {
      restore = true;
    } else {
      return Usage(("'" + args[i] + "' is not understood").c_str());
    }
  }
  if (pid.empty() || favourites.empty()) return Usage("--pid and --favourites are needed");
  const std::optional<uint32_t> processId = ProcessIdArgument("keep", pid);
  if (!processId) return 2;

  std::vector<KeptRow> rows;
  {
    LoadedFavourites loaded(FilePath::FromUtf8(favourites));
    if (!loaded.ready()) {
      std::fprintf(stderr, "quelmar-cli keep: the favourites could not be read, nothing was written\n");
      return 2;
    }
    KeptSettings kept;
    if (onlyKept) {
      // Only read: the main window alone changes the kept file.
      if (ReadKeptSettings(FilePath::FromUtf8(favourites), &kept) != FileAccess::kOk) {
        std::fprintf(stderr, "quelmar-cli keep: the kept file %s could not be read, nothing was written\n",
                     KeptFilePath(FilePath::FromUtf8(favourites)).Utf8().c_str());
        return 2;
      }
      // 关闭 (0) keeps no interval: one pass, then only the wait for the end.
      if (!everyGiven) every = kept.intervalSeconds;
    }
    const std::vector<int32_t>& ids = loaded.store().FavouriteIds();
    const std::vector<FeatureRow>& favouriteRows = loaded.store().FavouriteRows();
    const std::vector<FeatureRow>& records = loaded.store().FavouriteRecords();
    for (size_t i = 0; i < favouriteRows.size() && i < ids.size() && i < records.size(); ++i) {
      // A kept id names this favourite only while its record is the one it was kept for.
      if (!onlyKept || kept.Keeps(ids[i], records[i])) rows.push_back({ids[i], favouriteRows[i]});
    }
  }
  const ProcessIdentity target = IdentifyProcess(*processId);
  if (target.id == 0) {
    std::fprintf(stderr, "quelmar-cli keep: no process %lu that can be opened\n", static_cast<unsigned long>(*processId));
    return 1;
  }

  CatchInterrupts();
  InMemoryModificationView window;
  ProcessMemory engine;
  MainModifier modifier(window, engine, [target] { return target; });
  // No windows here: between its pairs a pass only looks whether it is to stop, so that an
  // interrupt ends it before its next write and the restore comes at once.
  SetMessagePumpHook([&modifier] {
    if (Interrupted()) modifier.StopApplying();
  });
  bool outputClosed = false;
  const Clock::time_point start = Clock::now();
  const auto over = [&] {
    return Interrupted() || outputClosed || (lasting && Clock::now() - start >= std::chrono::seconds(*lasting));
  };
  bool gone = false;
  for (int pass = 1;; ++pass) {
    modifier.SetApplyBusy(true);
    const ApplyAllOutcome outcome = modifier.KeepPass(rows);
    std::printf("%s\n", PassLine(pass, outcome).c_str());
    // Whoever read the output has gone (a closed pipe): stop, as on an interrupt.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) outputClosed = true;
    const Clock::time_point next =
        every > 0 ? Clock::now() + std::chrono::seconds(every) : Clock::time_point::max();
    while (!over() && Clock::now() < next && IdentifyProcess(target.id) == target) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!(IdentifyProcess(target.id) == target)) {
      gone = true;
      std::printf("the process has ended\n");
      break;
    }
    if (over()) break;
  }
  if (restore) {
    RestoreTally tally;
    for (const KeptRow& row : rows) tally += modifier.ReleaseKept(row.key, row.row.功能名称);
    if (gone || tally.outcome != WriteBackOutcome::Written) {
      std::printf("restore: the process has ended, nothing restored\n");
    } else {
      std::printf("restore: %zu place%s restored, %zu left (changed since)\n", tally.restored,
                  tally.restored == 1 ? "" : "s", tally.left);
    }
  }
  std::fflush(stdout);
  InterruptHandled();
  SetMessagePumpHook({});
  if (gone) {
    std::fprintf(stderr, "quelmar-cli keep: the process %lu ended while it was kept\n",
                 static_cast<unsigned long>(target.id));
    return 1;
  }
  return 0;
}

const CliCommandRegistration reg{"keep",
                                 "keep --pid PID --favourites FILE [--kept] [--every SECONDS] [--for SECONDS] [--restore]",
                                 KeepCommand};

}  // namespace
