// slow_upload_bench.cpp - bench_slow_upload: uploads into a slow device, each sender at its
// fastest lossless setting.
//
// For each sender of upload_senders.h: a search on a short script for the fastest setting
// that loses nothing (a probe stops at the first dropped character), then --rounds runs of
// that setting on the full script; a setting that loses there is replaced by the next safer
// one, at most three times. The table shows what each lost and how long the device was busy,
// beside the device's own limit, and the sender's goal for that ratio where it has one.
// Figures are printed and set beside the goals, never turned into an exit status.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "device_script.h"
#include "device_upload.h"
#include "machine_info.h"
#include "program_paths.h"
#include "slow_upload_options.h"
#include "text_files.h"

namespace bench {
namespace {

// Sets up two scripts and two upload plans, then carries each chosen sender through search, rounds
// and table. Run has to fill the paths, plans and device limit before the first Measure, because
// measuring and printing read them from members. Measure hands the search a probe that uses the
// short plan, repeats the winner on the long plan, and returns a Row, which is all that PrintTable
// knows of a sender. Progress lines go to stderr, so stdout can be redirected as a plain report.
constexpr int kSaferSteps = 3;
constexpr double kSlowerThanBest = 1.05;

// Takes its own copy to sort. With an even count it returns the upper of the two middle values,
// not their mean: {3.9, 4.1} gives index 1, so 4.1.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One sender's line in the table. Lost characters and exact runs are sums over the rounds, while
// both times are medians. With a setting present, the note becomes a starred footnote.
struct Row {
  std::string sender;
  double goal_x_limit = 0;
  std::string setting;  // empty: not run, see note
  std::uint64_t lost = 0;
  int exact_runs = 0;
  int runs = 0;
  double seconds = 0;
  double wall_s = 0;
  std::string note;
};

class SlowUploadBench {
 public:
  explicit SlowUploadBench(const SlowUploadOptions& options) : options_(options) {}

  int Run() {
    std::string error;
    // The folder comes first because the profile, both scripts and the senders' paths are built on
    // it. Keep follows at once, so a failed write further down leaves the folder in place too.
    if (!temp_.Create(&error)) return Fail(error);
    if (options_.keep_temp) temp_.Keep();
    // The profile of this process and of every mirravane it starts is a temporary file.
    setenv("USER_INI", (temp_.path() + "/user.ini").c_str(), 1);
    std::string dir = ProgramDir();
    paths_.mirravane = options_.mirravane.empty() ? dir + "/mirravane" : options_.mirravane;
    paths_.ascii_xfr = options_.ascii_xfr.empty() ? FindOnPath("ascii-xfr") : options_.ascii_xfr;
    paths_.temp_dir = temp_.path();

    script_ = MakeDeviceScript(options_.script_bytes);
    // The search script is never longer than the full one: with 1000 script bytes and 2560 search
    // bytes, both are 1000.
    search_script_ = MakeDeviceScript(std::min(options_.search_bytes, options_.script_bytes));
    // Write has already printed the reason when it returns false, so nothing is added here.
    if (!Write("script.py", script_, &full_.script_path) ||
        !Write("search.py", search_script_, &search_.script_path)) {
      return 1;
    }
    for (UploadPlan* plan : {&full_, &search_}) {
      plan->device = options_.device;
      plan->timeout_s = options_.timeout_s;
    }
    full_.script_lines = ScriptLines(script_);
    search_.script_lines = ScriptLines(search_script_);
    // Set for the search alone. A full run must go on after a loss, or its count would not cover
    // the whole script.
    search_.stop_at_first_loss = true;
    // The limit is taken from the full script, the one the rounds time, so the two can be divided
    // by each other.
    limit_s_ = DeviceLimitSeconds(script_, options_.device);

    std::printf("bench_slow_upload: %s\n", MachineLines().c_str());
    std::printf("temporary folder: %s%s\n\n", temp_.path().c_str(),
                options_.keep_temp ? " (kept)" : "");
    std::printf(
        "device: %zu-character input buffer (drops when full), %.3g ms per character,\n"
        "%.3g ms per line end (nothing taken from the buffer meanwhile), echo (CR as\n"
        "CR LF) and the prompt \"%s\" after each line.\n",
        options_.device.buffer, options_.device.char_ns / 1e6, options_.device.line_ns / 1e6,
        options_.device.prompt.c_str());
    std::printf(
        "script: %zu bytes in %zu lines; the device's limit, characters x %.3g ms +\n"
        "lines x %.3g ms, is %.2f s. Search on %zu bytes; %s of the best.\n",
        script_.size(), full_.script_lines.size(), options_.device.char_ns / 1e6,
        options_.device.line_ns / 1e6, limit_s_, search_script_.size(),
        Rounds(options_.rounds).c_str());

    std::vector<Row> rows;
    // Rows follow the order of AllSenders, not the order of names given to --senders.
    for (const Sender& sender : AllSenders()) {
      if (!Wanted(sender.name)) continue;
      rows.push_back(Measure(sender));
    }
    PrintTable(rows);
    return 0;
  }

