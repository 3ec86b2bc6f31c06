// pacing_bench.cpp - bench_pacing: whole-process upload figures for mirravane and two peers.
//
// Start-up: a 2-byte send, its wall and CPU time and those of its start alone (to the first
// byte). Pacing: files uploaded at delays of a few ms through a raw pty by mirravane send,
// ascii-xfr and a plain C loop, in interleaved rounds so machine noise hits all alike; mean
// period, ratio to the delay, jitter, CPU per byte, exactness, and the score against the best
// peer beside its goals. Throughput: delay 0, echo off, 1 MiB. Memory: peak resident size for
// 1 MiB and 100 MiB. Goals are printed, never judged: timing never makes the program fail.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "interval_stats.h"
#include "machine_info.h"
#include "pacing_options.h"
#include "program_paths.h"
#include "text_files.h"
#include "upload_profile.h"
#include "upload_run.h"

namespace bench {
namespace {

// Whether a tool runs is decided by `unavailable` being empty. ResolveTools sets it for a tool
// left out or not found, Upload for one whose settings or very first run fail, and the tables
// print it as the reason.
struct ToolState {
  Tool tool;
  bool enabled = true;
  std::string unavailable;  // non-empty: not run, and why
};

// The goals printed beside the figures (never judged by the exit status).
constexpr double kStartCpuGoalMs = 3;    // a 2-byte send's CPU
constexpr double kStartWallGoalMs = 30;  // ... and its wall time, echo on, nothing arriving
constexpr double kCpuGoal = 1.0;         // CPU per byte over the best peer's
// At 0.5, a best peer that is 2% late allows mirravane 1%.
constexpr double kOvershootGoal = 0.5;   // overshoot over the best peer's

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

std::string Rounds(int n) { return std::to_string(n) + (n == 1 ? " round" : " rounds"); }

// What one delay's paced runs gave each tool, for the score.
struct Score {
  int delay;
  // A tool without a successful run at this delay has no entry here or in `overshoot`; PrintScore
  // relies on that to tell a missing figure from a zero.
  std::map<Tool, double> cpu_us;     // CPU per byte on the line
  // A mean period of 2.1 ms at delay 2 gives 0.05; a period shorter than the delay gives a
  // negative value.
  std::map<Tool, double> overshoot;  // mean period / delay - 1
};

double CpuSeconds(const UploadRun& run) { return run.child.user_s + run.child.sys_s; }

// Takes a copy because it sorts. With an even count it returns the upper of the two middle values:
// 1, 2, 3, 4 gives 3.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median as text, or "-" when no run gave the figure.
std::string Figure(const std::vector<double>& values, const char* format) {
  // Median would give 0 for an empty list, which would read as a measured zero. `format` must take
  // exactly one double.
  if (values.empty()) return "-";
  char text[32];
  std::snprintf(text, sizeof text, format, Median(values));
  return text;
}

// Run prepares the folder, the tool paths and the files, then calls the sections in a fixed order.
// Their uploads go through Upload, which keeps the tools' availability, so a tool struck out in
// one section stays out in the later ones. Throughput leaves its runs in members for Memory to
// read.
class PacingBench {
 public:
  // Only a reference is kept, so the options must outlive this object.
  explicit PacingBench(const PacingOptions& options) : options_(options) {}

