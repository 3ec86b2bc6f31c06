// pacing_options.cpp - flags of bench_pacing, as --name=value or --name value.
//
// Numbers are parsed whole (from_chars, nothing left over) and range-checked; an unknown flag
// or a bad value is an error with a one-line message, never ignored.
#include "pacing_options.h"

#include <charconv>
#include <sstream>
#include <string_view>
#include <utility>

namespace bench {
namespace {

// Turns the command line into a PacingOptions in two passes over argv: the first applies the
// --quick presets, the second handles the arguments from left to right. Each argument is split
// into a name and an optional value, and the value goes through ParseNumber or ParseList, or is
// taken as a path. Results go straight into the caller's struct, so a repeated option replaces the
// earlier one, and a failed parse can leave some fields already changed. Callers must therefore
// use the options only after a true result.
template <typename T>
bool ParseNumber(std::string_view text, T* out) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Comparing end with the end of the text rejects trailing characters: "12x" parses as 12 but
  // stops at the x. Empty text and values too large for T come back as an error in ec.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  *out = value;
  return true;
}

// Splits at commas and fails on an empty item, so "1,,2" is refused. A single trailing comma
// yields no further item, so "1,2," gives two.
bool ParseList(std::string_view text, std::vector<std::string>* out) {
  out->clear();
  std::string item;
  std::istringstream in{std::string(text)};
  while (std::getline(in, item, ',')) {
    if (item.empty()) return false;
    out->push_back(item);
  }
  // Empty text never enters the loop, so this check is what rejects it.
  return !out->empty();
}

}  // namespace

// The defaults in this text are typed by hand and must be changed together with the initializers
// in PacingOptions.
std::string PacingUsage() {
  return "usage: bench_pacing [OPTIONS]\n"
         "\n"
         "Uploads text files through a raw pty with mirravane send, ascii-xfr and a plain\n"
         "C loop, and prints start-up, pacing, throughput and peak-memory figures, with\n"
         "mirravane's score against the best peer beside its goals.\n"
         "\n"
         "  --sections LIST        startup,pacing,throughput,memory (default: all;\n"
         "                         pacing includes startup)\n"
         "  --tools LIST           mirravane,ascii-xfr,plain (default: all three)\n"
         "  --rounds N             interleaved rounds per delay (3)\n"
         "  --delays LIST          delays in ms for the pacing runs (1,2,5,20)\n"
         "  --bytes N              file size of the pacing runs (400)\n"
         "  --slow-bytes N         file size at delays of --slow-from ms or more (200)\n"
         "  --slow-from MS         (10)\n"
         "  --echo 0|1             mirravane's echo switch in the pacing runs (1)\n"
         "  --throughput-bytes N   file size at delay 0 (1048576)\n"
         "  --large-bytes N        the large file of the memory section (104857600)\n"
         "  --skip-large           leave out the large file\n"
         "  --mirravane PATH       (default: mirravane beside this program)\n"
         "  --ascii-xfr PATH       (default: ascii-xfr on PATH)\n"
         "  --plain PATH           (default: bench_plain_sender beside this program)\n"
         "  --timeout S            longest a run at delay 0 may take (600); a paced run\n"
         "                         stops at three times its nominal length\n"
         "  --keep-temp            keep the temporary folder (files, profile, logs)\n"
         "  --quick                one round, delays 1 and 20, 256 KiB at delay 0, no\n"
         "                         large file (16 s); other options still apply\n";
}

