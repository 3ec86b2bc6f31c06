// settings.cpp - the table of settings and the value checks behind it.
//
// The serial values go through the line's own parsers (line/line.h), so -b, --serial and the
// file's speed key refuse a speed in one voice. Values are stored already normalised: the
// escape key as "C-t", map names in lower case, a flow control as FlowControl.
#include "cli/settings.h"

#include "cli/commands.h"

#include "text/message_lines.h"
#include "text/status_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>

namespace mirravane {
namespace {

// Turns the text of an option or configuration key into a checked field of Options. A Find
// function picks a row of the settings table by long name, short letter or key, and ApplySetting
// runs that row's Apply function, which hands the text to a parser and stores the result. Failures
// come back as false with one message in the error string. Options collects the results across
// calls: plug-ins and dialog values pile up in order, while other settings replace what an earlier
// call stored.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A value as a message quotes it: escaped and cut, so any value keeps its message one line.
std::string Quote(std::string_view text) { return "'" + ShownText(text, 40) + "'"; }

// Returns false every time, so a parser can set its message and leave in one statement.
// ParseLineOption calls it for the message alone and ignores the result.
bool Fail(std::string* error, std::string message) {
  *error = std::move(message);
  return false;
}

// Case does not matter, so "ON" and "Yes" both switch on. *on is written only when a word matches,
// and the message quotes the text as it was typed.
bool ParseSwitch(std::string_view text, bool* on, std::string* error) {
  std::string word = Lower(text);
  for (std::string_view yes : {"on", "yes", "true", "1"}) {
    if (word == yes) {
      *on = true;
      return true;
    }
  }
  for (std::string_view no : {"off", "no", "false", "0"}) {
    if (word == no) {
      *on = false;
      return true;
    }
  }
  return Fail(error, Quote(text) + " is neither on nor off (use on or off, yes or no)");
}

// Both bounds are included. *out keeps its old value when the text is refused, so a default in
// Options survives a bad value.
bool ParseCount(std::string_view text, int low, int high, std::string_view unit, int* out,
                std::string* error) {
  // Wider than the result, so a number too big for an int still parses and is then refused by the
  // range test. Since low and high are ints, the cast below cannot lose anything.
  std::int64_t value = 0;
  // from_chars takes no leading blank or plus sign, and it stops at the first character that is no
  // digit. Comparing end with the end of the text is what refuses "10s", where it stops at the
  // "s". A number too large even for 64 bits comes back as an error in ec.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low ||
      value > high)
    return Fail(error, Quote(text) + " is not a number of " + std::string(unit) + " from " +
                           std::to_string(low) + " to " + std::to_string(high));
  *out = static_cast<int>(value);
  return true;
}

// Guards text fields whose default is "", such as log and share: an empty value stored there would
// look the same as an option never given.
bool NotEmpty(std::string_view text, std::string_view what, std::string* error) {
  if (!text.empty()) return true;
  return Fail(error, "the " + std::string(what) + " is empty");
}

// Flow control with the short forms serial users know from picocom and minicom.
bool ParseFlow(std::string_view text, FlowControl* flow, std::string* error) {
  // The short forms are rewritten before the line's parser sees them, so "H" becomes "h" and then
  // "rtscts". Long names pass through unchanged, in lower case.
  std::string word = Lower(text);
  if (word == "n") word = "none";
  if (word == "h" || word == "hard") word = "rtscts";
  if (word == "x" || word == "soft") word = "xonxoff";
  if (ParseFlowControl(word, flow, error)) return true;
  // Replaces whatever message ParseFlowControl left, so that the short forms are listed too.
  return Fail(error, "unknown flow control " + Quote(text) +
                         " (use none, rtscts or xonxoff; or n, h, x, hard, soft)");
}

// "C-t", "c-T", "^T", "Ctrl-T" -> "C-t".
bool ParseEscape(std::string_view text, std::string* key, std::string* error) {
  std::string word = Lower(text);
  // Stays 0 when none of the three forms fits. Each form checks the exact length, so "c-tt" leaves
  // it 0 and ends at the range test below.
  char letter = 0;
  if (word.size() == 3 && word.starts_with("c-")) letter = word[2];
  if (word.size() == 2 && word[0] == '^') letter = word[1];
  if (word.size() == 6 && word.starts_with("ctrl-")) letter = word[5];
  // Control keys that are keys of their own, which the remote side needs: one of them as the
  // command key would take it from every program on the line.
  struct Taken {
    char letter;
    const char* key;
  };
  // Tested before the range check, because '[' is no letter: "^[" is then refused with the reason
  // that it is Esc, not with the general message.
  static constexpr Taken kTaken[] = {
      {'h', "Backspace"}, {'i', "Tab"}, {'j', "Line Feed"}, {'m', "Enter"}, {'[', "Esc"}};
  for (const Taken& t : kTaken)
    if (letter == t.letter)
      return Fail(error, std::string("C-") + static_cast<char>(std::toupper(letter)) + " is " +
                             t.key + ", which the remote side needs; choose another key");
  // After this test the letter is in a..z, which ApplyEscape relies on when it computes the
  // control code.
  if (letter < 'a' || letter > 'z')
    return Fail(error, "bad command key " + Quote(ShortenMiddle(text, 10, false)) +
                           " (use C-a .. C-z, ^A or Ctrl-A)");
  *key = std::string("C-") + letter;
  return true;
}

// The terminal's character maps (picocom's names), and "none".
constexpr std::array<std::string_view, 9> kMapNames = {"crlf",  "crcrlf", "igncr", "lfcr", "lfcrlf",
                                                       "ignlf", "bsdel",  "delbs", "none"};

// A comma-separated list of map names. An empty list is {"none"}: no map, which the terminal
// tells from no list at all (its default, for the local echo).
bool ParseMaps(std::string_view text, std::vector<std::string>* maps, std::string* error) {
  // Collected aside, so an unknown name anywhere in the list leaves *maps as it was.
  std::vector<std::string> out;
  std::size_t at = 0;
  // The test is <= so that an empty text, or the empty item after a last comma, still gets its
  // pass. The final item ends at text.size(), which puts at one past it and stops the loop.
  while (at <= text.size()) {
    std::size_t end = std::min(text.find(',', at), text.size());
    std::string_view item = text.substr(at, end - at);
    at = end + 1;
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    // Empty items are skipped, not refused: "crlf,,DELBS," gives crlf and delbs.
    if (item.empty()) continue;
    std::string name = Lower(item);
    if (std::find(kMapNames.begin(), kMapNames.end(), name) == kMapNames.end())
      return Fail(error, "unknown map " + Quote(item) +
                             " (use crlf, crcrlf, igncr, lfcr, lfcrlf, ignlf, bsdel, delbs or "
                             "none, separated by commas)");
    out.push_back(name);
  }
  if (out.empty()) out.emplace_back("none");
  *maps = std::move(out);
  return true;
}

// The text and its parsed form are stored together and only after the parse succeeds, so line and
// line_choice do not drift apart.
bool ApplyLine(std::string_view v, Options* o, std::string* e) {
  std::optional<LineChoice> choice = ParseLineOption(v, e);
  if (!choice) return false;
  o->line = v;
  o->line_choice = std::move(*choice);
  return true;
}
// The compact form, with the short flow-control names -f takes (n, h, x, hard, soft).
bool ApplySerial(std::string_view v, Options* o, std::string* e) {
  // The words are joined again with one blank after each, whatever separated them: "115200,h"
  // becomes "115200 rtscts ". Two separators in a row give an empty word, which adds just another
  // blank.
  std::string text;
  std::size_t at = 0;
  while (at <= v.size()) {
    std::size_t end = std::min(v.find_first_of(" ,\t", at), v.size());
    std::string_view word = v.substr(at, end - at);
    // Used only for comparing. word is a view, so it is pointed at a literal below and not at this
    // string, which ends with the pass; other words keep the case they were typed in.
    std::string lower = Lower(word);
    if (lower == "n") word = "none";
    if (lower == "h" || lower == "hard") word = "rtscts";
    if (lower == "x" || lower == "soft") word = "xonxoff";
    text += std::string(word) + " ";
    at = end + 1;
  }
  return ParseSerialSettings(text, &o->line_settings, e);
}
// Writes one field of line_settings, so the framing and flow set by earlier calls stay. The same
// holds for the other single-field settings below.
bool ApplyBaud(std::string_view v, Options* o, std::string* e) {
  return ParseBaud(v, &o->line_settings.baud, e);
}
bool ApplyDataBits(std::string_view v, Options* o, std::string* e) {
  return ParseDataBits(v, &o->line_settings.data_bits, e);
}
bool ApplyParity(std::string_view v, Options* o, std::string* e) {
  return ParseParity(v, &o->line_settings.parity, e);
}
bool ApplyStopBits(std::string_view v, Options* o, std::string* e) {
  return ParseStopBits(v, &o->line_settings.stop_bits, e);
}
bool ApplyFraming(std::string_view v, Options* o, std::string* e) {
  return ParseFraming(v, &o->line_settings, e);
}
bool ApplyFlow(std::string_view v, Options* o, std::string* e) {
  return ParseFlow(v, &o->line_settings.flow, e);
}
// Parsed into a local first, because dtr has three states: a refused value must leave it unset,
// which differs from off. ApplyRts does the same.
bool ApplyDtr(std::string_view v, Options* o, std::string* e) {
  bool on = false;
  if (!ParseSwitch(v, &on, e)) return false;
  o->dtr = on;
  return true;
}
bool ApplyRts(std::string_view v, Options* o, std::string* e) {
  bool on = false;
  if (!ParseSwitch(v, &on, e)) return false;
  o->rts = on;
  return true;
}
bool ApplyReconnect(std::string_view v, Options* o, std::string* e) {
  return ParseSwitch(v, &o->reconnect, e);
}
// The upper bound is one day, and 0 is accepted.
bool ApplyWait(std::string_view v, Options* o, std::string* e) {
  return ParseCount(v, 0, 86400, "seconds", &o->wait_seconds, e);
}
// The upper bound is 3600000 ms, one hour; 0 is accepted here too.
bool ApplyExecWait(std::string_view v, Options* o, std::string* e) {
  return ParseCount(v, 0, 3600000, "milliseconds", &o->exec_wait_ms, e);
}
// Appends where most settings replace, so the order of calls is the order of the list.
bool ApplyPip(std::string_view v, Options* o, std::string* e) {
  if (!NotEmpty(v, "plug-in", e)) return false;
  o->pip.emplace_back(v);
  return true;
}
bool ApplySet(std::string_view v, Options* o, std::string* e) {
  // The first '=' divides label from value, so "A=b=c" is accepted with "b=c" as its value. "=5"
  // is refused for want of a label, while "Delay=" passes with an empty value.
  std::size_t eq = v.find('=');
  if (eq == std::string_view::npos || eq == 0)
    return Fail(e, Quote(v) + " is not LABEL=VALUE (for example \"Delay=5\")");
  // Typed into a field, a control character is a key of its own: a newline would press the
  // dialog's OK before the rest of the value, and a tab move to another field.
  for (char c : v)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return Fail(e, Quote(v) + " holds a control character, which no field takes as text");
  // Stored whole, label and value still joined by '='.
  o->set.emplace_back(v);
  return true;
}
bool ApplyScrollback(std::string_view v, Options* o, std::string* e) {
  return ParseCount(v, 0, 1000000, "lines", &o->scrollback, e);
}
bool ApplyLog(std::string_view v, Options* o, std::string* e) {
  if (!NotEmpty(v, "log file name", e)) return false;
  o->log = v;
  return true;
}
bool ApplyLogTimestamps(std::string_view v, Options* o, std::string* e) {
  return ParseSwitch(v, &o->log_timestamps, e);
}
// A later list replaces an earlier one entirely; the names of the two are not merged. The same
// goes for the output and echo maps.
bool ApplyImap(std::string_view v, Options* o, std::string* e) {
  return ParseMaps(v, &o->maps.input, e);
}
bool ApplyOmap(std::string_view v, Options* o, std::string* e) {
  return ParseMaps(v, &o->maps.output, e);
}
bool ApplyEmap(std::string_view v, Options* o, std::string* e) {
  return ParseMaps(v, &o->maps.echo, e);
}
bool ApplyEcho(std::string_view v, Options* o, std::string* e) {
  return ParseSwitch(v, &o->local_echo, e);
}
bool ApplyQuiet(std::string_view v, Options* o, std::string* e) {
  return ParseSwitch(v, &o->quiet, e);
}
bool ApplyUploadDir(std::string_view v, Options* o, std::string* e) {
  if (!NotEmpty(v, "upload folder", e)) return false;
  o->upload_dir = v;
  return true;
}
bool ApplyShare(std::string_view v, Options* o, std::string* e) {
  if (!NotEmpty(v, "share socket", e)) return false;
  o->share = v;
  return true;
}
bool ApplyAuto(std::string_view v, Options* o, std::string* e) {
  return ParseSwitch(v, &o->auto_transfer, e);
}
bool ApplyDownloadDir(std::string_view v, Options* o, std::string* e) {
  if (!NotEmpty(v, "download folder", e)) return false;
  o->download_dir = v;
  return true;
}
// The word is stored in lower case, so code that reads the field has three exact spellings to
// compare with.
bool ApplyExisting(std::string_view v, Options* o, std::string* e) {
  std::string word = Lower(v);
  if (word != "new" && word != "overwrite" && word != "skip")
    return Fail(
        e, "unknown choice " + Quote(v) + " for an existing file (use new, overwrite or skip)");
  o->existing = word;
  return true;
}
bool ApplyKeepPartial(std::string_view v, Options* o, std::string* e) {
  return ParseSwitch(v, &o->keep_partial, e);
}
bool ApplyEscape(std::string_view v, Options* o, std::string* e) {
  // On success escape is "C-" and a letter from a to z, so index 2 exists and the code computed
  // from it lies in 1..26. On failure both fields keep their old values and still agree.
  if (!ParseEscape(v, &o->escape, e)) return false;
  o->escape_key = o->escape[2] - 'a' + 1;  // "C-t" -> 20, the control code the key sends
  return true;
}
bool ApplyScript(std::string_view v, Options* o, std::string* e) {
  if (!NotEmpty(v, "script file name", e)) return false;
  o->script = v;
  return true;
}
bool ApplyBinary(std::string_view v, Options* o, std::string* e) {
  return ParseSwitch(v, &o->binary, e);
}

bool ApplyTimestamps(std::string_view v, Options* o, std::string* e) {
  std::string word = Lower(v);
  for (std::string_view mode : {"off", "wall", "start", "delta"}) {
    if (word == mode) {
      // Stored in lower case, the same spelling as the default "off" in Options.
      o->timestamps = word;
      return true;
    }
  }
  return Fail(e, "unknown timestamps " + Quote(v) + " (use off, wall, start or delta)");
}
// The escapes the simulated device's prompt takes: \r \n \t \e \\ \, \xHH.
bool ApplyInitString(std::string_view v, Options* o, std::string* e) {
  // Decoded into a local, so a bad escape or an overlong text leaves the earlier init string in
  // place.
  std::string out, why;
  if (!DecodeTextEscapes(v, &out, &why)) return Fail(e, Quote(v) + ": " + why);
  // It goes whole into the terminal's queue for the line, which holds 32 KiB.
  constexpr std::size_t kLongestInit = 4096;
  // Counts bytes after decoding: "\x41" is typed as four characters and counts as one. Exactly
  // 4096 bytes still pass, an eighth of the queue.
  if (out.size() > kLongestInit)
    return Fail(e, "the init string is longer than " + std::to_string(kLongestInit) + " bytes");
  o->init_string = std::move(out);
  return true;
}
bool ApplyExit(std::string_view v, Options* o, std::string* e) {
  return ParseSwitch(v, &o->exit_after_init, e);
}
// The upper bound is 86400000 ms, one day. The 0 it accepts is also the default, so it can switch
// off a time given earlier.
bool ApplyExitAfter(std::string_view v, Options* o, std::string* e) {
  return ParseCount(v, 0, 86400000, "milliseconds", &o->exit_after_ms, e);
}
bool ApplyClearOnQuit(std::string_view v, Options* o, std::string* e) {
  return ParseSwitch(v, &o->clear_on_quit, e);
}

using S = SettingScope;
// An empty name, or 0 for the short letter, means the setting cannot be reached that way: "set"
// has no key, so the file cannot hold it, and "framing" has no long option. "no-reconnect" and
// "no-auto" pair with the positive keys "reconnect" and "auto", hence "off" in their switch
// column. The path column makes ApplySection expand a leading "~/" in the file's value, and the
// scope column lets it refuse serial settings beside a device that is not serial.
constexpr Setting kSettings[] = {
    // long         short key           metavar       switch scope    path  apply
    {"line", 0, "device", "LINE", "", S::kAny, true, ApplyLine},
    {"serial", 0, "", "SETTINGS", "", S::kSerialSettings, false, ApplySerial},
    {"baud", 'b', "speed", "SPEED", "", S::kSerialSettings, false, ApplyBaud},
    {"databits", 'd', "databits", "BITS", "", S::kSerialSettings, false, ApplyDataBits},
    {"parity", 'p', "parity", "PARITY", "", S::kSerialSettings, false, ApplyParity},
    {"stopbits", 's', "stopbits", "BITS", "", S::kSerialSettings, false, ApplyStopBits},
    {"", 0, "framing", "FRAMING", "", S::kSerialSettings, false, ApplyFraming},
    {"flow", 'f', "flow", "FLOW", "", S::kSerialSettings, false, ApplyFlow},
    {"dtr", 0, "dtr", "on|off", "", S::kSerialModem, false, ApplyDtr},
    {"rts", 0, "rts", "on|off", "", S::kSerialModem, false, ApplyRts},
    {"no-reconnect", 0, "reconnect", "", "off", S::kAny, false, ApplyReconnect},
    {"wait", 0, "wait", "SECONDS", "", S::kAny, false, ApplyWait},
    {"exec-wait", 0, "", "MS", "", S::kAny, false, ApplyExecWait},
    {"pip", 0, "plugin", "PATH|NAME", "", S::kAny, true, ApplyPip},
    {"set", 0, "", "LABEL=VALUE", "", S::kAny, false, ApplySet},
    {"scrollback", 0, "scrollback", "N", "", S::kAny, false, ApplyScrollback},
    {"log", 0, "log", "FILE", "", S::kAny, true, ApplyLog},
    {"log-timestamps", 0, "log-timestamps", "", "on", S::kAny, false, ApplyLogTimestamps},
    {"imap", 0, "imap", "LIST", "", S::kAny, false, ApplyImap},
    {"omap", 0, "omap", "LIST", "", S::kAny, false, ApplyOmap},
    {"emap", 0, "emap", "LIST", "", S::kAny, false, ApplyEmap},
    {"echo", 0, "echo", "", "on", S::kAny, false, ApplyEcho},
    {"quiet", 0, "", "", "on", S::kAny, false, ApplyQuiet},
    {"upload-dir", 0, "upload-dir", "DIR", "", S::kAny, true, ApplyUploadDir},
    {"download-dir", 0, "download-dir", "DIR", "", S::kAny, true, ApplyDownloadDir},
    {"no-auto", 0, "auto", "", "off", S::kAny, false, ApplyAuto},
    {"share", 0, "share", "SOCKET", "", S::kAny, false, ApplyShare},
    {"existing", 0, "existing", "MODE", "", S::kAny, false, ApplyExisting},
    {"keep-partial", 0, "keep-partial", "", "on", S::kAny, false, ApplyKeepPartial},
    {"escape", 'e', "escape", "KEY", "", S::kAny, false, ApplyEscape},
    {"script", 0, "", "FILE", "", S::kAny, false, ApplyScript},
    {"binary", 0, "", "", "on", S::kAny, false, ApplyBinary},
    {"timestamps", 0, "timestamps", "MODE", "", S::kAny, false, ApplyTimestamps},
    {"initstring", 0, "initstring", "TEXT", "", S::kAny, false, ApplyInitString},
    {"exit", 0, "", "", "on", S::kAny, false, ApplyExit},
    {"exit-after", 0, "", "MS", "", S::kAny, false, ApplyExitAfter},
    {"clear-on-quit", 0, "clear-on-quit", "", "on", S::kAny, false, ApplyClearOnQuit},
};

// Levenshtein distance, for suggesting what a mistyped name meant.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // One row of the usual table is enough. After pass i, row[j] is the distance between the first i
  // characters of a and the first j of b; before the first pass that is j insertions.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Keeps the previous row's value for j - 1, which the next assignment overwrites.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      // The cheapest of dropping a character of a, adding one of b, or replacing one, which is
      // free when they match. Swapped letters cost two: "buad" against "baud" gives 2.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::span<const Setting> AllSettings() { return kSettings; }

// Rows without a long name are passed over, since an empty name would otherwise match "framing".
// The first match wins, so a long name must not be used by two rows.
const Setting* FindLongOption(std::string_view name) {
  for (const Setting& s : kSettings)
    if (!s.long_name.empty() && s.long_name == name) return &s;
  return nullptr;
}

// A short_name of 0 marks a row without a letter, so a NUL character finds nothing.
const Setting* FindShortOption(char name) {
  for (const Setting& s : kSettings)
    if (s.short_name != 0 && s.short_name == name) return &s;
  return nullptr;
}

// The comparison is exact. Keys from the file arrive already normalised by NormalKey, so
// "Log_Timestamps" is looked up as "log-timestamps"; a new row's key must therefore be in lower
// case with '-'.
const Setting* FindConfigKey(std::string_view key) {
  for (const Setting& s : kSettings)
    if (!s.key.empty() && s.key == key) return &s;
  return nullptr;
}

bool ApplySetting(const Setting& setting, std::string_view value, Options* options,
                  std::string* error) {
  if (!setting.apply(value, options, error)) return false;
  // Set only once the value is accepted. DTR and RTS have a scope of their own and do not count
  // here, as their optionals already tell unset from given.
  if (setting.scope == SettingScope::kSerialSettings) options->line_settings_given = true;
  return true;
}

std::span<const std::string_view> CommandWords() {
  // Built once, on the first call, and kept for the rest of the run, so the returned span stays
  // valid. The terminal is left out because it has no word.
  static const std::vector<std::string_view> words = [] {
    std::vector<std::string_view> w;
    for (const CommandSpec& c : Commands())
      if (!c.name.empty()) w.push_back(c.name);
    return w;
  }();
  return words;
}

// An empty word is no command. ParseConfigText uses this to refuse a section called, for example,
// [send].
bool IsCommand(std::string_view word) { return FindCommand(word) != nullptr; }

std::optional<LineChoice> ParseLineOption(std::string_view line, std::string* error) {
  LineWordFault fault = LineWordFault::kNone;
  // Parsed with default settings, because speed and framing collect separately in Options and may
  // be applied before or after the line.
  std::optional<LineChoice> choice = ParseLineChoice(line, LineSettings{}, error, &fault);
  // For these two faults the parser's message is replaced by one that quotes the line shortened or
  // names the form to use. Other faults keep the parser's own message, and the result is returned
  // unchanged either way.
  if (fault == LineWordFault::kUnknown)
    Fail(error, "unknown line " + Quote(ShortenMiddle(line, 12, false)) +
                    " (/dev/..., pty, sim, tcp:, exec:)");
  if (fault == LineWordFault::kNoCommand)
    Fail(error, "the line " + Quote(line) + " needs a command (exec:COMMAND)");
  return choice;
}

// A line that does not parse gives false, just like one that parses but has no serial port, and
// its message is dropped. Callers that need the reason use ParseLineOption.
bool IsSerialDevice(std::string_view line) {
  std::string ignored;
  std::optional<LineChoice> choice = ParseLineChoice(line, LineSettings{}, &ignored);
  return choice && HasSerialPort(*choice);
}

std::string_view ClosestName(std::string_view word, std::span<const std::string_view> candidates) {
  std::string_view best;
  std::size_t best_distance = 3;  // two edits at most, and fewer than the word is long
  for (std::string_view candidate : candidates) {
    // The comparison with best_distance is strict, so of two equally near names the earlier one is
    // kept. The second test stops a short word from matching by being replaced whole: "x" is one
    // edit from "b", but 1 is not less than its length. "sped" is one edit from "speed" and finds
    // it.
    std::size_t d = EditDistance(word, candidate);
    if (d < best_distance && d < word.size()) {
      best = candidate;
      best_distance = d;
    }
  }
  // Empty when nothing is near enough, and the caller then words its message without a suggestion.
  return best;
}

}  // namespace mirravane