 private:
  static int Fail(const std::string& message) {
    std::fprintf(stderr, "bench_slow_upload: %s\n", message.c_str());
    return 1;
  }

  static std::string Rounds(int n) { return std::to_string(n) + (n == 1 ? " round" : " rounds"); }

  // Sets the path even when the write fails, since the message is built from it.
  bool Write(const std::string& name, const std::string& text, std::string* path) {
    *path = temp_.path() + "/" + name;
    std::ofstream out(*path, std::ios::binary);
    out << text;
    // Closing flushes the stream, so an error that shows only then, such as a full disk, is caught
    // by the test below.
    out.close();
    if (!out) {
      Fail(*path + ": write failed");
      return false;
    }
    return true;
  }

  bool Wanted(const std::string& name) const {
    return options_.senders.empty() || std::find(options_.senders.begin(), options_.senders.end(),
                                                 name) != options_.senders.end();
  }

  // Returns a Row in every case. A sender that is unavailable, finds no lossless setting or fails
  // in a round gets a note and an empty setting, and the other senders still run.
  Row Measure(const Sender& sender) {
    Row row;
    row.sender = sender.name;
    if (std::string why = sender.unavailable(paths_); !why.empty()) {
      row.note = "not available: " + why;
      return row;
    }
    auto probe = [&](const Setting& setting, double best_s) {
      // Works on a copy, so the time cap of one probe does not carry over to the next.
      UploadPlan plan = search_;
      // A probe slower than the best by more than the noise of a run cannot win.
      plan.longest_s = best_s > 0 ? best_s * kSlowerThanBest : 0;
      DeviceUpload up = UploadIntoDevice(sender, paths_, setting, plan);
      Probe p;
      p.problem = up.ran ? "" : up.problem;
      // A stopped run is never lossless, even with a loss count of 0, because the rest of the
      // script was not tried.
      p.lossless = up.ran && !up.stopped && up.lost == 0 && up.exact;
      p.too_slow = up.too_long;
      p.seconds = up.seconds;
      std::fprintf(stderr, "[search] %-11s %-12s %s\n", sender.name.c_str(),
                   DescribeSetting(sender.knobs, setting).c_str(), Outcome(up).c_str());
      return p;
    };
    SearchResult found = FindFastestLossless(sender.knobs, probe);
    if (!found.found) {
      row.note =
          "nothing lossless in " + std::to_string(found.probes) + " probes: " + found.why_not;
      return row;
    }
    Setting setting = found.setting;
    // Step 0 is the setting the search found and steps 1 to 3 are safer ones, so at most four
    // settings get full rounds.
    for (int step = 0;; ++step) {
      std::vector<double> seconds, wall;
      // Starts afresh for each setting; otherwise the losses of a rejected one would be added to
      // those of its successor.
      row = Row{};
      row.sender = sender.name;
      row.goal_x_limit = sender.goal_x_limit;
      row.setting = DescribeSetting(sender.knobs, setting);
      for (int round = 0; round < options_.rounds; ++round) {
        DeviceUpload up = UploadIntoDevice(sender, paths_, setting, full_);
        std::fprintf(stderr, "[round %d] %-11s %-12s %s\n", round + 1, sender.name.c_str(),
                     row.setting.c_str(), Outcome(up).c_str());
        // One failed run gives up the sender and its earlier rounds. The setting moves into the
        // note, and clearing it makes PrintTable show that note instead of figures.
        if (!up.ran) {
          row.note = row.setting + ": " + up.problem;
          row.setting.clear();
          return row;
        }
        ++row.runs;
        row.lost += up.lost;
        row.exact_runs += up.exact;
        seconds.push_back(up.seconds);
        wall.push_back(up.wall_s);
      }
      row.seconds = Median(seconds);
      row.wall_s = Median(wall);
      // The sum over all rounds decides: losses of 0, 2 and 0 still call for a safer setting. A
      // run that is inexact without drops does not, and shows in the exact column instead. If the
      // steps run out or nothing safer exists, the last row stands with its losses.
      if (row.lost == 0 || step == kSaferSteps || !SaferSetting(sender.knobs, &setting)) break;
    }
    std::string searched = DescribeSetting(sender.knobs, found.setting);
    // Differs only when the loop above moved to a safer setting.
    if (row.setting != searched) {
      row.note = searched + " was lossless in the search but lost on the full script";
    }
    return row;
  }

