// lexer.cpp - splits a preprocessed resource script into tokens.
//
// Works on the bytes as given (the script's code page passes through strings untouched). The
// position follows newlines and the preprocessor's line markers; comments are skipped in case
// a script is fed without preprocessing. Any byte the script language has no use for is an
// error here, so the parser only ever sees well-formed tokens.
#include "lexer.h"

#include <cctype>

namespace rctool {
namespace {

// The cast to unsigned char keeps bytes above 0x7F out of isalpha as negative values, for which
// its behaviour is undefined; IsIdentChar casts for the same reason.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The -1 for a byte that is no hex digit is what ends the "\x" loop in QuotedString.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Visible ASCII is shown in quotes; anything else is spelled as a number, so byte 0xE4 reads "byte
// 0xe4" and cannot garble the message.
std::string Printable(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x21 && u < 0x7F) return std::string("'") + c + "'";
  static const char kHex[] = "0123456789abcdef";
  return std::string("byte 0x") + kHex[u >> 4] + kHex[u & 15];
}

}  // namespace

// Throws instead of returning, so callers need no return value after it; CompileScript catches the
// exception and turns its text into the result's error.
void Fail(const SourcePos& pos, const std::string& message) {
  throw ScriptError(pos.file + ":" + std::to_string(pos.line) + ": " + message);
}

std::string Describe(const Token& token) {
  switch (token.kind) {
    case TokenKind::kEnd:
      return "the end of the file";
    case TokenKind::kString:
      return "\"" + token.text + "\"";
    default:
      return "'" + token.text + "'";
  }
}

// Keeps a view of the text, not a copy, so the caller's buffer must outlive the lexer.
Lexer::Lexer(std::string_view text, std::string file_name)
    : text_(text), file_(std::move(file_name)) {}

// Returns at the first byte of a token or at the end of the text. Blanks leave line_start_ alone,
// so an indented '#' still opens a directive.
void Lexer::SkipBlanks() {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c == '\n') {
      ++line_;
      ++pos_;
      line_start_ = true;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++pos_;
    } else if (c == '#' && line_start_) {
      // Directive stops in front of the newline, which the next turn of this loop counts.
      Directive();
    } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
      while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
      // Remembered so that an unterminated comment is reported where it opens, not at the end of
      // the text.
      SourcePos start = Here();
      pos_ += 2;
      while (pos_ < text_.size() &&
             !(text_[pos_] == '*' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/')) {
        if (text_[pos_] == '\n') ++line_;
        ++pos_;
      }
      if (pos_ >= text_.size()) Fail(start, "unterminated comment (a '*/' is missing)");
      pos_ += 2;
    } else {
      return;
    }
  }
}

// A preprocessor line: a line marker moves the position, #pragma and #ident are of no concern
// to resources, anything else means the script did not go through the preprocessor.
void Lexer::Directive() {
  // Taken before anything is read, because a file name in the marker replaces file_ and errors
  // must still name the old position.
  SourcePos start = Here();
  ++pos_;  // '#'
  auto skip_space = [&] {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  };
  auto rest_of_line = [&] {
    while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
  };
  skip_space();
  std::size_t word_start = pos_;
  while (pos_ < text_.size() && IsIdentChar(text_[pos_])) ++pos_;
  std::string word(text_.substr(word_start, pos_ - word_start));
  if (word.empty() && (pos_ >= text_.size() || text_[pos_] == '\n')) return;  // null directive
  if (word == "pragma" || word == "ident") return rest_of_line();
  // In "# 12" the word just read is already the number; after "#line" the number is a second word,
  // so it is read here and both forms share the checks below.
  bool line_directive = word == "line";
  if (line_directive) {
    skip_space();
    word_start = pos_;
    while (pos_ < text_.size() && IsIdentChar(text_[pos_])) ++pos_;
    word = std::string(text_.substr(word_start, pos_ - word_start));
  }
  if (!line_directive && (word.empty() || !IsDigit(word[0]))) {
    Fail(start, "unexpected preprocessor directive '#" + word +
                    "'; run the script through the C preprocessor first");
  }
  // Nine digits at most keep std::stoi in range: 999999999 fits a 32-bit int. An empty word, as in
  // a bare "#line", is refused here too.
  bool digits_only = !word.empty() && word.size() <= 9;
  for (char c : word) digits_only = digits_only && IsDigit(c);
  if (!digits_only) Fail(start, "bad line number '" + word + "' in a line marker");
  int next_line = std::stoi(word);
  skip_space();
  if (pos_ < text_.size() && text_[pos_] == '"') {
    ++pos_;
    // Flags after the name, as in `# 1 "a.h" 1 3`, are skipped by rest_of_line.
    file_ = QuotedString(start);
  }
  rest_of_line();
  line_ = next_line - 1;  // the newline that ends the marker counts up to next_line
}