  // Returns 1 only when the temporary folder or an input file cannot be made; failed uploads and
  // missed goals still end in 0.
  int Run() {
    std::string error;
    if (!temp_.Create(&error)) return Fail(error);
    if (options_.keep_temp) temp_.Keep();
    // Every profile access of this process and of its children goes to the temporary file.
    setenv("USER_INI", (temp_.path() + "/user.ini").c_str(), 1);
    // Needs the temporary folder to exist already, as its path is copied into paths_.
    ResolveTools();

    std::printf("bench_pacing: %s\n", MachineLines().c_str());
    std::printf("temporary folder: %s%s\n\n", temp_.path().c_str(),
                options_.keep_temp ? " (kept)" : "");
    for (const ToolState& t : tools_) {
      if (!t.unavailable.empty()) {
        std::printf("%-10s not available: %s\n", ToolName(t.tool), t.unavailable.c_str());
      }
    }
    // Every file is made before the first child starts, so the harness's peak size, which each
    // child inherits into its own peak, stays the same from the first run to the last.
    std::vector<std::uint64_t> sizes{2};
    for (int delay : options_.delays) {
      if (options_.pacing) {
        // Pacing picks its size by the same test. The two must agree, or a file would be written
        // between runs after all. Repeated sizes do no harm, since TextFile writes each path once.
        sizes.push_back(delay >= options_.slow_from ? options_.slow_bytes : options_.bytes);
      }
    }
    // Memory needs this size too, because it reports on the runs made by Throughput.
    if (options_.throughput || options_.memory) sizes.push_back(options_.throughput_bytes);
    // The large file is made only if mirravane is going to send it.
    if (options_.memory && !options_.skip_large && Available(Tool::kMirravane)) {
      sizes.push_back(options_.large_bytes);
    }
    for (std::uint64_t size : sizes) {
      // TextFile has already printed the error.
      if (TextFile(size).empty()) return 1;
    }
    // Taken before any tool has run, and kept until Memory prints it beside a second one taken at
    // the end.
    floor_first_ = RunUpload(paths_, Tool::kTrue, 0, TextFile(2), 0, false);
    // Pacing alone also brings the start-up table, because its CPU per byte includes the start-up
    // cost shown there.
    if (options_.startup || options_.pacing) StartUp();
    if (options_.pacing) Pacing();
    // With memory chosen but not throughput, this still does the runs and leaves out the table. It
    // has to come before Memory, which reads them.
    if (options_.throughput || options_.memory) Throughput();
    if (options_.memory) Memory();
    return 0;
  }

 private:
  // Returns the exit status, so that a caller can report and leave in one statement.
  static int Fail(const std::string& message) {
    std::fprintf(stderr, "bench_pacing: %s\n", message.c_str());
    return 1;
  }

  void ResolveTools() {
    std::string dir = ProgramDir();
    paths_.mirravane = options_.mirravane.empty() ? dir + "/mirravane" : options_.mirravane;
    paths_.plain = options_.plain.empty() ? dir + "/bench_plain_sender" : options_.plain;
    // An empty result means that the search found nothing; `add` turns it into "no program on
    // PATH".
    paths_.ascii_xfr = options_.ascii_xfr.empty() ? FindOnPath("ascii-xfr") : options_.ascii_xfr;
    paths_.temp_dir = temp_.path();
    paths_.timeout_s = options_.timeout_s;
    auto add = [&](Tool tool, bool enabled, const std::string& path) {
      ToolState t{tool, enabled, ""};
      // Checked before the path, so a tool the user left out is reported as such even when its
      // program is missing too.
      if (!enabled) {
        t.unavailable = "left out (--tools)";
      } else if (path.empty() || access(path.c_str(), X_OK) != 0) {
        t.unavailable = "no program " + (path.empty() ? std::string("on PATH") : path);
      }
      tools_.push_back(t);
    };
    add(Tool::kMirravane, options_.use_mirravane, paths_.mirravane);
    add(Tool::kAsciiXfr, options_.use_ascii_xfr, paths_.ascii_xfr);
    add(Tool::kPlain, options_.use_plain, paths_.plain);
  }

  ToolState& State(Tool tool) {
    for (ToolState& t : tools_) {
      if (t.tool == tool) return t;
    }
    // Reached for a tool that has no entry, such as kTrue. tools_ must not be empty, so
    // ResolveTools has to run before this is called.
    return tools_.front();
  }

  bool Available(Tool tool) { return State(tool).unavailable.empty(); }