  // The order of the tests matters: a run flagged both too long and stopped is reported as slow,
  // not as having lost a character. Long problem texts are cut to fit the 160 bytes.
  static std::string Outcome(const DeviceUpload& up) {
    char text[160];
    if (!up.ran) {
      std::snprintf(text, sizeof text, "failed: %s", up.problem.c_str());
    } else if (up.too_long) {
      std::snprintf(text, sizeof text, "slower than the best so far, stopped at %.2f s",
                    up.seconds);
    } else if (up.stopped) {
      std::snprintf(text, sizeof text, "lost a character, stopped at %.2f s", up.seconds);
    } else {
      std::snprintf(text, sizeof text, "lost %llu, %s, %.2f s",
                    static_cast<unsigned long long>(up.lost), up.exact ? "exact" : "not exact",
                    up.seconds);
    }
    return text;
  }

  void PrintTable(const std::vector<Row>& rows) const {
    std::printf(
        "\nlost: characters the device dropped, over all rounds; exact: runs whose lines\n"
        "reached the device as the script has them; time: first character at the device\n"
        "to its last prompt (median); x_limit: time / the device's limit (%.2f s); wall:\n"
        "the sender's process, start to exit (median); goal: the most x_limit may be,\n"
        "with nothing lost.\n\n",
        limit_s_);
    std::printf("%-11s %-12s %5s %5s %7s %7s %7s  %s\n", "sender", "setting", "lost", "exact",
                "time_s", "x_limit", "wall_s", "goal");
    // The device's own row is the yardstick: its time is the limit itself, hence a ratio of 1.
    std::printf("%-11s %-12s %5s %5s %7.2f %7.2f %7s\n", "device", "its limit", "-", "-", limit_s_,
                1.0, "-");
    std::vector<std::string> notes;
    for (const Row& r : rows) {
      if (r.setting.empty()) {
        std::printf("%-11s %s\n", r.sender.c_str(), r.note.c_str());
        continue;
      }
      // The ratio that is set against the goal: 12 s against a limit of 10 s gives 1.20. A limit
      // of zero would make the division meaningless, so 0 is shown.
      const double x_limit = limit_s_ > 0 ? r.seconds / limit_s_ : 0.0;
      std::string exact = std::to_string(r.exact_runs) + "/" + std::to_string(r.runs);
      char goal[32] = "";
      if (r.goal_x_limit > 0) {
        // Speed alone does not meet a goal; each run must also be exact and free of losses. The
        // unrounded ratio is compared, so 1.204 misses a goal of 1.20 although it prints as 1.20.
        const bool met = r.lost == 0 && r.exact_runs == r.runs && x_limit <= r.goal_x_limit;
        std::snprintf(goal, sizeof goal, "<= %.2f %s", r.goal_x_limit, met ? "met" : "MISSED");
      }
      std::printf("%-11s %-12s %5llu %5s %7.2f %7.2f %7.2f  %s%s\n", r.sender.c_str(),
                  r.setting.c_str(), static_cast<unsigned long long>(r.lost), exact.c_str(),
                  r.seconds, x_limit, r.wall_s, goal, r.note.empty() ? "" : " *");
      // Held back until the table is complete, so long notes do not break up its columns.
      if (!r.note.empty()) notes.push_back(r.sender + ": " + r.note);
    }
    for (const std::string& n : notes) std::printf("* %s\n", n.c_str());
  }

  // A reference, so the options must outlive this object; main keeps them in a local variable.
  const SlowUploadOptions& options_;
  TempDir temp_;
  SenderPaths paths_;
  std::string script_;
  std::string search_script_;
  UploadPlan full_;
  UploadPlan search_;
  double limit_s_ = 0;
};

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  bench::SlowUploadOptions options;
  std::string error;
  // Exit status 2 marks a bad command line, while 1 comes from a setup failure in Run.
  if (!bench::ParseSlowUploadOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "bench_slow_upload: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(bench::SlowUploadUsage().c_str(), stdout);
    return 0;
  }
  return bench::SlowUploadBench(options).Run();
}