// The body of a string after its opening quote, escapes decoded; stops after the closing quote.
std::string Lexer::QuotedString(const SourcePos& start) {
  // A raw newline is an error inside a string, so line_ needs no update in this loop.
  std::string out;
  while (true) {
    if (pos_ >= text_.size() || text_[pos_] == '\n')
      Fail(start, "unterminated string (the closing '\"' is missing)");
    char c = text_[pos_++];
    if (c == '"') return out;
    // Strings are later written with a terminating NUL, so a zero inside one would cut it short
    // for a reader. The check after the switch refuses zeros written as escapes.
    if (c == '\0') Fail(Here(), "a string cannot hold a NUL");
    if (c != '\\') {
      out += c;
      continue;
    }
    if (pos_ >= text_.size() || text_[pos_] == '\n')
      Fail(start, "unterminated string (the closing '\"' is missing)");
    char e = text_[pos_++];
    int value = -1;
    switch (e) {
      case 'n':
        value = '\n';
        break;
      case 't':
        value = '\t';
        break;
      case 'r':
        value = '\r';
        break;
      case 'a':
        value = '\a';
        break;
      case 'b':
        value = '\b';
        break;
      case 'f':
        value = '\f';
        break;
      case 'v':
        value = '\v';
        break;
      case '\\':
      case '"':
      case '\'':
      case '?':
        value = e;
        break;
      case 'x': {
        value = 0;
        int digits = 0;
        // Takes two digits at most, unlike C: "\x41B" is 0x41 followed by a plain 'B'.
        while (digits < 2 && pos_ < text_.size() && HexValue(text_[pos_]) >= 0) {
          value = value * 16 + HexValue(text_[pos_++]);
          ++digits;
        }
        if (digits == 0) Fail(Here(), "expected hex digits after '\\x' in a string");
        break;
      }
      default:
        // One to three octal digits: "\101" gives 1 * 64 + 0 * 8 + 1 = 65.
        if (e >= '0' && e <= '7') {
          value = e - '0';
          for (int digits = 1;
               digits < 3 && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '7';
               ++digits)
            value = value * 8 + (text_[pos_++] - '0');
        } else {
          Fail(Here(), std::string("unknown escape '\\") + e + "' in a string");
        }
    }
    // Three octal digits can exceed a byte: "\777" is 511 and is refused here.
    if (value == 0 || value > 255) Fail(Here(), "a string cannot hold a NUL or a value above 255");
    out += static_cast<char>(value);
  }
}

// At the end of the text this returns a kEnd token and moves nothing, so further calls give kEnd
// again.
Token Lexer::Next() {
  SkipBlanks();
  Token token;
  token.pos = Here();
  if (pos_ >= text_.size()) return token;
  // With a token on the line, a later '#' is no directive and fails as an unexpected character.
  line_start_ = false;
  char c = text_[pos_];
  std::size_t start = pos_;
  if (IsIdentStart(c)) {
    while (pos_ < text_.size() && IsIdentChar(text_[pos_])) ++pos_;
    token.kind = TokenKind::kIdentifier;
  } else if (IsDigit(c)) {
    while (pos_ < text_.size() && IsIdentChar(text_[pos_])) ++pos_;
    // The token takes letters as well, so "0x1FL" stays whole and "12ab" does too; Parser::Number
    // decides whether it is valid.
    token.kind = TokenKind::kNumber;
  } else if (c == '"') {
    ++pos_;
    token.kind = TokenKind::kString;
    token.text = QuotedString(token.pos);
    // Returns early because the common tail would replace the decoded text with the raw source,
    // quotes included.
    return token;
  } else if (std::string_view(",|(){}-*").find(c) != std::string_view::npos) {
    ++pos_;
    // '-' is a token of its own; Parser::Value applies the sign.
    token.kind = TokenKind::kPunct;
  } else {
    // A NUL byte ends up here as well, since the string_view searched above does not include the
    // literal's terminator.
    Fail(token.pos, "unexpected character " + Printable(c));
  }
  token.text = std::string(text_.substr(start, pos_ - start));
  return token;
}

}  // namespace rctool