  // The name is made from the size, so a given size maps to one file however many sections ask for
  // it. Returns an empty string when writing fails, which Upload treats as nothing to send.
  std::string TextFile(std::uint64_t bytes) {
    std::string path = temp_.path() + "/upload-" + std::to_string(bytes) + ".txt";
    if (made_.count(path) == 0) {
      std::string error;
      if (!WriteTextFile(path, bytes, &error)) {
        Fail(error);
        return "";
      }
      // Recorded only after a successful write, so a failed one would be tried again.
      made_[path] = true;
    }
    return path;
  }

  // One run of a tool; a first failure marks the tool unavailable for the rest.
  std::optional<UploadRun> Upload(Tool tool, int delay_ms, std::uint32_t echo,
                                  const std::string& file, std::uint64_t bytes, bool record,
                                  const char* label) {
    // An empty result means that the tool was not run; a run that was made but failed is returned
    // with ok false, so callers test both.
    if (!Available(tool) || file.empty()) return std::nullopt;
    if (tool == Tool::kMirravane) {
      std::string error;
      // mirravane takes its delay and echo from the stored profile, so they are written before
      // each of its runs. Otherwise the values of the previous section or delay would still be in
      // force.
      if (!WriteUploadSettings(delay_ms, echo, &error)) {
        State(tool).unavailable = error;
        return std::nullopt;
      }
    }
    // A paced run that takes three times its nominal length has stalled.
    ToolPaths paths = paths_;
    // The limit goes into a local copy, leaving paths_ as it was. At 2 ms and 1000 bytes the
    // nominal 2 s gives 10 + 6 = 16 s, unless --timeout is lower. Delay 0 has no nominal length
    // and keeps the full timeout.
    if (delay_ms > 0) {
      paths.timeout_s = std::min(options_.timeout_s, 10 + 3e-3 * delay_ms * bytes);
    }
    UploadRun run = RunUpload(paths, tool, delay_ms, file, bytes, record);
    std::fprintf(stderr, "[%s] %-10s delay %3d ms, %llu bytes: %s, %llu received in %.2f s\n",
                 label, ToolName(tool), delay_ms, static_cast<unsigned long long>(bytes),
                 run.ok ? "ok" : run.problem.c_str(),
                 static_cast<unsigned long long>(run.received.bytes), run.child.wall_s);
    // A tool that fails at once is left out from then on; one that is only slow is not.
    if (!run.ok && ran_[tool] == 0 && !run.child.timed_out) State(tool).unavailable = run.problem;
    // Counted after the test above, so that the first run still sees 0. Failed runs count as well,
    // and the count spans all sections: from the second run on, a failure no longer strikes the
    // tool out.
    ++ran_[tool];
    return run;
  }

  std::vector<Tool> PacedTools() const { return {Tool::kMirravane, Tool::kAsciiXfr, Tool::kPlain}; }

