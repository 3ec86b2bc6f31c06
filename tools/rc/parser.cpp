// parser.cpp - the resource script language: statements, window statements, expressions.
//
// A recursive-descent parser over the lexer's tokens with one token of look-ahead. Each rule
// says what it expected when the input differs, so an error reads "expected ',' after the
// control id, found 'x'". Nesting of blocks and parentheses is bounded so hostile input cannot
// exhaust the stack. The first error stops the compilation; no partial result escapes.
#include <os2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <utility>

#include "dialog_template.h"
#include "lexer.h"
#include "rc_compiler.h"

namespace rctool {
namespace {

// Applied separately to window blocks and to expressions, each counting from 0: depths 0 to 31
// pass and 32 fails.
constexpr int kMaxDepth = 32;

// Window statements: the class and base style each keyword implies. A style written after the
// coordinates is OR-ed onto the base; NOT clears bits of it.
struct WindowKind {
  std::string_view keyword;
  std::uint16_t class_index;  // 0: the statement names its class (CONTROL)
  // The value Style() starts from; it stands unchanged when the statement gives no style.
  std::uint32_t base_style;
};

// Low words of the WC_* constants, the form DialogItem::class_index takes.
constexpr std::uint16_t kFrame = 1, kButton = 3, kStatic = 5, kEntryField = 6;
constexpr std::uint32_t kPushStyle = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr std::uint32_t kTextStyle = SS_TEXT | DT_TOP | WS_GROUP | WS_VISIBLE;

// Keywords are compared as whole words, so PUSHBUTTON cannot match inside DEFPUSHBUTTON and the
// order of rows is free. CONTROL has base 0: its style comes entirely from the script.
constexpr std::array<WindowKind, 13> kWindowKinds = {{
    {"DIALOG", kFrame, WS_SAVEBITS | FS_DLGBORDER},
    {"CONTROL", 0, 0},
    {"PUSHBUTTON", kButton, kPushStyle},
    {"DEFPUSHBUTTON", kButton, kPushStyle | BS_DEFAULT},
    {"CHECKBOX", kButton, BS_CHECKBOX | WS_TABSTOP | WS_VISIBLE},
    {"AUTOCHECKBOX", kButton, BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE},
    {"RADIOBUTTON", kButton, BS_RADIOBUTTON | WS_TABSTOP | WS_VISIBLE},
    {"AUTORADIOBUTTON", kButton, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_VISIBLE},
    {"LTEXT", kStatic, kTextStyle | DT_LEFT},
    {"RTEXT", kStatic, kTextStyle | DT_RIGHT},
    {"CTEXT", kStatic, kTextStyle | DT_CENTER},
    {"GROUPBOX", kStatic, SS_GROUPBOX | WS_GROUP | WS_VISIBLE},
    {"ENTRYFIELD", kEntryField, ES_LEFT | ES_MARGIN | WS_TABSTOP | WS_VISIBLE},
}};

// Predefined classes the window system builds (the low words of WC_FRAME .. WC_TITLEBAR).
constexpr std::uint16_t kLastPredefinedClass = 9;

// Type names that may appear in a cast left behind by a macro such as WC_BUTTON.
constexpr std::array<std::string_view, 22> kCastTypes = {
    "PSZ",   "PCSZ", "PCH",  "PCHAR", "ULONG", "LONG",    "USHORT",  "SHORT",
    "UCHAR", "BYTE", "CHAR", "BOOL",  "HWND",  "HINI",    "HMODULE", "LHANDLE",
    "PVOID", "int",  "long", "short", "char",  "unsigned"};

// Load and memory options of a resource; they mean nothing once the data is in a library.
constexpr std::array<std::string_view, 8> kResourceOptions = {
    "LOADONCALL", "PRELOAD", "MOVEABLE", "DISCARDABLE", "FIXED", "PURE", "IMPURE", "SEGALIGN"};

bool SameWord(std::string_view a, std::string_view b) {
  // The sizes must be compared first, because this form of std::equal reads as many characters
  // from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// Resource options are matched in any case, cast types exactly as written, which is why kCastTypes
// lists both LONG and long.
template <std::size_t N>
bool InList(const std::array<std::string_view, N>& list, std::string_view word, bool any_case) {
  return std::any_of(list.begin(), list.end(),
                     [&](std::string_view w) { return any_case ? SameWord(w, word) : w == word; });
}

std::string Hex(std::uint32_t v) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // A do-while, so that zero still yields one digit, "0x0". Digits come out lowest first and are
  // therefore inserted at the front.
  do {
    out.insert(out.begin(), kDigits[v & 15]);
    v >>= 4;
  } while (v != 0);
  return "0x" + out;
}

std::string BaseName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Lowest byte first whatever the host's order: 0x1234 in 2 bytes gives 34 12. At most 4 bytes may
// be asked for, as a larger shift of a 32-bit value is undefined.
void AppendLE(std::vector<std::uint8_t>* out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// tok_ is the one token of look-ahead. A rule is entered with tok_ on its first token and leaves
// it on the first token after the construct, so rules can be chained without putting tokens back.
// Values travel as 64-bit signed integers and are narrowed only after a range check by the rule
// that stores them.
class Parser {
 public:
  // Reads the first token at once, so a lexical error can already be thrown from the constructor;
  // CompileScript therefore constructs the parser inside its try block.
  Parser(std::string_view text, std::string_view file_name) : lexer_(text, std::string(file_name)) {
    Advance();
  }

  std::vector<Resource> Script() {
    while (tok_.kind != TokenKind::kEnd) {
      if (IsWord("DLGTEMPLATE")) {
        DlgTemplate();
      } else if (IsWord("DLGINCLUDE")) {
        DlgInclude();
      } else if (IsWord("CODEPAGE")) {
        Advance();
        SourcePos at = tok_.pos;
        std::int64_t cp = Value("a code page", 0);
        if (cp < 1 || cp > 0xFFFF) Fail(at, "the code page must be 1 to 65535");
        // Holds for the DLGTEMPLATE statements that follow; templates already encoded keep the
        // code page they were given.
        codepage_ = static_cast<std::uint16_t>(cp);
      } else {
        Fail(tok_.pos, "unknown statement " + Describe(tok_) +
                           " (expected DLGTEMPLATE, DLGINCLUDE or CODEPAGE)");
      }
    }
    std::vector<Resource> out;
    // The map yields the resources ordered by type and then id, not in script order. They are
    // moved out, so Script() is good for one call.
    for (auto& [key, resource] : resources_) out.push_back(std::move(resource));
    return out;
  }

 private:
  void Advance() { tok_ = lexer_.Next(); }
  // Checks the token kind as well, so a quoted "END" is text and does not close a block.
  bool IsWord(std::string_view word) const {
    return tok_.kind == TokenKind::kIdentifier && SameWord(tok_.text, word);
  }
  bool IsPunct(char c) const {
    return tok_.kind == TokenKind::kPunct && tok_.text.size() == 1 && tok_.text[0] == c;
  }
  // The word and brace forms are interchangeable, so a block opened by BEGIN may be closed by '}'.
  bool IsOpen() const { return IsWord("BEGIN") || IsPunct('{'); }
  bool IsClose() const { return IsWord("END") || IsPunct('}'); }

  [[noreturn]] void Expected(const std::string& what) const {
    Fail(tok_.pos, "expected " + what + ", found " + Describe(tok_));
  }
  void Comma(const std::string& after) {
    if (!IsPunct(',')) Expected("',' " + after);
    Advance();
  }
  bool OptionalComma() {
    if (!IsPunct(',')) return false;
    Advance();
    return true;
  }

  // --- statements -------------------------------------------------------------------------

  // Checked as soon as the id is read, so a duplicate is reported at its own statement.
  void CheckUnique(std::uint32_t type, std::uint32_t id, const SourcePos& at,
                   const std::string& what) const {
    // The key includes the type, so a dialog template and a dialog include may share an id.
    auto it = resources_.find({type, id});
    if (it != resources_.end())
      Fail(at, what + " " + std::to_string(id) + " is defined twice (first at " +
                   it->second.origin + ")");
  }

  void AddResource(std::uint32_t type, std::uint32_t id, std::vector<std::uint8_t> data,
                   const SourcePos& at) {
    std::string origin = BaseName(at.file) + ":" + std::to_string(at.line);
    // Assignment would replace an entry with the same key, so callers run CheckUnique first. The
    // origin, such as "main.rc:12", is what a later duplicate error quotes.
    resources_[{type, id}] = Resource{type, id, std::move(data), origin};
  }

  std::uint32_t ResourceId(const std::string& what) {
    SourcePos at = tok_.pos;
    std::int64_t id = Value(what, 0);
    // Tested on the 64-bit value, before the cast could turn 65537 into a valid-looking 1.
    if (id < 1 || id > 0xFFFF) Fail(at, what + " must be 1 to 65535");
    return static_cast<std::uint32_t>(id);
  }

  void DlgInclude() {
    SourcePos at = tok_.pos;
    Advance();
    std::uint32_t id = ResourceId("the DLGINCLUDE id");
    CheckUnique(RT_DLGINCLUDE, id, at, "dialog include");
    // Text() returns an empty string when no string token is present, so a missing name has to be
    // caught here to get its own message.
    if (tok_.kind != TokenKind::kString) Expected("the header's file name (a quoted string)");
    std::string name = Text();
    if (name.empty()) Fail(at, "the DLGINCLUDE file name is empty");
    std::vector<std::uint8_t> data(name.begin(), name.end());
    // The resource is the name plus its NUL: "abc.h" becomes 6 bytes.
    data.push_back(0);
    AddResource(RT_DLGINCLUDE, id, std::move(data), at);
  }

  void DlgTemplate() {
    SourcePos at = tok_.pos;
    Advance();
    std::uint32_t id = ResourceId("the dialog template id");
    CheckUnique(RT_DIALOG, id, at, "dialog template");
    // Options may come in any number and order; they are read and dropped.
    while (tok_.kind == TokenKind::kIdentifier && InList(kResourceOptions, tok_.text, true))
      Advance();
    if (!IsOpen()) Expected("BEGIN after the DLGTEMPLATE line");
    DialogTemplate dialog;
    dialog.codepage = codepage_;
    // The null owner marks the outermost block: it allows one window and leaves a leading
    // PRESPARAMS or CTLDATA with nothing to apply to.
    Block(nullptr, &dialog.items, 0);
    if (dialog.items.empty()) Fail(at, "dialog template " + std::to_string(id) + " has no window");
    std::vector<std::uint8_t> bytes;
    std::string error;
    // The encoder knows no script positions, so its errors are reported at the DLGTEMPLATE
    // statement.
    if (!EncodeDialogTemplate(dialog, &bytes, &error)) Fail(at, error);
    AddResource(RT_DIALOG, id, std::move(bytes), at);
  }

  // BEGIN ... END (or { ... }) holding window statements; PRESPARAMS and CTLDATA apply to the
  // window statement before them, or to the block's owner when they come first.
  void Block(DialogItem* owner, std::vector<DialogItem>* items, int depth) {
    SourcePos open = tok_.pos;
    if (depth >= kMaxDepth) Fail(open, "windows nested too deeply");
    Advance();
    bool last_has_block = false;
    while (!IsClose()) {
      // Fetched anew on each turn because push_back may reallocate the vector and invalidate
      // earlier pointers. It stays valid through the calls below, which change that item or its
      // children but not this vector.
      DialogItem* last = items->empty() ? nullptr : &items->back();
      DialogItem* target = last != nullptr ? last : owner;
      if (tok_.kind == TokenKind::kEnd) {
        Expected("END to close the BEGIN of line " + std::to_string(open.line));
      } else if (IsWord("PRESPARAMS") || IsWord("CTLDATA")) {
        if (target == nullptr)
          Fail(tok_.pos, tok_.text + " must follow the window statement it belongs to");
        if (IsWord("PRESPARAMS"))
          PresParams(target);
        else
          CtlData(target);
      } else if (IsOpen()) {
        // A window takes one child block; last_has_block stays set until the next window
        // statement, so a second BEGIN for the same window is refused.
        if (last == nullptr || last_has_block)
          Fail(tok_.pos, "BEGIN must follow the window statement whose children it holds");
        Block(last, &last->children, depth + 1);
        last_has_block = true;
      } else if (const WindowKind* kind = FindKind()) {
        // The loader builds one window and its subtree; a second one would vanish silently.
        if (owner == nullptr && !items->empty())
          Fail(tok_.pos,
               "a dialog template holds one window: controls go inside its BEGIN ... END");
        items->push_back(Window(*kind));
        last_has_block = false;
      } else if (tok_.kind != TokenKind::kIdentifier && last != nullptr) {
        // A missing comma ends the window statement early and leaves its next value here: in
        // `LTEXT "a", 1, 2, 3, 40, 10 0x100` the rule is complete after 10, and 0x100 arrives as a
        // stray number.
        Fail(tok_.pos, "unexpected " + Describe(tok_) +
                           " after the window statement (is a ',' "
                           "missing?)");
      } else {
        Fail(tok_.pos, "unknown statement " + Describe(tok_) +
                           " in a dialog (expected a control, PRESPARAMS, CTLDATA or END)");
      }
    }
    Advance();
  }

  // Also used by Value to tell a keyword that starts the next statement from an undefined symbol.
  // The pointer refers to the constant table and does not expire.
  const WindowKind* FindKind() const {
    if (tok_.kind != TokenKind::kIdentifier) return nullptr;
    for (const WindowKind& kind : kWindowKinds)
      if (SameWord(kind.keyword, tok_.text)) return &kind;
    return nullptr;
  }

  // KEYWORD "text", id, x, y, cx, cy [, class] [, style] [, frame flags]
  DialogItem Window(const WindowKind& kind) {
    // DIALOG shares this rule with the controls and differs in the wording of errors and in the
    // optional frame flags at the end.
    bool is_dialog = kind.keyword == "DIALOG";
    std::string noun = is_dialog ? "dialog" : "control";
    Advance();
    DialogItem item;
    if (tok_.kind != TokenKind::kString) Expected("the " + noun + " text (a quoted string)");
    item.text = Text();
    Comma("after the " + noun + " text");
    item.id = Id("the " + noun + " id");
    Comma("after the " + noun + " id");
    item.x = Coordinate("x");
    Comma("after x");
    item.y = Coordinate("y");
    Comma("after y");
    item.cx = Coordinate("cx");
    Comma("after cx");
    item.cy = Coordinate("cy");
    item.class_index = kind.class_index;
    // Index 0 is CONTROL, where the class is mandatory and stands between cy and the style.
    if (kind.class_index == 0) {
      Comma("after cy");
      Class(&item);
    }
    item.style = kind.base_style;
    if (OptionalComma()) item.style = Style(kind.base_style);
    // The flags come after a second comma, so a style has to be written first, if only 0.
    if (is_dialog && OptionalComma()) {
      std::uint32_t fcf = Value32("the frame creation flags", true);
      // The frame flags become the dialog's control data, four bytes long. With has_ctl_data set,
      // a CTLDATA statement for the same dialog is rejected as a duplicate.
      item.has_ctl_data = true;
      AppendLE(&item.ctl_data, fcf, 4);
    }
    return item;
  }

  void Class(DialogItem* item) {
    if (tok_.kind == TokenKind::kString) {
      // class_index stays 0 here; the encoder goes by the name whenever it is not empty.
      item->class_name = Text();
      if (item->class_name.empty()) Fail(tok_.pos, "the class name is empty");
      return;
    }
    // The preprocessor has already replaced the WC_* constants, so a name still standing here is
    // undefined. Value would reject it too, but with a message that does not mention classes.
    if (tok_.kind == TokenKind::kIdentifier)
      Fail(tok_.pos, "unknown class '" + tok_.text +
                         "' (not defined by an included header; expected a WC_* constant or a "
                         "quoted class name)");
    SourcePos at = tok_.pos;
    std::uint32_t v = Value32("the class", false);
    std::uint32_t low = v & 0xFFFF;
    // A predefined class has 0xFFFF in its high word and the index in its low word:
    // ((PSZ)0xFFFF0003L) gives index 3, while a plain 3 is refused.
    if ((v >> 16) != 0xFFFF || low == 0 || low > kLastPredefinedClass)
      Fail(at, "unknown class " + Hex(v) + " (expected a WC_* constant or a quoted class name)");
    item->class_index = static_cast<std::uint16_t>(low);
  }

  void PresParams(DialogItem* target) {
    Advance();
    PresParam p;
    SourcePos at = tok_.pos;
    p.id = Value32("the presentation parameter id", true);
    for (const PresParam& q : target->pres_params)
      if (q.id == p.id)
        Fail(at, "presentation parameter " + std::to_string(p.id) + " is given twice");
    Comma("after the presentation parameter id");
    // Elements are appended back to back without padding: "ab", 255 becomes 61 62 00 ff 00 00 00,
    // seven bytes. The encoder writes that length in front of them.
    do {
      if (tok_.kind == TokenKind::kString) {
        std::string s = Text();
        p.value.insert(p.value.end(), s.begin(), s.end());
        p.value.push_back(0);
      } else {
        AppendLE(&p.value, Value32("a presentation parameter value", true), 4);
      }
    } while (OptionalComma());
    target->pres_params.push_back(std::move(p));
  }

  void CtlData(DialogItem* target) {
    SourcePos at = tok_.pos;
    Advance();
    // Covers both a repeated CTLDATA and one that follows frame flags given on the DIALOG line.
    if (target->has_ctl_data) Fail(at, "control data is given twice for one window");
    target->has_ctl_data = true;
    do {
      SourcePos word_at = tok_.pos;
      std::int64_t v = OrValue("a control data word", 0);
      // The range admits signed and unsigned 16-bit notation alike: -1 and 65535 both store ff ff.
      if (v < -32768 || v > 0xFFFF) Fail(word_at, "a control data word must be -32768 to 65535");
      AppendLE(&target->ctl_data, static_cast<std::uint32_t>(v), 2);
    } while (OptionalComma());
  }

  // --- values ------------------------------------------------------------------------------

  // One or more adjacent quoted strings, joined as in C.
  std::string Text() {
    // Callers that need a string test for one first; with none present the result is empty.
    std::string s;
    while (tok_.kind == TokenKind::kString) {
      s += tok_.text;
      Advance();
    }
    // Checked on the joined text. The limit leaves room for the NUL, so 65534 bytes plus one still
    // count to 65535 in 16 bits.
    if (s.size() > 0xFFFE) Fail(tok_.pos, "the text is longer than 65534 bytes");
    return s;
  }

  std::uint16_t Id(const std::string& what) {
    SourcePos at = tok_.pos;
    std::int64_t v = Value(what, 0);
    if (v < -32768 || v > 0xFFFF) Fail(at, what + " must be -32768 to 65535");
    return static_cast<std::uint16_t>(v);  // -1 becomes 0xFFFF
  }

  std::int16_t Coordinate(const std::string& what) {
    SourcePos at = tok_.pos;
    std::int64_t v = Value(what, 0);
    // The upper bound is 32767, not 65535 as for ids, because coordinates are stored signed and a
    // larger value would turn negative.
    if (v < -32768 || v > 32767) Fail(at, what + " must be -32768 to 32767");
    return static_cast<std::int16_t>(v);
  }

  // A value for a 32-bit field; negative values are stored in two's complement.
  std::uint32_t Value32(const std::string& what, bool allow_or) {
    SourcePos at = tok_.pos;
    // Style passes false because it must handle '|' itself: NOT may follow the bar, and OrValue
    // does not accept NOT.
    std::int64_t v = allow_or ? OrValue(what, 0) : Value(what, 0);
    // Both notations of a 32-bit value pass: -1 and 0xFFFFFFFF give the same bits.
    if (v < INT32_MIN || v > static_cast<std::int64_t>(UINT32_MAX))
      Fail(at, what + " does not fit in 32 bits");
    return static_cast<std::uint32_t>(v);
  }

  // term { '|' term }, term = [NOT] value, applied left to right onto the base.
  std::uint32_t Style(std::uint32_t base) {
    // NOT covers the one term after it, and order counts. From base 0x3, `NOT 0x1 | 0x4` goes to
    // 0x2 and then 0x6, while `0x1 | NOT 0x1` ends with that bit clear.
    std::uint32_t style = base;
    while (true) {
      bool clear = IsWord("NOT");
      if (clear) Advance();
      std::uint32_t bits = Value32("a style", false);
      style = clear ? style & ~bits : style | bits;
      if (!IsPunct('|')) return style;
      Advance();
    }
  }

  // Operands side by side do not nest, so they share one depth. The result is not range-checked
  // here; that is left to the caller.
  std::int64_t OrValue(const std::string& what, int depth) {
    std::int64_t v = Value(what, depth);
    while (IsPunct('|')) {
      Advance();
      v |= Value(what, depth);
    }
    return v;
  }

  // ['-'] number | '(' type ')' value | '(' value { '|' value } ')'
  std::int64_t Value(const std::string& what, int depth) {
    // Minus signs, casts and parentheses each add a level, so a long run of any of them ends in an
    // error instead of deep recursion.
    if (depth >= kMaxDepth) Fail(tok_.pos, "expression nested too deeply");
    if (IsPunct('-')) {
      Advance();
      // Cannot overflow: Number returns at most 4294967295, far inside 64 bits.
      return -Value(what, depth + 1);
    }
    if (tok_.kind == TokenKind::kNumber) {
      std::int64_t v = Number(tok_);
      Advance();
      return v;
    }
    if (IsPunct('(')) {
      Advance();
      // A type name directly after '(' makes this a cast; otherwise the parenthesis groups an
      // expression.
      if (tok_.kind == TokenKind::kIdentifier && InList(kCastTypes, tok_.text, false)) {
        // Loops because a type may have several words, such as "unsigned long".
        while (tok_.kind == TokenKind::kIdentifier && InList(kCastTypes, tok_.text, false))
          Advance();
        while (IsPunct('*')) Advance();
        if (!IsPunct(')')) Expected("')' to close the cast");
        Advance();
        // The cast leaves the value as it is: (PSZ)0xFFFF0003 yields 0xFFFF0003.
        return Value(what, depth + 1);
      }
      // Inside parentheses '|' is accepted even where the caller does not take a bare one, as with
      // the class of a CONTROL.
      std::int64_t v = OrValue(what, depth + 1);
      if (!IsPunct(')')) Expected("')'");
      Advance();
      return v;
    }
    // Keywords are left out so that a forgotten value is reported as missing: in `LTEXT "a", END`
    // the error expects the control id and found 'END', instead of calling END an unknown symbol.
    if (tok_.kind == TokenKind::kIdentifier && !FindKind() && !IsClose() && !IsOpen() &&
        !IsWord("PRESPARAMS") && !IsWord("CTLDATA") && !IsWord("NOT"))
      Fail(tok_.pos, "unknown symbol '" + tok_.text + "' in " + what +
                         " (not defined by an included header)");
    Expected(what);
  }

  // C integer literals: decimal, 0x hex, leading-0 octal, with optional U / L suffixes; the
  // same rules as the headers' C code, so a constant means the same in both.
  std::int64_t Number(const Token& t) const {
    const std::string& s = t.text;
    std::size_t end = s.size();
    int longs = 0, unsigneds = 0;
    // Strips up to two L and one U from the right, in either order. Neither letter is a hex digit,
    // so no digit is lost: "0x1FUL" leaves "0x1F".
    while (end > 0) {
      char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[end - 1])));
      if (c == 'L' && longs < 2) {
        ++longs;
      } else if (c == 'U' && unsigneds < 1) {
        ++unsigneds;
      } else {
        break;
      }
      --end;
    }
    std::size_t i = 0;
    unsigned base = 10;
    // Needs two characters, so a lone "0" stays decimal. "0x" alone passes this test but leaves no
    // digits and fails below.
    if (end >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      base = 16;
      i = 2;
    } else if (end >= 2 && s[0] == '0') {
      base = 8;
      i = 1;
    }
    if (i >= end) Fail(t.pos, "bad number '" + s + "'");
    std::uint64_t v = 0;
    for (; i < end; ++i) {
      char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
      // Any other character becomes 99, which is beyond every base. The test below thus also
      // refuses the 9 in "09", where the base is 8.
      unsigned d = c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
                   : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
                                          : 99;
      if (d >= base) Fail(t.pos, "bad number '" + s + "'");
      v = v * base + d;
      // Tested after each digit, so v is at most 32 bits wide before the next multiplication and
      // cannot overflow its 64 bits.
      if (v > UINT32_MAX) Fail(t.pos, "bad number '" + s + "' (larger than 32 bits)");
    }
    return static_cast<std::int64_t>(v);
  }

  Lexer lexer_;
  Token tok_;
  std::uint16_t codepage_ = 850;
  // Keyed by type and id; the sorted order of the keys is the order in which Script() returns the
  // resources.
  std::map<std::pair<std::uint32_t, std::uint32_t>, Resource> resources_;
};

}  // namespace

// An empty error means success, and a failure comes with no resources. Only ScriptError is caught;
// other exceptions, such as std::bad_alloc, pass through to the caller.
CompileResult CompileScript(std::string_view text, std::string_view file_name) {
  CompileResult result;
  try {
    Parser parser(text, file_name);
    result.resources = parser.Script();
  } catch (const ScriptError& e) {
    result.resources.clear();
    result.error = e.what();
  }
  return result;
}

}  // namespace rctool
