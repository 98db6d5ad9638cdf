#include "control/options.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "bench/run_settings.h"
#include "screen/shift_jis.h"

namespace kombalt {

std::string usageText(const std::string& readme) {
  const std::string most = std::to_string(kMaxRepeat);
  return "Usage: kombalt [OPTION]... [/BIOS | /VRAM]\n"
         "\n"
         "Measures how fast this terminal puts up and scrolls screens of Japanese\n"
         "(Shift-JIS) editor text, by two methods: DIRECT (write the text VRAM, then\n"
         "redraw the changed cells) and BIOS (the terminal scrolls, one row is redrawn).\n"
         "\n"
         "The method argument (case-blind; the first argument that is no option counts):\n"
         "  /BIOS            measure the BIOS method only\n"
         "  /VRAM            measure the DIRECT method only\n"
         "  (anything else)  measure both\n"
         "\n"
         "Options:\n"
         "  --batch          run with no key needed: YES at the prompt, no pauses, no wait\n"
         "                   at the results; a report only with --comment; a key aborts\n"
         "  --comment TEXT   the report's comment (UTF-8); with --batch the report is\n"
         "                   written with it, otherwise the comment box starts with it\n"
         "  --repeat N       run each timed part N times (1 to " +
         most +
         ") after one warm-up run\n"
         "                   and take the median\n"
         "  --min-time MS    instead of --repeat: after one warm-up, repeat each timed\n"
         "                   part until its repetitions add up to MS milliseconds and\n"
         "                   number at least " +
         std::to_string(kMinTimeRepetitions) + " (at most " + most +
         ")\n"
         "  --json FILE      append the run's figures to FILE as one JSON line (- for\n"
         "                   standard output), once the terminal is restored\n"
         "  --label TEXT     the run's name in the JSON line and on charts (UTF-8);\n"
         "                   without it, the terminal's name and size\n"
         "  --settle MS      send nothing for MS milliseconds after each counted\n"
         "                   repetition and before its start stamp, so that a watcher of\n"
         "                   the window sees each repetition's last frame apart\n"
         "                   (0 to " +
         std::to_string(kMaxSettleMs) +
         ")\n"
         "  --no-margins     repaint the side-by-side panes where the terminal has\n"
         "                   left/right margins to scroll them in\n"
         "  --sync           wrap each screen update in synchronized output where the\n"
         "                   terminal has it (mode 2026)\n"
         "  --trace FILE     write to FILE one line a write to the terminal: when, how\n"
         "                   many bytes, and why it was written then (a new file, or an\n"
         "                   earlier trace: nothing else is written over)\n"
         "  --trials SOCKET  take part in kombalt-survey's interleaved trials, which it\n"
         "                   runs over the Unix socket SOCKET (implies --batch)\n"
         "  -h, --help, /?   show this help\n"
         "  --version, -v, -V\n"
         "                   show the version, the licence and the test text it reads\n"
         "  --               end of the options\n"
         "\n"
         "Keys: Left/Right and Enter answer the opening prompt, Escape declines it; any\n"
         "key while the menu animates stops the run; F at the results writes a report.\n"
         "\n"
         "Files: KOMBALT.$$$ beside the executable (the test text, read);\n"
         "       KOMBALT.RES in the current directory (the report, appended).\n"
         "\n"
         "Exit status:\n"
         "  0    a finished run; an interactive run stopped by a key or declined\n"
         "  1    no terminal; the test text missing, unreadable or empty; the terminal\n"
         "       gone; the JSON or trace file not writable; with --batch --comment, no\n"
         "       report\n"
         "  2    a command-line error\n"
         "  3    a --batch run that did not finish (stopped by a key)\n"
         "  255  an unsupported video mode: a terminal smaller than 80x24\n"
         "\n"
         "Report problems and read more (the README):\n  " +
         readme + "\n";
}

namespace {

struct Known {
  const char* name;
  bool takesValue;
};
constexpr Known kOptions[] = {{"help", false},       {"version", false}, {"batch", false},
                              {"no-margins", false}, {"sync", false},    {"comment", true},
                              {"repeat", true},      {"json", true},     {"label", true},
                              {"settle", true},      {"min-time", true}, {"trace", true},
                              {"trials", true}};

const Known* findOption(const std::string& name) {
  for (const Known& k : kOptions)
    if (name == k.name) return &k;
  return nullptr;
}

}  // namespace

std::string longOptionLike(const std::string& argument) {
  if (argument.size() < 3 || argument[0] != '-' || argument[1] == '-') return "";
  const std::string name = argument.substr(1, argument.find('=') - 1);
  return findOption(name) ? "--" + name : "";
}

namespace {

// A whole number from `least` to `most`, in decimal digits only.
bool parseNumber(const std::string& value, int least, int most, int& number) {
  if (value.empty() || value.size() > 5 ||
      value.find_first_not_of("0123456789") != std::string::npos)
    return false;
  number = atoi(value.c_str());
  return number >= least && number <= most;
}

// Applies one option; fails naming it where its value is bad.
Result<> apply(Options& o, const std::string& name, const std::string& value) {
  if (name == "help") o.help = true;
  if (name == "version") o.version = true;
  if (name == "batch") o.batch = true;
  if (name == "sync") o.sync = true;
  if (name == "no-margins") o.noMargins = true;
  if (name == "comment") o.hasComment = true, o.comment = value;
  if (name == "json") {
    if (value.empty()) return failure("--json: needs a file name (or - for standard output)");
    o.hasJson = true, o.json = value;
  }
  if (name == "trace") {
    if (value.empty()) return failure("--trace: needs a file name");
    o.hasTrace = true, o.trace = value;
  }
  if (name == "trials") {
    if (value.empty()) return failure("--trials: needs the survey's socket");
    o.hasTrials = true, o.trials = value;
  }
  if (name == "label") {
    if (value.empty()) return failure("--label: needs a text");
    o.hasLabel = true, o.label = value;
  }
  if (name == "repeat" && !parseNumber(value, 1, kMaxRepeat, o.repeat))
    return failure("--repeat: '" + value + "' is not a number from 1 to " +
                   std::to_string(kMaxRepeat));
  if (name == "repeat") o.hasRepeat = true;
  if (name == "min-time" && !parseNumber(value, 1, kMaxMinTimeMs, o.minTimeMs))
    return failure("--min-time: '" + value + "' is not a number of milliseconds from 1 to " +
                   std::to_string(kMaxMinTimeMs));
  if (name == "settle" && !parseNumber(value, 0, kMaxSettleMs, o.settleMs))
    return failure("--settle: '" + value + "' is not a number of milliseconds from 0 to " +
                   std::to_string(kMaxSettleMs));
  return {};
}

}  // namespace

Result<Options> parseOptions(int argc, const char* const* argv) {
  Options o;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnded || arg.rfind("--", 0) != 0) {
      o.arguments.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const size_t equals = arg.find('=');
    const std::string name =
        arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const Known* known = findOption(name);
    if (!known) return failure("unknown option '--" + name + "'");
    std::string value;
    if (equals != std::string::npos) {
      if (!known->takesValue) return failure("--" + name + ": takes no value");
      value = arg.substr(equals + 1);
    } else if (known->takesValue) {
      if (i + 1 >= argc) return failure("--" + name + ": needs a value");
      value = argv[++i];
    }
    if (const Result<> applied = apply(o, name, value); !applied) return failure(applied.reason());
  }
  if (o.hasRepeat && o.minTimeMs > 0)
    return failure("--repeat and --min-time: give one rule for the repetitions, not both");
  if (o.hasTrials && (o.hasRepeat || o.minTimeMs > 0 || o.settleMs > 0 || o.hasComment))
    return failure(
        "--trials: the survey says when each trial goes and waits for the window "
        "itself; it takes no --repeat, --min-time, --settle or --comment");
  const std::vector<std::string>& a = o.arguments;
  if (!a.empty() && (a[0] == "-h" || a[0] == "/?")) o.help = true;
  if (!a.empty() && (a[0] == "-v" || a[0] == "-V")) o.version = true;
  if (!a.empty()) o.methods = methodsOf(a[0]);  // later arguments are not looked at
  return o;
}

MethodSelection methodsOf(const std::string& argument) {
  std::string upper = argument;
  for (char& c : upper) c = char(toupper(static_cast<unsigned char>(c)));
  if (upper == "/BIOS") return MethodSelection::BiosOnly;
  if (upper == "/VRAM") return MethodSelection::VramOnly;
  return MethodSelection::Both;
}

std::string cutLikeTheEditor(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size() && out.size() < 40;) {
    const auto b = uint8_t(s[i]);
    if (b < 0x20 || b == 0x7F) break;
    const size_t n = isShiftJisLead(b) && i + 1 < s.size() ? 2 : 1;
    out.append(s, i, n);
    i += n;
  }
  return out;
}

}  // namespace kombalt