  // What starting and ending a tool costs, so CPU per byte of the short paced runs (which
  // includes it) can be read: the smallest file, at delay 0, mirravane's echo as in the paced
  // runs and nothing arriving. The first byte's moment and CPU show the start alone.
  void StartUp() {
    std::printf("\n== Start-up: a 2-byte file, delay 0, echo %s, nothing arriving ==\n",
                options_.echo ? "on" : "off");
    std::printf(
        "Medians of %s. wall, cpu: spawn to exit (user+sys, wait4); first byte:\n"
        "spawn to the first byte on the line, and the CPU spent by then (the start\n"
        "alone).\n\n",
        Rounds(options_.rounds).c_str());
    std::printf("%-10s %8s %8s %14s %13s %10s\n", "tool", "wall_ms", "cpu_ms", "first_byte_ms",
                "start_cpu_ms", "maxrss_KiB");
    std::string file = TextFile(2);
    std::map<Tool, std::vector<UploadRun>> runs;
    std::vector<Tool> order = PacedTools();
    for (int round = 0; round < options_.rounds; ++round) {
      for (std::size_t k = 0; k < order.size(); ++k) {
        // The starting tool moves on by one each round: 0 1 2, then 1 2 0, then 2 0 1. No tool
        // then keeps the same place and the same predecessor's after-effects throughout.
        Tool tool = order[(k + static_cast<std::size_t>(round)) % order.size()];
        std::optional<UploadRun> run = Upload(tool, 0, options_.echo, file, 2, false, "start-up");
        // Failed runs are left out of the medians; their problem has already gone to stderr.
        if (run && run->ok) runs[tool].push_back(std::move(*run));
      }
    }
    // Set only if mirravane had a successful run; otherwise the goal lines are left out.
    std::optional<double> our_wall, our_cpu;
    for (Tool tool : order) {
      const std::vector<UploadRun>& done = runs[tool];
      if (done.empty()) {
        std::printf("%-10s not available: %s\n", ToolName(tool), State(tool).unavailable.c_str());
        continue;
      }
      std::vector<double> wall, cpu, first, first_cpu;
      long rss = 0;
      for (const UploadRun& r : done) {
        wall.push_back(r.child.wall_s * 1e3);
        cpu.push_back(CpuSeconds(r) * 1e3);
        // A negative value means that the moment was not measured. It is skipped, as it would pull
        // the median down, and if no run has one Figure prints "-".
        if (r.first_byte_ms >= 0) first.push_back(r.first_byte_ms);
        if (r.first_byte_cpu_ms >= 0) first_cpu.push_back(r.first_byte_cpu_ms);
        // Memory is the highest peak of all rounds, unlike the times, which are medians.
        rss = std::max(rss, r.child.maxrss_kib);
      }
      std::printf("%-10s %8.2f %8.2f %14s %13s %10ld\n", ToolName(tool), Median(wall), Median(cpu),
                  Figure(first, "%.2f").c_str(), Figure(first_cpu, "%.2f").c_str(), rss);
      if (tool == Tool::kMirravane) {
        our_wall = Median(wall);
        our_cpu = Median(cpu);
      }
    }
    if (our_wall && our_cpu) {
      std::printf("\ngoals for mirravane: CPU under %.0f ms: %.2f ms, %s\n", kStartCpuGoalMs,
                  *our_cpu, Verdict(*our_cpu < kStartCpuGoalMs));
      std::printf("                     wall under %.0f ms: %.2f ms, %s\n", kStartWallGoalMs,
                  *our_wall, Verdict(*our_wall < kStartWallGoalMs));
    }
  }

  // The value keeps its sign, although the best peer is chosen by magnitude.
  struct PeerBest {
    Tool tool;
    double value;
  };

