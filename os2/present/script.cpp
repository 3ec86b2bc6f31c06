// script.cpp - the headless script parser: lines to steps, nothing else.
//
// Each command has an argument pattern (I a control: an id or a quoted label, N a number, S a
// quoted text, K a key name, ? an optional number); a line is split into tokens, checked against
// the pattern and the value ranges, and turned into one Step. The first bad line ends parsing with
// its number and a one-line reason; no step of a bad script is returned.
#include "script.h"

#include <charconv>
#include <cstdio>
#include <optional>

#include "labels.h"

namespace os2::headless::script {
namespace {

// The quoted flag later tells a label from an id: "5" in quotes names the control labelled 5, a
// bare 5 is control id 5.
struct Token {
  bool quoted = false;
  std::string text;
};

// The pattern has one letter per argument, so its length is the largest argument count and
// Arguments can index it by argument position.
struct Command {
  std::string_view name;
  Op op;
  std::string_view pattern;
};

// Parse looks rows up by name and Format by op, and both keep the last match, so neither a name
// nor an op may appear twice. A new Op needs a row here and a case in Format.
constexpr Command kCommands[] = {
    {"expect-window", Op::kExpectWindow, "S"},
    {"expect-no-window", Op::kExpectNoWindow, "S"},
    {"expect-text", Op::kExpectText, "IS"},
    {"expect-check", Op::kExpectCheck, "IN"},
    {"expect-focus", Op::kExpectFocus, "I"},
    {"expect-visible", Op::kExpectVisible, "IN"},
    {"expect-see", Op::kExpectSee, "S"},
    {"press", Op::kPress, "I"},
    {"press-text", Op::kPressText, "S"},
    {"toggle", Op::kToggle, "I"},
    {"type", Op::kType, "IS"},
    {"clear", Op::kClear, "I"},
    {"set", Op::kSet, "IS"},
    {"press-default", Op::kPressDefault, ""},
    {"key", Op::kKey, "K"},
    {"click", Op::kClick, "NN"},
    {"idle", Op::kIdle, "?"},
    {"resize", Op::kResize, "NN"},
};

struct KeyName {
  std::string_view name;
  USHORT vk;
};

// Format takes the first row with a given vk, so of two names for one key it would write only the
// earlier.
constexpr KeyName kKeys[] = {
    {"esc", VK_ESC},       {"tab", VK_TAB},       {"backtab", VK_BACKTAB},
    {"enter", VK_NEWLINE}, {"space", VK_SPACE},   {"backspace", VK_BACKSPACE},
    {"delete", VK_DELETE}, {"left", VK_LEFT},     {"right", VK_RIGHT},
    {"up", VK_UP},         {"down", VK_DOWN},     {"home", VK_HOME},
    {"end", VK_END},       {"pageup", VK_PAGEUP}, {"pagedown", VK_PAGEDOWN},
    {"insert", VK_INSERT},
};

struct Modifier {
  std::string_view prefix;
  ULONG flag;
};

// Each prefix includes its dash, so KeyOf can strip it and Format can append it as it stands.
constexpr Modifier kModifiers[] = {{"shift-", KC_SHIFT}, {"ctrl-", KC_CTRL}, {"alt-", KC_ALT}};

// Splits one line; an error text when a quote is not closed or an escape is unknown.
std::optional<std::string> Tokenize(std::string_view line, std::vector<Token>* out) {
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    // A # starts a comment only where a token would begin. Inside a bare word it is an ordinary
    // character, so 5#6 stays one token.
    if (c == '#') break;
    Token t;
    if (c == '"') {
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d != '\\') {
          t.text.push_back(d);
          continue;
        }
        // The backslash may have been the last character, so the bound is tested again before the
        // next read.
        if (i >= line.size()) return "a backslash ends the line";
        char e = line[i++];
        switch (e) {
          case '"':
          case '\\':
            t.text.push_back(e);
            break;
          case 'n':
            t.text.push_back('\n');
            break;
          case 't':
            t.text.push_back('\t');
            break;
          default:
            return std::string("unknown escape \\") + e;
        }
      }
      if (!closed) return "a quoted text is not closed";
      // A closing quote needs a blank or the line's end after it: "OK"5 is an error, not two
      // tokens, and even a # comment must be set off by a blank.
      if (i < line.size() && line[i] != ' ' && line[i] != '\t')
        return "a quoted text runs into other characters";
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') t.text.push_back(line[i++]);
    }
    out->push_back(std::move(t));
  }
  return std::nullopt;
}