bool ParsePacingOptions(int argc, char** argv, PacingOptions* o, std::string* error) {
  // --quick sets defaults wherever it stands, so every other option given overrides it.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--quick") {
      o->rounds = 1;
      o->delays = {1, 20};
      o->throughput_bytes = 256 * 1024;
      o->skip_large = true;
    }
  }
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view name = arg;
    std::string_view value;
    bool has_value = false;
    // Only the first equals sign splits, so --plain=/a=b gives the value /a=b. The views point
    // into argv, and nothing is copied here.
    if (std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      has_value = true;
    }
    // Captures i by reference: for "--rounds 5" it advances i onto the 5, so the outer loop does
    // not read that as an option. Call it at most once per option, and before value is used.
    auto take = [&]() {
      // An empty value after the equals sign still counts as given; the check of each option then
      // decides on it.
      if (has_value) return true;
      if (i + 1 >= argc) {
        *error = std::string(name) + " needs a value";
        return false;
      }
      value = argv[++i];
      return true;
    };
    // Returns false so that a failed check can report and leave in one statement.
    auto bad = [&]() {
      *error = "bad value for " + std::string(name) + ": " + std::string(value);
      return false;
    };
    if (name == "-h" || name == "--help") {
      o->help = true;
    } else if (name == "--quick") {
      // applied above
    } else if (name == "--skip-large") {
      o->skip_large = true;
    } else if (name == "--keep-temp") {
      o->keep_temp = true;
    } else if (name == "--sections" || name == "--tools" || name == "--delays") {
      std::vector<std::string> items;
      if (!take()) return false;
      if (!ParseList(value, &items)) return bad();
      if (name == "--delays") {
        // The list replaces the defaults instead of extending them; order and duplicates are kept.
        o->delays.clear();
        for (const std::string& item : items) {
          int d = 0;
          if (!ParseNumber(item, &d) || d < 1 || d > 999) return bad();
          o->delays.push_back(d);
        }
        // Delays are finished here; the code below handles only the name lists.
        continue;
      }
      // startup alone runs the start-up figures only; pacing includes them.
      const bool sections = name == "--sections";
      std::vector<std::pair<const char*, bool*>> known;
      if (sections)
        known = {{"startup", &o->startup},
                 {"pacing", &o->pacing},
                 {"throughput", &o->throughput},
                 {"memory", &o->memory}};
      else
        known = {{"mirravane", &o->use_mirravane},
                 {"ascii-xfr", &o->use_ascii_xfr},
                 {"plain", &o->use_plain}};
      // Clearing every flag first makes the list an exact selection: "--sections memory" switches
      // the other three off, although they default to on.
      for (auto& [item_name, flag] : known) *flag = false;
      for (const std::string& item : items) {
        bool found = false;
        for (auto& [item_name, flag] : known) {
          if (item == item_name) *flag = found = true;
        }
        // The message quotes the whole list, not just the unknown item.
        if (!found) return bad();
      }
    } else if (name == "--rounds") {
      if (!take()) return false;
      if (!ParseNumber(value, &o->rounds) || o->rounds < 1) return bad();
    } else if (name == "--bytes" || name == "--slow-bytes" || name == "--throughput-bytes" ||
               name == "--large-bytes") {
      // The last branch needs no test because the enclosing condition admits only these four
      // names.
      std::uint64_t* target = name == "--bytes"              ? &o->bytes
                              : name == "--slow-bytes"       ? &o->slow_bytes
                              : name == "--throughput-bytes" ? &o->throughput_bytes
                                                             : &o->large_bytes;
      if (!take()) return false;
      if (!ParseNumber(value, target) || *target < 2) return bad();
    } else if (name == "--slow-from") {
      if (!take()) return false;
      if (!ParseNumber(value, &o->slow_from) || o->slow_from < 1) return bad();
    } else if (name == "--echo") {
      if (!take()) return false;
      // echo is unsigned, so "-1" already fails to parse and only the upper bound needs checking.
      if (!ParseNumber(value, &o->echo) || o->echo > 1) return bad();
    } else if (name == "--timeout") {
      if (!take()) return false;
      // Read as an int because timeout_s is a double: only whole seconds are accepted, and "1.5"
      // is refused.
      int seconds = 0;
      if (!ParseNumber(value, &seconds) || seconds < 1) return bad();
      o->timeout_s = seconds;
    } else if (name == "--mirravane" || name == "--ascii-xfr" || name == "--plain") {
      if (!take()) return false;
      // An empty path in PacingOptions stands for the default location, so it cannot also be a
      // given value.
      if (value.empty()) return bad();
      std::string* target = name == "--mirravane"   ? &o->mirravane
                            : name == "--ascii-xfr" ? &o->ascii_xfr
                                                    : &o->plain;
      *target = std::string(value);
    } else {
      *error = "unknown option " + std::string(arg) + " (see --help)";
      return false;
    }
  }
  return true;
}

}  // namespace bench