  // For each delay, all rounds are run first and the table rows printed afterwards, pooled per
  // tool. The same pass fills one Score per delay for PrintScore and gathers the notes on inexact
  // runs, which are printed below the table.
  void Pacing() {
    std::printf("\n== Pacing: %s interleaved, raw pty, mirravane echo %s ==\n",
                Rounds(options_.rounds).c_str(), options_.echo ? "on" : "off");
    std::printf(
        "period = (last byte - first byte) / (bytes - 1), pooled over runs;\n"
        "ratio = period / delay; jitter = p99 - median of the intervals; cpu = the\n"
        "child's user+sys (wait4) per byte on the line, start-up included (see above);\n"
        "exact: the file with LF as CR.\n\n");
    std::printf("%5s %-10s %4s %5s %9s %6s %9s %9s %8s %s\n", "delay", "tool", "runs", "bytes",
                "period_ms", "ratio", "median_ms", "jitter_ms", "cpu_us/B", "exact");
    // Taken from ascii-xfr's own matched runs, the latest one standing, so the text below reports
    // what was seen on the line.
    std::optional<Translation> xfr_translation;
    // Keyed by the whole text, so the same fault at several delays becomes one note with a list of
    // delays. The text includes the run counts, so "1 of 3" and "2 of 3" stay separate notes.
    std::map<std::string, std::vector<int>> notes;  // what an inexact tool did, at which delays
    std::vector<Score> scores;
    for (int delay : options_.delays) {
      std::uint64_t bytes = delay >= options_.slow_from ? options_.slow_bytes : options_.bytes;
      std::string file = TextFile(bytes);
      std::map<Tool, std::vector<UploadRun>> runs;
      std::vector<Tool> order = PacedTools();
      for (int round = 0; round < options_.rounds; ++round) {
        for (std::size_t k = 0; k < order.size(); ++k) {
          Tool tool = order[(k + static_cast<std::size_t>(round)) % order.size()];
          std::optional<UploadRun> run =
              Upload(tool, delay, options_.echo, file, bytes, true, "pacing");
          if (run && run->ok) {
            // Has to come before the move on the next line, which empties the run's arrivals.
            if (options_.keep_temp) DumpIntervals(*run, round);
            runs[tool].push_back(std::move(*run));
          }
        }
      }
      Score score{delay, {}, {}};
      for (Tool tool : order) {
        const std::vector<UploadRun>& done = runs[tool];
        if (done.empty()) {
          std::printf("%5d %-10s not available: %s\n", delay, ToolName(tool),
                      State(tool).unavailable.c_str());
          // Skips the score entries too, so the tool counts as missing at this delay, not as
          // perfect.
          continue;
        }
        std::vector<std::vector<Arrival>> arrivals;
        double cpu = 0;
        std::uint64_t line_bytes = 0;
        int exact = 0;
        std::string inexact;
        for (const UploadRun& r : done) {
          arrivals.push_back(r.received.arrivals);
          // CPU and bytes are each summed over the runs and divided once, so a run weighs by the
          // bytes it delivered.
          cpu += CpuSeconds(r);
          line_bytes += r.received.bytes;
          exact += r.exact;
          // Keeps the first inexact run's description; later ones only add to the count.
          if (!r.exact && inexact.empty()) inexact = r.exact_text;
          if (tool == Tool::kAsciiXfr && r.matched) xfr_translation = r.matched;
        }
        PacingFigures f = Summarize(arrivals);
        double ratio = f.period_ms / delay;
        // Seconds to microseconds: 0.05 s over 5000 bytes is 10 us a byte. The test avoids a
        // division by zero when nothing arrived.
        double cpu_per_byte = line_bytes ? cpu * 1e6 / static_cast<double>(line_bytes) : 0.0;
        score.overshoot[tool] = ratio - 1;
        score.cpu_us[tool] = cpu_per_byte;
        bool all_exact = exact == static_cast<int>(done.size());
        if (!all_exact) {
          notes[std::string(ToolName(tool)) + ": " + inexact + " (" +
                std::to_string(done.size() - exact) + " of " + std::to_string(done.size()) +
                " runs)"]
              .push_back(delay);
        }
        // The bytes column shows the last run's count as received on the line, which can differ
        // from the file size when line feeds are sent as two bytes.
        std::printf("%5d %-10s %4zu %5llu %9.4f %6.4f %9.4f %9.4f %8.2f %s\n", delay,
                    ToolName(tool), done.size(),
                    static_cast<unsigned long long>(done.back().received.bytes), f.period_ms, ratio,
                    f.median_ms, f.p99_ms - f.median_ms, cpu_per_byte, all_exact ? "yes" : "no*");
      }
      scores.push_back(std::move(score));
    }
    for (const auto& [text, delays] : notes) {
      std::string at;
      for (int d : delays) at += (at.empty() ? "" : ", ") + std::to_string(d);
      std::printf("* %s, at %s ms\n", text.c_str(), at.c_str());
    }
    // A tool can be struck out later yet have matched before, so either condition is enough.
    if (Available(Tool::kAsciiXfr) || xfr_translation) {
      std::printf(
          "\nascii-xfr -s -l 0 -c D FILE pauses D ms after each character (-l: after each\n"
          "line, 0: none) and translates line feeds unless -n is given; observed: LF sent\n"
          "%s. Its period counts every byte on the line.\n",
          xfr_translation ? LineFeedSentAs(*xfr_translation)
                          : "(no exact match: see the exact column)");
    }
    PrintScore(scores);
  }