// Takes bare tokens only, and the digits must reach the token's end: 12x, a lone 0x and a value
// too large for long long all give nullopt, while -0x10 gives -16.
std::optional<long long> Number(const Token& t) {
  if (t.quoted || t.text.empty()) return std::nullopt;
  std::string_view s = t.text;
  bool negative = false;
  if (s.front() == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  int base = 10;
  // from_chars does not accept a 0x prefix even in base 16, so it is cut off here.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  long long value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return negative ? -value : value;
}

// Strips prefixes in any order until a whole pass finds none: ctrl-shift-tab loses ctrl- in the
// first pass and shift- in the second, leaving tab. A repeated prefix just sets its flag again.
std::optional<std::pair<USHORT, ULONG>> KeyOf(std::string_view name) {
  ULONG modifiers = 0;
  for (bool again = true; again;) {
    again = false;
    // The size test leaves at least one character of the name, so a lone shift- is not stripped
    // and then fails the key lookup.
    for (const Modifier& m : kModifiers)
      if (name.size() > m.prefix.size() && name.substr(0, m.prefix.size()) == m.prefix) {
        modifiers |= m.flag;
        name.remove_prefix(m.prefix.size());
        again = true;
      }
  }
  for (const KeyName& k : kKeys)
    if (k.name == name) return std::pair{k.vk, modifiers};
  return std::nullopt;
}

// Fills step from the tokens after the command name; an error text when they do not fit.
std::optional<std::string> Arguments(const Command& cmd, const std::vector<Token>& args,
                                     Step* step) {
  // A ? is not counted as needed, so idle takes zero or one argument and NN exactly two. Once the
  // count has passed, pattern[i] is in range for each argument.
  std::size_t needed = 0;
  for (char p : cmd.pattern) needed += p == '?' ? 0 : 1;
  if (args.size() < needed || args.size() > cmd.pattern.size())
    return std::string(cmd.name) + " takes " +
           (cmd.pattern == "?"    ? std::string("at most one number")
            : cmd.pattern.empty() ? std::string("no arguments")
                                  : std::to_string(cmd.pattern.size()) + " argument(s)");
  // Counts only N and ? arguments: click 10 20 fills a and b, while expect-check 7 1 puts 7 in id
  // and 1 in a.
  int numbers = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const Token& t = args[i];
    switch (cmd.pattern[i]) {
      case 'S':
        if (!t.quoted) return "expected a quoted text, found " + t.text;
        step->text = t.text;
        break;
      case 'I': {
        if (t.quoted) {
          // Emptiness is judged on what ShownLabel returns, but the step keeps the label as it was
          // written.
          if (ShownLabel(t.text).empty()) return "a label cannot be empty";
          step->label = t.text;
          break;
        }
        auto n = Number(t);
        if (!n || *n < 0 || *n > 0xFFFF)
          return "expected a control id (0 to 65535) or a quoted label";
        step->id = static_cast<ULONG>(*n);
        break;
      }
      case 'K': {
        auto key = t.quoted ? std::nullopt : KeyOf(t.text);
        if (!key) return "unknown key " + t.text;
        step->vk = key->first;
        step->modifiers = key->second;
        break;
      }
      case 'N':
      case '?': {
        auto n = Number(t);
        if (!n || *n < -0x7FFFFFFFLL || *n > 0x7FFFFFFFLL) return "expected a number";
        (numbers++ == 0 ? step->a : step->b) = static_cast<LONG>(*n);
        break;
      }
    }
  }
  // Limits that belong to one command rather than to a pattern letter are checked here, once the
  // step is filled.
  switch (cmd.op) {
    case Op::kExpectCheck:
      if (step->a < 0 || step->a > 2) return "a check state is 0, 1 or 2";
      break;
    case Op::kExpectVisible:
      if (step->a != 0 && step->a != 1) return "visibility is 0 or 1";
      break;
    case Op::kIdle:
      // The default is set before the range test, so idle alone means one pass while idle 0 is
      // refused.
      if (args.empty()) step->a = 1;
      if (step->a < 1 || step->a > 1000000) return "idle counts 1 to 1000000 passes";
      break;
    case Op::kResize:
      if (step->a < 1 || step->b < 1 || step->a > 0x7FFF || step->b > 0x7FFF)
        return "a screen size is 1 to 32767 pels each way";
      break;
    default:
      break;
  }
  return std::nullopt;
}

