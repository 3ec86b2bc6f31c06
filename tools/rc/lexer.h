// lexer.h - tokens of a preprocessed resource script, each with the file and line it came from.
//
// The C preprocessor has already replaced every symbol it knew; what is left are keywords,
// numbers, strings and punctuation. Line markers ("# 12 \"file\"", "#line 12") move the position
// so errors name the line of the original script or header. The lexer never reads past the
// text it was given, and reports malformed input by throwing ScriptError, which the compiler
// turns into its error result.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rctool {

// An error in the script; what() is the complete "file:line: message" text.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SourcePos {
  std::string file;
  int line = 0;
};

enum class TokenKind { kEnd, kIdentifier, kNumber, kString, kPunct };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;  // identifier or number as written, string with escapes decoded, punct char
  SourcePos pos;
};

[[noreturn]] void Fail(const SourcePos& pos, const std::string& message);

// How a token reads in an error message: 'x', "text", or "the end of the file".
std::string Describe(const Token& token);

class Lexer {
 public:
  Lexer(std::string_view text, std::string file_name);
  Token Next();

 private:
  void SkipBlanks();  // white space, comments and directive lines
  void Directive();
  std::string QuotedString(const SourcePos& start);
  SourcePos Here() const { return {file_, line_}; }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string file_;
  int line_ = 1;
  bool line_start_ = true;
};

}  // namespace rctool
