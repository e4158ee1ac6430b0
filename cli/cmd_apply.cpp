// quelmar-cli apply --pid PID --type TYPE --pair SEARCH=REPLACE [--pair …]
//            or --pid PID --feature NAME [CATEGORY [ENTRY]]:
// applies one feature row of up to five pairs (given by hand, or the catalogue row of that
// name) to process PID exactly as a double-click in the feature list does, and prints how
// many addresses each pair changed.
//            or --pid PID --favourites FILE:
// applies every favourite of the favourites file as "全部修改" does (all in one pass) and
// prints a line per favourite; a file that is missing or damaged ends with status 2 and the
// reason, before anything is applied.
#include <cstdio>
#include <optional>
#include <string>

#include "catalogue/feature_row.h"
#include "cli/catalogue_output.h"
#include "cli/loaded_favourites.h"
#include "cli/cli_command.h"
#include "cli/process_id_arg.h"
#include "engine/feature_application.h"
#include "engine/in_memory_view.h"
#include "engine/message_pump.h"
#include "engine/value_encoding.h"

namespace {

// A value the engine would read as something else than what was typed: a double without a
// number reads as 0 and a bad byte-array piece as a wrong byte, and such a search replaces
// bytes all over the process. Told on stderr; true when every value is well formed.
bool ValuesWellFormed(const FeatureRow& row) {
  const std::optional<ValueKind> kind = ValueKindOfType(row.类型);
  if (!kind) return true;
  bool fine = true;
  for (int k = 1; k <= FeatureRow::kPairs; ++k) {
    if (row.Search(k).empty()) continue;
    const std::pair<const char*, const Text*> values[] = {{"search", &row.Search(k)}, {"replacement", &row.Replace(k)}};
    for (const auto& [role, value] : values) {
      if (WellFormedValue(*kind, *value)) continue;
      std::fprintf(stderr, "quelmar-cli apply: pair %d: the %s value '%s' is not %s; nothing was written\n", k, role,
                   GbkToUtf8(*value).c_str(),
                   *kind == ValueKind::Double ? "a number"
                                              : "a byte array (pieces of one or two hexadecimal digits, "
                                                "separated by single spaces)");
      fine = false;
    }
  }
  return fine;
}

// Applies the row to the process through the main window's logic (over a window held in
// memory) and prints the outcome; the exit code of the command.
int ApplyRowAndReport(uint32_t processId, const FeatureRow& row) {
  if (!ValuesWellFormed(row)) return 2;
  // The process is known by its identity from here on: were it to end during the scan,
  // nothing is written into a process that gets its id.
  const ProcessIdentity target = IdentifyProcess(processId);
  if (target.id == 0) {
    std::fprintf(stderr, "quelmar-cli apply: no process %lu that can be opened\n", static_cast<unsigned long>(processId));
    return 1;
  }
  SetMessagePumpHook([] {});  // no windows here
  InMemoryModificationView window;
  ProcessMemory engine;
  MainModifier modifier(window, engine, [target] { return target; });
  modifier.SetApplyBusy(true);
  const ApplyOutcome outcome = modifier.ApplyFeature(1, {row});
  if (outcome.conflict) {
    std::fprintf(stderr, "quelmar-cli apply: %s\n", GbkToUtf8(window.Messages().back().text).c_str());
    return 1;
  }
  if (outcome.NoProcess()) {
    std::fprintf(stderr, "quelmar-cli apply: process %lu ended before it could be searched\n",
                 static_cast<unsigned long>(processId));
    return 1;
  }
  for (const PairOutcome& pair : outcome.pairs) {
    std::printf("pair %d: %zu address%s%s\n", pair.pair, pair.addresses, pair.addresses == 1 ? "" : "es",
                pair.tooBroad ? " (search too broad: stopped there, later matches left alone)" : "");
  }
  return 0;
}

std::string PairCounts(const std::vector<PairOutcome>& pairs) {
  std::string text;
  for (const PairOutcome& pair : pairs) {
    if (!text.empty()) text += ", ";
    text += "pair " + std::to_string(pair.pair) + ": " + std::to_string(pair.addresses) +
            (pair.addresses == 1 ? " address" : " addresses") + (pair.tooBroad ? " (search too broad: stopped there)" : "");
  }
  return text.empty() ? "no pairs" : text;
}

int ApplyFavouritesAndReport(uint32_t processId, const FilePath& path) {
  std::vector<FeatureRow> rows;
  {
    LoadedFavourites favourites(path);
    if (!favourites.ready()) {
      std::fprintf(stderr, "quelmar-cli apply: the favourites could not be read, nothing was applied\n");
      return 2;
    }
    rows = favourites.store().FavouriteRows();
  }
  const ProcessIdentity target = IdentifyProcess(processId);
  if (target.id == 0) {
    std::fprintf(stderr, "quelmar-cli apply: no process %lu that can be opened\n", static_cast<unsigned long>(processId));
    return 1;
  }
  SetMessagePumpHook([] {});  // no windows here
  InMemoryModificationView window;
  ProcessMemory engine;
  MainModifier modifier(window, engine, [target] { return target; });
  modifier.SetApplyBusy(true);
  const ApplyAllOutcome all = modifier.ApplyAllFeatures(rows);
  for (size_t i = 0; i < all.favourites.size(); ++i) {
    const FavouriteOutcome& f = all.favourites[i];
    std::printf("%zu %s: %s\n", i + 1, GbkToUtf8(f.name).c_str(),
                f.incomplete ? "skipped (saved incomplete: add it again from the feature list)"
                : f.skipped  ? "skipped (it searches a text an earlier favourite changed: restore that one first)"
                             : PairCounts(f.outcome.pairs).c_str());
  }
  std::printf("%zu favourite%s: %zu applied, %zu skipped\n", rows.size(), rows.size() == 1 ? "" : "s", all.Applied(),
              all.Skipped());
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: quelmar-cli apply --pid PID --type 文本型|字节数组|双浮点数 "
               "--pair SEARCH=REPLACE [--pair SEARCH=REPLACE …] (at most five)\n"
               "       quelmar-cli apply --pid PID --feature NAME [CATEGORY [ENTRY]]\n"
               "       quelmar-cli apply --pid PID --favourites FILE\n");
  return 2;
}