// Writes the escapes that Tokenize reads. A quote or backslash gets only its leading backslash in
// the first test; the character itself is added at the end of the loop body.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '\t') {
      out += "\\t";
      continue;
    }
    out.push_back(c);
  }
  return out + "\"";
}

}  // namespace

ParseResult Parse(std::string_view text) {
  ParseResult result;
  int line_no = 0;
  std::size_t start = 0;
  // With <= an empty text, or the end of a text after its last newline, still counts as an empty
  // line. When no newline is left, start becomes size + 1 and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Without this, a text with CRLF line ends would fail: the carriage return would stick to the
    // last bare word or follow a closing quote.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Counted before anything can fail, and for blank lines too, so error_line is at least 1 on
    // failure; 0 is kept for success.
    ++line_no;
    start = end + 1;
    std::vector<Token> tokens;
    auto fail = [&](std::string why) {
      result.steps.clear();
      result.error_line = line_no;
      result.error = std::move(why);
      return result;
    };
    if (auto error = Tokenize(line, &tokens)) return fail(*error);
    if (tokens.empty()) continue;
    if (tokens[0].quoted) return fail("a line starts with a command, not a text");
    const Command* cmd = nullptr;
    for (const Command& c : kCommands)
      if (c.name == tokens[0].text) cmd = &c;
    if (cmd == nullptr) return fail("unknown command " + tokens[0].text);
    Step step;
    step.op = cmd->op;
    step.line = line_no;
    std::vector<Token> args(tokens.begin() + 1, tokens.end());
    if (auto error = Arguments(*cmd, args, &step)) return fail(*error);
    result.steps.push_back(std::move(step));
  }
  return result;
}

// For a step that came from Parse, parsing the result gives the same step apart from its line
// number. An idle without a count comes back as idle 1.
std::string Format(const Step& step) {
  std::string name;
  for (const Command& c : kCommands)
    if (c.op == step.op) name = c.name;
  std::string id = step.label ? Quote(*step.label) : std::to_string(step.id);
  switch (step.op) {
    case Op::kExpectWindow:
    case Op::kExpectNoWindow:
    case Op::kExpectSee:
    case Op::kPressText:
      return name + " " + Quote(step.text);
    case Op::kExpectText:
    case Op::kType:
    case Op::kSet:
      return name + " " + id + " " + Quote(step.text);
    case Op::kExpectCheck:
    case Op::kExpectVisible:
      return name + " " + id + " " + std::to_string(step.a);
    case Op::kExpectFocus:
    case Op::kPress:
    case Op::kToggle:
    case Op::kClear:
      return name + " " + id;
    case Op::kKey: {
      // Modifiers come out in table order, so ctrl-shift-tab is written as shift-ctrl-tab, which
      // KeyOf reads alike. A vk missing from kKeys ends in ?, which Parse would refuse.
      std::string key = name + " ";
      for (const Modifier& m : kModifiers)
        if ((step.modifiers & m.flag) != 0) key += m.prefix;
      for (const KeyName& k : kKeys)
        if (k.vk == step.vk) return key + std::string(k.name);
      return key + "?";
    }
    case Op::kClick:
    case Op::kResize:
      return name + " " + std::to_string(step.a) + " " + std::to_string(step.b);
    case Op::kIdle:
      return name + " " + std::to_string(step.a);
    case Op::kPressDefault:
      return name;
  }
  return name;
}

}  // namespace os2::headless::script