  // Per delay, mirravane's figures over the best peer's: the lowest CPU per byte, and the
  // overshoot closest to none. A goal is met at or below its bound.
  static void PrintScore(const std::vector<Score>& scores) {
    std::printf("\n== Score: mirravane over the best peer at each delay ==\n");
    // One routine prints both tables; `pick` selects which map of a Score is read, and `percent`
    // changes only how values are shown, not the ratio or the goal.
    auto table = [&](const char* title, double goal, bool percent, auto pick) {
      std::printf("\n%s; goal: ours / best peer <= %.2f\n", title, goal);
      std::printf("%5s %10s %10s %-10s %7s  %s\n", "delay", "mirravane", "best peer", "", "ratio",
                  "goal");
      for (const Score& score : scores) {
        const std::map<Tool, double>& values = pick(score);
        auto ours = values.find(Tool::kMirravane);
        std::optional<PeerBest> best;
        for (const auto& [tool, value] : values) {
          if (tool == Tool::kMirravane) continue;
          // Compared by distance from zero, so an overshoot of -0.5% beats one of 1%. CPU figures
          // are not negative, so for them this is simply the lowest.
          if (!best || std::abs(value) < std::abs(best->value)) best = PeerBest{tool, value};
        }
        auto shown = [&](double v) {
          char text[32];
          // A fraction is shown as a percentage: 0.0125 becomes "1.25%".
          std::snprintf(text, sizeof text, percent ? "%.2f%%" : "%.2f", percent ? v * 100 : v);
          return std::string(text);
        };
        // Without our figure or any peer's there is nothing to compare, so the row shows the one
        // that exists and no verdict.
        if (ours == values.end() || !best) {
          std::printf("%5d %10s %10s %-10s\n", score.delay,
                      ours == values.end() ? "-" : shown(ours->second).c_str(),
                      best ? shown(best->value).c_str() : "-", best ? ToolName(best->tool) : "");
          continue;
        }
        // A peer with no overshoot at all leaves no ratio to take.
        if (best->value <= 0) {
          // The two values are compared directly here, so the goal's factor plays no part.
          std::printf("%5d %10s %10s %-10s %7s  %s\n", score.delay, shown(ours->second).c_str(),
                      shown(best->value).c_str(), ToolName(best->tool), "-",
                      Verdict(ours->second <= best->value));
          continue;
        }
        // With 0.01 for us and 0.02 for the peer the ratio is 0.50, which just meets an overshoot
        // goal of 0.5.
        double ratio = ours->second / best->value;
        std::printf("%5d %10s %10s %-10s %7.2f  %s\n", score.delay, shown(ours->second).c_str(),
                    shown(best->value).c_str(), ToolName(best->tool), ratio,
                    Verdict(ratio <= goal));
      }
    };
    table("CPU per byte on the line (us)", kCpuGoal, false,
          [](const Score& s) -> const std::map<Tool, double>& { return s.cpu_us; });
    table("Overshoot (mean period / delay - 1)", kOvershootGoal, true,
          [](const Score& s) -> const std::map<Tool, double>& { return s.overshoot; });
  }

  // A run at delay 0 that ran out of time still has a peak size worth showing.
  void MarkTimedOut(UploadRun* run, std::vector<UploadRun>* keep) {
    // The text goes where the verdict on exactness normally stands, because Throughput and Memory
    // print that field as it is.
    run->exact_text = "timed out (--timeout " +
                      std::to_string(static_cast<int>(options_.timeout_s)) + " s) after " +
                      std::to_string(run->received.bytes) + " bytes: peak so far";
    // The run is moved from here, so a caller that passes a list must not use it afterwards; one
    // that passes null keeps it.
    if (keep != nullptr) keep->push_back(std::move(*run));
  }

  // With --keep-temp, each paced run's intervals (ms, one a line) for a closer look.
  void DumpIntervals(const UploadRun& run, int round) {
    // Tool, delay and round together make the name unique within a benchmark; rounds count from 1
    // in it.
    std::string path = temp_.path() + "/intervals-" + ToolName(run.tool) + "-" +
                       std::to_string(run.delay_ms) + "ms-r" + std::to_string(round + 1) + ".txt";
    std::ofstream out(path);
    for (double ms : IntervalsMs(run.received.arrivals)) out << ms << "\n";
  }

