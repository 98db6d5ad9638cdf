#include "control/results_json.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

#include "bench/part_table.h"
#include "bench/record_file.h"
#include "bench/timed_part.h"
#include "control/host_info.h"
#include "platform/outside_text.h"

namespace kombalt {
namespace {

// The record's own version: 2 added `schema`, `host`, and null for a method not run in `result`;
// 3 added each sample's `kept`.
constexpr int kSchema = 3;

// Fields in the order they are set, the parts in the order of the run.
using json = nlohmann::ordered_json;

const char* methodsName(MethodSelection s) {
  switch (s) {
    case MethodSelection::BiosOnly:
      return "bios";
    case MethodSelection::VramOnly:
      return "direct";
    case MethodSelection::Both:
      break;
  }
  return "both";
}

json partJson(const BenchRun& run, const PartInfo& part, Method m, bool trials) {
  const PartFigures& f = run.parts[part.part][m];
  if (f.samples == 0) return nullptr;  // the method did not run
  const PartSpread spread = partSpread(f);
  const uint64_t median = spread.median;
  json j;
  j["lines"] = f.counts.lines;
  if (part.charRate) j["characters"] = f.counts.chars;
  j["repetitions"] = f.samples;
  j["samples_us"] = std::vector<uint64_t>(f.micros, f.micros + f.samples);
  json stamps = json::array();
  for (int i = 0; i < f.samples; ++i) stamps.push_back({f.starts[i], f.ends[i]});
  j["stamps_us"] = stamps;
  json disturbed = json::array();
  for (int i = 0; i < f.samples; ++i)
    disturbed.push_back(f.disturbed[i] ? json(disturbanceText(f.disturbed[i])) : json(nullptr));
  j["disturbed"] = disturbed;
  // Which samples the figures below stand on, and why each other one does not count.
  json kept = json::array();
  for (int i = 0; i < f.samples; ++i) {
    const uint8_t out = leftOutBy(f, i);
    kept.push_back(out ? json(disturbanceText(out)) : json(true));
  }
  j["kept"] = kept;
  if (trials) j["cycles"] = std::vector<uint16_t>(f.cycles, f.cycles + f.samples);
  j["median_us"] = median;
  j["min_us"] = spread.min;
  j["max_us"] = spread.max;
  j["stddev_us"] = standardDeviation(f);
  // What bounded the figures: the writer busy for most of the time (its rate is then a lower
  // bound on the terminal's), or the terminal.
  const int busy = partBusy(f);
  j["busy"] = busy >= 0 ? json(busy / 1000.0) : json(nullptr);
  const Bound bound = partBound(f);
  j["bound"] = bound == Bound::Writer     ? json("writer")
               : bound == Bound::Terminal ? json("terminal")
                                          : json(nullptr);
  j["margins"] = f.marginScrolls > 0;
  j["bytes"] = f.bytes;
  j["bytes_per_run"] = f.bytes / uint64_t(f.samples);
  j["writes_per_run"] = f.writes / uint64_t(f.samples);
  j["lines_per_second"] = perSecond(f.counts.lines, median);
  if (part.charRate) j["characters_per_second"] = perSecond(f.counts.chars, median);
  return j;
}

// The terminal's name and size as the chart shows a run without a label of its own.
std::string defaultLabel(const TerminalFacts& t) {
  const std::string& name = !t.version.empty()       ? t.version
                            : !t.termProgram.empty() ? t.termProgram
                            : !t.term.empty()        ? t.term
                                                     : std::string("terminal");
  return name + " " + std::to_string(t.columns) + "x" + std::to_string(t.rows);
}

json terminalJson(const TerminalFacts& t) {
  json j;
  j["rows"] = t.rows;
  j["columns"] = t.columns;
  j["term"] = t.term;
  j["term_program"] = t.termProgram.empty() ? json(nullptr) : json(t.termProgram);
  j["multiplexer"] = t.multiplexer.empty() ? json(nullptr) : json(t.multiplexer);
  j["version"] = t.version.empty() ? json(nullptr) : json(t.version);
  j["secondary_attributes"] =
      t.secondaryAttributes.empty() ? json(nullptr) : json(t.secondaryAttributes);
  j["probe_answered"] = t.probeAnswered;
  j["left_right_margins"] = t.leftRightMargins;
  j["wide_ambiguous"] = t.widthKnown ? json(t.wideAmbiguous) : json(nullptr);
  j["synchronized_output"] = t.synchronizedOutput;
  return j;
}

// The first sample whose stamp went unanswered: from there on the run was timed by write(). A
// sample of null: the warm-up before the first one.
json unansweredStamp(const BenchRun& run) {
  for (const PartInfo& p : partTable())
    for (Method m : {Direct, Bios}) {
      const PartFigures& f = run.parts[p.part][m];
      for (int i = 0; i < f.samples; ++i) {
        if (!(f.disturbed[i] & (Unanswered | TimedByWrite))) continue;
        const json sample = f.disturbed[i] & Unanswered ? json(i) : json(nullptr);
        return {
            {"part", p.jsonName}, {"method", m == Direct ? "direct" : "bios"}, {"sample", sample}};
      }
    }
  return nullptr;
}

}  // namespace

std::string resultsJson(const RunFigures& f, const JsonContext& c) {
  json j;
  j["program"] = "kombalt";
  j["schema"] = kSchema;
  j["version"] = c.version;
  // The label is outside input like the terminal's own strings.
  j["label"] = c.hasLabel ? validUtf8(c.label) : defaultLabel(f.terminal);
  // How the renderer draws: 2 sends only what differs from what the terminal shows, one write a
  // step, autowrap left alone. Rates of runs with different drawings are not comparable.
  j["drawing"] = kDrawing;
  // Where the terminal did not say how wide it draws ambiguous glyphs the renderer drew for
  // either width (a cursor move after each), which costs bytes: such runs compare with their own.
  j["drawn_for_unknown_width"] = f.terminal.present && !f.terminal.widthKnown;
  j["date"] = isoDate(f.run);
  const HostInfo host = hostInfo();
  j["host"] = {{"kernel", host.kernel},
               {"machine", host.machine},
               {"cpu", host.cpu.empty() ? json(nullptr) : json(host.cpu)},
               {"cores", host.cores},
               {"cpus_allowed", host.cpusAllowed > 0 ? json(host.cpusAllowed) : json(nullptr)}};
  j["terminal"] = terminalJson(f.terminal);
  char mode[8];
  snprintf(mode, sizeof mode, "%02Xh", unsigned(f.videoMode));
  j["video_mode"] = mode;
  j["methods"] = methodsName(f.methods);
  // Which rule repeated the parts: a fixed count, or as many as add up to a time (each part's
  // own count is its `repetitions`).
  j["repeat"] = c.minTimeMs > 0 || c.trials ? json(nullptr) : json(c.repeat);
  j["min_time_ms"] = c.minTimeMs > 0 ? json(c.minTimeMs) : json(nullptr);
  // Nothing was sent this long around each counted repetition: a watcher of the window sees
  // each one's last frame between its stamps and the end of the settle.
  j["settle_ms"] = c.settleMs;
  // One trial a cycle of a survey's, each part and method interleaved with the other terminals'.
  if (c.trials) j["trials"] = true;
  j["sync"] = {{"requested", c.syncRequested}, {"used", f.terminal.synchronizedUsed}};
  j["no_margins"] = f.terminal.marginsRefused;
  // What each stamp waited for: the status answer, the cursor report, or nothing but the drain;
  // its round trip with nothing drawn is part of every figure.
  j["barrier"] = barrierName(f.terminal.barrier);
  j["barrier_round_trip_us"] =
      f.terminal.roundTripMicros >= 0 ? json(f.terminal.roundTripMicros) : json(nullptr);
  j["stamps_at_terminal_answer"] = f.terminal.stampsAnswered();
  j["unanswered_stamp"] = unansweredStamp(f.run);
  for (const PartInfo& p : partTable())
    j["parts"][p.jsonName] = {{"direct", partJson(f.run, p, Direct, c.trials)},
                              {"bios", partJson(f.run, p, Bios, c.trials)}};
  // A method that did not run is null here as in the parts (the result box shows its 0).
  for (Method m : {Direct, Bios})
    j["result"][m == Direct ? "direct" : "bios"] =
        !methodRuns(f.methods, m) ? json(nullptr)
                                  : json{{"characters_per_second", f.result.charRate[m]},
                                         {"lines_per_second", f.result.lineRate[m]},
                                         {"points", f.result.points[m]}};
  // Every string is valid UTF-8 already; a JSON line is never lost over one that is not.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

Result<> appendJsonLine(const std::string& path, const std::string& line) {
  const std::string record = line + "\n";
  const Result<> written = path == "-" ? writeRecord(STDOUT_FILENO, record)
                                       : appendRecord(path, record, RecordTarget::AnyFile);
  if (written) return {};
  return failure(path + ": " + written.reason());
}

// ISO 8601 with the local offset, from the run's DOS date and time.
std::string isoDate(const BenchRun& run) {
  tm local{};
  local.tm_year = run.runDate.year - 1900;
  local.tm_mon = run.runDate.month - 1;
  local.tm_mday = run.runDate.day;
  local.tm_hour = run.runTime.hour;
  local.tm_min = run.runTime.minute;
  local.tm_sec = run.runTime.second;
  local.tm_isdst = -1;
  mktime(&local);
  char text[40];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  const std::string s = text;  // ...+0100, and ISO 8601 wants +01:00
  return s.size() > 5 ? s.substr(0, s.size() - 2) + ":" + s.substr(s.size() - 2) : s;
}

}  // namespace kombalt