int ApplyCommand(const std::vector<std::string>& args) {
  std::string pid;
  FeatureRow row;
  row.功能名称 = "quelmar-cli";
  int pairs = 0;
  std::string feature;
  std::vector<std::string> selection;
  std::optional<std::string> favourites;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--pid" && i + 1 < args.size()) {
      pid = args[++i];
    } else if (args[i] == "--feature" && i + 1 < args.size() && feature.empty()) {
      feature = args[++i];
      while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) selection.push_back(args[++i]);
    } else if (args[i] == "--favourites" && i + 1 < args.size() && !favourites) {
      favourites = args[++i];
    } else if (args[i] == "--type" && i + 1 < args.size()) {
      row.类型 = Utf8ToGbk(args[++i]);
    } else if (args[i] == "--pair" && i + 1 < args.size() && pairs < FeatureRow::kPairs) {
      const std::string& pair = args[++i];
      const size_t equals = pair.find('=');
      if (equals == std::string::npos) return Usage();
      ++pairs;
      row.Search(pairs) = Utf8ToGbk(pair.substr(0, equals));
      row.Replace(pairs) = Utf8ToGbk(pair.substr(equals + 1));
    } else {
      return Usage();
    }
  }
  if (pid.empty()) return Usage();
  const std::optional<uint32_t> processId = ProcessIdArgument("apply", pid);
  if (!processId) return 2;
  if (favourites) {
    if (pairs > 0 || !row.类型.empty() || !feature.empty()) return Usage();
    return ApplyFavouritesAndReport(*processId, FilePath::FromUtf8(*favourites));
  }
  if (!feature.empty()) {
    if (pairs > 0 || !row.类型.empty()) return Usage();
    std::string error;
    if (!SelectedRowNamed(feature, selection, row, error)) {
      std::fprintf(stderr, "quelmar-cli apply: %s\n", error.c_str());
      return 1;
    }
    return ApplyRowAndReport(*processId, row);
  }
  if (!ValueKindOfType(row.类型) || pairs == 0) return Usage();
  return ApplyRowAndReport(*processId, row);
}

const CliCommandRegistration reg{"apply",
                                 "apply --pid PID (--type TYPE --pair SEARCH=REPLACE [--pair ...] | "
                                 "--feature NAME [CATEGORY [ENTRY]] | --favourites FILE)",
                                 ApplyCommand};

}  // namespace