  // Makes the runs for two sections. Successful ones go to throughput_ and timed-out ones to
  // timed_out_, where Memory finds them, and the table is printed only when this section was asked
  // for.
  void Throughput() {
    std::uint64_t bytes = options_.throughput_bytes;
    std::string file = TextFile(bytes);
    // ascii-xfr takes no part here, so Memory has no row for it either.
    std::vector<Tool> order{Tool::kMirravane, Tool::kPlain};
    for (int round = 0; round < options_.rounds; ++round) {
      for (std::size_t k = 0; k < order.size(); ++k) {
        Tool tool = order[(k + static_cast<std::size_t>(round)) % order.size()];
        std::optional<UploadRun> run = Upload(tool, 0, 0, file, bytes, false, "throughput");
        if (run && run->ok) throughput_[tool].push_back(std::move(*run));
        if (run && run->child.timed_out) MarkTimedOut(&*run, &timed_out_[tool]);
      }
    }
    // Memory alone was chosen: its runs are now stored and nothing is printed here.
    if (!options_.throughput) return;
    std::printf("\n== Throughput: delay 0, echo off, %llu bytes, %s (medians) ==\n",
                static_cast<unsigned long long>(bytes), Rounds(options_.rounds).c_str());
    std::printf(
        "line rate = bytes / (last byte - first byte); wall = spawn to exit. plain-loop\n"
        "does not sleep at delay 0; mirravane calls DosSleep(0), the platform's yield,\n"
        "after each byte.\n\n");
    std::printf("%-10s %4s %8s %7s %9s %9s %8s %10s  %s\n", "tool", "runs", "bytes", "wall_s",
                "line_B/s", "wall_B/s", "cpu_us/B", "maxrss_KiB", "exact");
    for (Tool tool : order) {
      const std::vector<UploadRun>& done = throughput_[tool];
      // A time-out is shown only when no round succeeded; with at least one success the figures
      // come from the successful rounds alone.
      if (done.empty() && !timed_out_[tool].empty()) {
        std::printf("%-10s %s\n", ToolName(tool), timed_out_[tool].front().exact_text.c_str());
        continue;
      }
      if (done.empty()) {
        std::printf("%-10s not available: %s\n", ToolName(tool), State(tool).unavailable.c_str());
        continue;
      }
      std::vector<double> wall, line, cpu;
      long rss = 0;
      int exact = 0;
      std::string inexact;
      for (const UploadRun& r : done) {
        wall.push_back(r.child.wall_s);
        // The span is 0 when everything arrived in one read or nothing arrived; the rate is then
        // given as 0 instead of dividing by it.
        double span = (r.received.last_ns - r.received.first_ns) / 1e9;
        line.push_back(span > 0 ? r.received.bytes / span : 0);
        cpu.push_back(r.received.bytes ? CpuSeconds(r) * 1e6 / r.received.bytes : 0);
        rss = std::max(rss, r.child.maxrss_kib);
        exact += r.exact;
        if (!r.exact && inexact.empty()) inexact = r.exact_text;
      }
      double w = Median(wall);
      std::printf("%-10s %4zu %8llu %7.3f %9.0f %9.0f %8.3f %10ld  %s\n", ToolName(tool),
                  done.size(), static_cast<unsigned long long>(done.back().received.bytes), w,
                  Median(line), w > 0 ? done.back().received.bytes / w : 0, Median(cpu), rss,
                  exact == static_cast<int>(done.size()) ? "yes" : inexact.c_str());
    }
  }

