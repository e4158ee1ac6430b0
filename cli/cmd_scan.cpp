// quelmar-cli scan: the narrowing search on the command line, one step per run, the hits
// kept in a file between runs.
//   scan --pid PID --type TYPE VALUE --out FILE          first search
//   scan --pid PID --in FILE CONDITION --out FILE        search again among the file's hits;
//        CONDITION: --equals VALUE | --changed | --unchanged | --increased | --decreased
//   scan --pid PID --in FILE --write VALUE               write VALUE at the file's hits
// TYPE: text|bytes|double|int or 文本型|字节数组|双浮点数|整数. A search prints the count
// and the first hits (address and value); a write prints how many places it wrote.
// Exit 0 when done; 1 when the process is not there; 2 for a bad argument or value, a hits
// file that is damaged or was made in another process (the reason on stderr); 3 when the
// value is too common to keep its hits.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli_command.h"
#include "cli/file_bytes.h"
#include "cli/process_id_arg.h"
#include "engine/address_list.h"
#include "engine/client_generation.h"
#include "engine/hit_file.h"
#include "engine/hit_search.h"
#include "engine/hit_values.h"
#include "engine/message_pump.h"
#include "support/file_path.h"

namespace {

constexpr size_t kHitsShown = 20;

int Usage(const char* why) {
  std::fprintf(stderr,
               "quelmar-cli scan: %s\n"
               "usage: quelmar-cli scan --pid PID --type text|bytes|double|int VALUE --out FILE\n"
               "       quelmar-cli scan --pid PID --in FILE (--equals VALUE|--changed|--unchanged|--increased|--decreased) --out FILE\n"
               "       quelmar-cli scan --pid PID --in FILE --write VALUE\n",
               why);
  return 2;
}

std::optional<ValueKind> KindOfName(const std::string& name) {
  if (name == "text") return ValueKind::Text;
  if (name == "bytes") return ValueKind::Bytes;
  if (name == "double") return ValueKind::Double;
  if (name == "int") return ValueKind::Int;
  return ValueKindOfType(Utf8ToGbk(name));
}

std::string Shown(ValueKind kind, std::string_view bytes) { return GbkToUtf8(ValueToText(kind, bytes)); }

void PrintHits(const HitList& hits) {
  std::printf("hits: %zu\n", hits.Count());
  for (size_t i = 0; i < hits.Count() && i < kHitsShown; ++i) {
    std::printf("0x%08llx %s\n", static_cast<unsigned long long>(hits.addresses[i]),
                Shown(hits.kind, hits.PreviousAt(i)).c_str());
  }
  if (hits.Count() > kHitsShown) std::printf("...\n");
}

const char* RefusalText(HitRefusal refusal) {
  switch (refusal) {
    case HitRefusal::None: return "";
    case HitRefusal::NoProcess: return "the process has ended";
    case HitRefusal::OtherProcess: return "the hits were found in another process";
    case HitRefusal::EarlierGeneration: return "the hits belong to an earlier load of the client";
    case HitRefusal::BadValue: return "the value is not of the hits' type";
    case HitRefusal::NoOrder: return "text and byte array hits have no order: use --changed or --unchanged";
  }
  return "";
}

int Refused(HitRefusal refusal, const std::string& value) {
  if (refusal == HitRefusal::BadValue) {
    std::fprintf(stderr, "quelmar-cli scan: '%s' is not a value of the hits' type\n", value.c_str());
  } else {
    std::fprintf(stderr, "quelmar-cli scan: %s\n", RefusalText(refusal));
  }
  return refusal == HitRefusal::NoProcess ? 1 : 2;
}

bool Save(const HitList& hits, const std::string& out) {
  if (ReplaceFileBytes(FilePath::FromUtf8(out), HitsToFile(hits))) return true;
  std::fprintf(stderr, "quelmar-cli scan: %s could not be written\n", out.c_str());
  return false;
}

struct Arguments {
  std::string pid, type, value, in, out, equals, write;
  bool haveValue = false, haveEquals = false, haveWrite = false;
  std::optional<Narrowing> narrowing;
  int conditions = 0;
};

int ScanCommand(const std::vector<std::string>& args) {
  Arguments a;
  for (size_t i = 0; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    const std::string& arg = args[i];
    if (arg == "--pid" && hasValue) {
      a.pid = args[++i];
    } else if (arg == "--type" && hasValue) {
      a.type = args[++i];
    } else if (arg == "--in" && hasValue) {
      a.in = args[++i];
    } else if (arg == "--out" && hasValue) {
      a.out = args[++i];
    } else if (arg == "--equals" && hasValue) {
      a.equals = args[++i];
      a.narrowing = Narrowing::Equals;
      ++a.conditions;
    } else if (arg == "--write" && hasValue) {
      a.write = args[++i];
      a.haveWrite = true;
    } else if (arg == "--changed" || arg == "--unchanged" || arg == "--increased" || arg == "--decreased") {
      a.narrowing = arg == "--changed"     ? Narrowing::Changed
                    : arg == "--unchanged" ? Narrowing::Unchanged
                    : arg == "--increased" ? Narrowing::Increased
                                           : Narrowing::Decreased;
      ++a.conditions;
    } else if (!a.haveValue && arg.rfind("--", 0) != 0) {
      a.value = arg;
      a.haveValue = true;
    } else {
      return Usage(("unexpected argument '" + arg + "'").c_str());
    }
  }
  if (a.pid.empty()) return Usage("--pid is missing");
  const bool first = !a.type.empty();
  if (first && (!a.in.empty() || a.conditions > 0 || a.haveWrite || !a.haveValue || a.out.empty())) {
    return Usage("a first search takes --type TYPE VALUE --out FILE only");
  }
  if (!first && (a.in.empty() || a.haveValue || a.conditions + (a.haveWrite ? 1 : 0) != 1 ||
                 (a.haveWrite == !a.out.empty()))) {
    return Usage("a search again takes --in FILE, one condition and --out FILE; a write --in FILE --write VALUE");
  }
  std::optional<ValueKind> kind;
  if (first && !(kind = KindOfName(a.type))) return Usage(("unknown type '" + a.type + "'").c_str());
  const std::optional<uint32_t> processId = ProcessIdArgument("scan", a.pid);
  if (!processId) return 2;
  SetMessagePumpHook([] {});  // no windows here

  std::optional<HitList> loaded;
  if (!first) {
    std::string bytes, why;
    if (!ReadFileBytes(FilePath::FromUtf8(a.in), &bytes)) {
      std::fprintf(stderr, "quelmar-cli scan: %s could not be read\n", a.in.c_str());
      return 2;
    }
    loaded = HitsFromFile(bytes, &why);
    if (!loaded) {
      std::fprintf(stderr, "quelmar-cli scan: %s is refused: %s\n", a.in.c_str(), why.c_str());
      return 2;
    }
  }
  const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(*processId);
  if (process->Identity().id == 0) {
    std::fprintf(stderr, "quelmar-cli scan: no process %lu that can be opened\n", static_cast<unsigned long>(*processId));
    return 1;
  }

  if (first) {
    const FirstSearchOutcome outcome = FirstSearch(*process, *kind, Utf8ToGbk(a.value));
    if (outcome.badValue) return Usage(("'" + a.value + "' is not a value of type " + a.type).c_str());
    if (outcome.noProcess) return Refused(HitRefusal::NoProcess, {});
    if (outcome.tooCommon) {
      std::fprintf(stderr, "quelmar-cli scan: '%s' is too common (its hits would take more than %llu MiB): search for a rarer value\n",
                   a.value.c_str(), static_cast<unsigned long long>(kMaxHitBytes >> 20));
      return 3;
    }
    if (!Save(outcome.hits, a.out)) return 2;
    PrintHits(outcome.hits);
    return 0;
  }

  // The file names its process; this run's one load of the client is the file's.
  HitList hits = std::move(*loaded);
  if (!(hits.process == process->Identity())) {
    std::fprintf(stderr, "quelmar-cli scan: %s is refused: its hits were found in another process (id %lu)\n",
                 a.in.c_str(), static_cast<unsigned long>(hits.process.id));
    return 2;
  }
  hits.generation = ClientGeneration();
  if (a.haveWrite) {
    AddressList list;
    const HitWriteOutcome outcome = WriteAtHits(*process, hits, Utf8ToGbk(a.write), list);
    if (outcome.refused != HitRefusal::None) return Refused(outcome.refused, a.write);
    std::printf("written: %zu\n", outcome.written);
    return 0;
  }
  const NarrowOutcome outcome = Narrow(*process, hits, *a.narrowing, Utf8ToGbk(a.equals));
  if (outcome.refused != HitRefusal::None) return Refused(outcome.refused, a.equals);
  if (!Save(hits, a.out)) return 2;
  PrintHits(hits);
  return 0;
}

const CliCommandRegistration reg{"scan", "scan --pid PID (--type TYPE VALUE | --in FILE CONDITION) --out FILE | --in FILE --write VALUE",
                                 ScanCommand};

}  // namespace
