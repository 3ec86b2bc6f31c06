// slow_upload_options.cpp - flags of bench_slow_upload, as --name=value or --name value.
//
// Numbers are parsed whole and range-checked; an unknown flag or a bad value is an error with
// a one-line message. --quick sets its defaults wherever it stands; other flags override them.
#include "slow_upload_options.h"

#include <charconv>
#include <sstream>
#include <string_view>

namespace bench {
namespace {

// Fills the options in two passes over the arguments: one lays down the --quick values, the other
// reads flags from left to right, so a repeated flag keeps its last value. In the second pass
// three lambdas share the current name, value and index: take finds the value, number converts and
// checks it through ParseNumber, and bad words the error. The first error ends parsing with
// earlier flags already stored, so the result is fit for use only after true.
template <typename T>
bool ParseNumber(std::string_view text, T* out) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: "12x" converts to 12 but stops before the x, while an empty or
  // overflowing text sets ec. The target is untouched on failure. A minus sign fails for unsigned
  // types, so --buffer -1 cannot wrap to a huge size.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  *out = value;
  return true;
}

}  // namespace

// The defaults here are plain text, so a change to the initialisers in SlowUploadOptions or to the
// --quick values must be repeated by hand.
std::string SlowUploadUsage() {
  return "usage: bench_slow_upload [OPTIONS]\n"
         "\n"
         "Types a script into a slow device on a raw pty (16-character input buffer that\n"
         "drops on overrun, 0.2 ms per character, 40 ms per line end, echo, prompt) with\n"
         "each sender at the fastest setting that loses nothing, found by search, and\n"
         "prints what it lost and how long it took beside the device's own limit.\n"
         "\n"
         "  --rounds N          runs of each sender's best setting (3)\n"
         "  --quick             one round, a 3 KiB script, searched on 1.5 KiB (2 min)\n"
         "  --script-bytes N    size of the script (10240)\n"
         "  --search-bytes N    size of the script the search probes with (2560)\n"
         "  --senders LIST      of mirravane, ascii-xfr, line-w1, line-echo, line-prompt,\n"
         "                      line-both (default: all)\n"
         "  --buffer N          the device's input buffer in characters (16)\n"
         "  --char-us N         its time per character in us (200)\n"
         "  --line-ms N         its time per line end in ms (40)\n"
         "  --mirravane PATH    (default: mirravane beside this program)\n"
         "  --ascii-xfr PATH    (default: ascii-xfr on PATH)\n"
         "  --timeout S         longest one run may take (300)\n"
         "  --keep-temp         keep the temporary folder (scripts, profile, logs)\n";
}

// Expects the defaults to be in the options already, as fields without a flag are left alone.
bool ParseSlowUploadOptions(int argc, char** argv, SlowUploadOptions* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--quick") {
      // A separate pass makes position irrelevant: "--rounds 5 --quick" still ends with 5 rounds,
      // on a 3072-byte script.
      o->rounds = 1;
      o->script_bytes = 3072;
      o->search_bytes = 1536;
    }
  }
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view name = arg;
    std::string_view value;
    bool has_value = false;
    // Splits at the first equals sign, so a path may contain more: --mirravane=/a=b gives the
    // value /a=b.
    if (std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      has_value = true;
    }
    // Advancing i consumes the next argument, so the loop does not go on to read the value as a
    // flag.
    auto take = [&]() {
      if (has_value) return true;
      if (i + 1 >= argc) {
        *error = std::string(name) + " needs a value";
        return false;
      }
      value = argv[++i];
      return true;
    };
    // Returns false so that callers can report and leave in one statement.
    auto bad = [&]() {
      *error = "bad value for " + std::string(name) + ": " + std::string(value);
      return false;
    };
    // The target's type picks the conversion, and both bounds are allowed values. Bounds for sizes
    // are written as std::size_t to avoid comparing signed with unsigned.
    auto number = [&](auto* target, auto low, auto high) {
      if (!take()) return false;
      if (!ParseNumber(value, target) || *target < low || *target > high) return bad();
      return true;
    };
    // Parsing goes on after this, so a bad flag later in the line is still an error.
    if (name == "-h" || name == "--help") {
      o->help = true;
    } else if (name == "--quick") {
      // applied above
    } else if (name == "--keep-temp") {
      o->keep_temp = true;
    } else if (name == "--rounds") {
      if (!number(&o->rounds, 1, 100)) return false;
    } else if (name == "--script-bytes") {
      if (!number(&o->script_bytes, std::size_t{1}, std::size_t{1} << 24)) return false;
    } else if (name == "--search-bytes") {
      if (!number(&o->search_bytes, std::size_t{1}, std::size_t{1} << 24)) return false;
    } else if (name == "--buffer") {
      if (!number(&o->device.buffer, std::size_t{1}, std::size_t{1} << 20)) return false;
    } else if (name == "--char-us") {
      int us = 0;
      if (!number(&us, 0, 1000000)) return false;
      o->device.char_ns = static_cast<std::int64_t>(us) * 1000;
    } else if (name == "--line-ms") {
      int ms = 0;
      if (!number(&ms, 0, 10000)) return false;
      // Widened before multiplying: the largest value, 10000 ms, is 10,000,000,000 ns and would
      // overflow a 32-bit int.
      o->device.line_ns = static_cast<std::int64_t>(ms) * 1000000;
    } else if (name == "--timeout") {
      int seconds = 0;
      if (!number(&seconds, 1, 86400)) return false;
      o->timeout_s = seconds;
    } else if (name == "--senders") {
      if (!take()) return false;
      // A second --senders replaces the first list instead of adding to it.
      o->senders.clear();
      std::string item;
      std::istringstream in{std::string(value)};
      while (std::getline(in, item, ',')) {
        // "a,,b" is refused for its empty middle item. Names are not compared with the known
        // senders here.
        if (item.empty()) return bad();
        o->senders.push_back(item);
      }
      // An empty value yields no items at all, and an empty list would mean all senders.
      if (o->senders.empty()) return bad();
    } else if (name == "--mirravane" || name == "--ascii-xfr") {
      if (!take()) return false;
      // Refused because an empty path stands for the default location.
      if (value.empty()) return bad();
      (name == "--mirravane" ? o->mirravane : o->ascii_xfr) = std::string(value);
    } else {
      *error = "unknown option " + std::string(arg) + " (see --help)";
      return false;
    }
  }
  return true;
}

}  // namespace bench