  // Reuses the runs that Throughput stored and makes just two of its own: the large upload and the
  // closing /bin/true. Throughput must therefore have run first.
  void Memory() {
    std::printf("\n== Peak memory: ru_maxrss of the child (wait4), delay 0, echo off ==\n");
    std::printf(
        "A spawned child's figure includes the harness's own peak at spawn time; the\n"
        "/bin/true rows (before the first run, after the last) show that floor.\n\n");
    std::printf("%-10s %11s %11s %8s %12s  %s\n", "tool", "file_bytes", "maxrss_KiB", "wall_s",
                "line_B/s", "exact");
    auto row = [&](const UploadRun& r) {
      double span = (r.received.last_ns - r.received.first_ns) / 1e9;
      std::printf("%-10s %11llu %11ld %8.3f %12.0f  %s\n", ToolName(r.tool),
                  static_cast<unsigned long long>(r.file_bytes), r.child.maxrss_kib, r.child.wall_s,
                  span > 0 ? r.received.bytes / span : 0.0,
                  r.tool == Tool::kTrue ? "-" : r.exact_text.c_str());
    };
    // mirravane comes last so that its row stands directly above the one for the large file.
    for (Tool tool : {Tool::kPlain, Tool::kMirravane}) {
      const std::vector<UploadRun>& done =
          throughput_[tool].empty() ? timed_out_[tool] : throughput_[tool];
      if (done.empty()) {
        std::printf("%-10s %11llu not available: %s\n", ToolName(tool),
                    static_cast<unsigned long long>(options_.throughput_bytes),
                    State(tool).unavailable.c_str());
        continue;
      }
      // Shows the round with the highest peak, and its time and rate belong to that same round.
      // The list is known not to be empty here, so the result can be dereferenced.
      row(*std::max_element(done.begin(), done.end(), [](const UploadRun& a, const UploadRun& b) {
        return a.child.maxrss_kib < b.child.maxrss_kib;
      }));
    }
    if (options_.skip_large) {
      std::printf("%-10s %11llu skipped (--skip-large)\n", "mirravane",
                  static_cast<unsigned long long>(options_.large_bytes));
    } else if (!Available(Tool::kMirravane)) {
      std::printf("%-10s %11llu not available: %s\n", "mirravane",
                  static_cast<unsigned long long>(options_.large_bytes),
                  State(Tool::kMirravane).unavailable.c_str());
    } else {
      std::string file = TextFile(options_.large_bytes);
      std::optional<UploadRun> run =
          Upload(Tool::kMirravane, 0, 0, file, options_.large_bytes, false, "memory");
      if (run && (run->ok || run->child.timed_out)) {
        // Null, because the run is printed straight away and must stay here for that.
        if (!run->ok) MarkTimedOut(&*run, nullptr);
        row(*run);
      } else {
        // Without a run the reason lies in the tool's state; with one, in the run itself.
        std::printf("%-10s %11llu failed: %s\n", "mirravane",
                    static_cast<unsigned long long>(options_.large_bytes),
                    run ? run->problem.c_str() : State(Tool::kMirravane).unavailable.c_str());
      }
      // Deleted at once because of its size, even with --keep-temp. made_ still lists it, so
      // TextFile would return the path of a missing file: nothing after this may send it.
      std::remove(file.c_str());
    }
    // Before the first run and after the last: the floor every child inherited lies between.
    row(floor_first_);
    row(RunUpload(paths_, Tool::kTrue, 0, TextFile(2), 0, false));
  }

  const PacingOptions& options_;
  TempDir temp_;
  ToolPaths paths_;
  std::vector<ToolState> tools_;
  std::map<std::string, bool> made_;
  // A tool not yet run has no entry, and operator[] then supplies the 0 that Upload tests for.
  std::map<Tool, int> ran_;
  std::map<Tool, std::vector<UploadRun>> throughput_;
  std::map<Tool, std::vector<UploadRun>> timed_out_;
  UploadRun floor_first_;
};

}  // namespace
}  // namespace bench

// Exit status 2 means a refused command line and 1 a failed preparation; everything else, help
// included, gives 0.
int main(int argc, char** argv) {
  bench::PacingOptions options;
  std::string error;
  if (!bench::ParsePacingOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "bench_pacing: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(bench::PacingUsage().c_str(), stdout);
    return 0;
  }
  // `options` lives until main returns, which satisfies the reference the benchmark object keeps.
  return bench::PacingBench(options).Run();
}
