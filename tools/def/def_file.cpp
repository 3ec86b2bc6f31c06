// def_file.cpp - parser and generators of the module processor.
//
// The parser walks the file line by line: a statement keyword switches the section, and inside
// EXPORTS each line is `name [=internal] [@ordinal] [RESIDENTNAME|NONAME]`. Ordinals are unique,
// names are unique, and every export needs one, so DosQueryProcAddr can resolve both ways.
#include "def_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <set>
#include <sstream>

namespace deftool {
namespace {

// Turns module-definition text into a ModuleDefinition and renders that as a linker version script
// and as C++ source for the module table. ParseDefinition cuts each line into words, picks a
// branch by the first word in upper case and stops at the first error. The two generators do no
// checks of their own: they rely on the parser having accepted the names and ordinals. A caller
// must therefore look at the error before using the module, which may be partly filled when
// parsing fails.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Splits a line into words; a quoted string ('...' or "...") is one word without its quotes.
bool SplitWords(std::string_view line, std::vector<std::string>& words, std::string& error) {
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    // Only a ';' outside quotes starts a comment, since quoted text is consumed whole below.
    if (c == ';') break;
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '\'' || c == '"') {
      // The closing quote must be the same character as the opening one, so "it's" is one word. An
      // empty pair gives an empty word.
      std::size_t end = line.find(c, i + 1);
      if (end == std::string_view::npos) {
        error = "unterminated quoted text";
        return false;
      }
      words.emplace_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    std::size_t start = i;
    // Stopping at '=' and '@' lets an export be written without spaces: Foo=Foo@12 becomes Foo, =,
    // Foo, @, 12.
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) &&
           line[i] != ';' && line[i] != '=' && line[i] != '@')
      ++i;
    // Spaces, ';' and opening quotes were handled above, so nothing else can stop the scan at
    // once. The character must be consumed here or the outer loop would never advance.
    if (i == start) {  // '=' or '@' stands as a word of its own
      words.emplace_back(1, line[i]);
      ++i;
    } else {
      words.emplace_back(line.substr(start, i - start));
    }
  }
  return true;
}

// Names go into the version script unescaped, so this check is what keeps other characters out of
// it.
bool IsIdentifier(std::string_view s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

std::string CString(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      // An octal escape ends after three digits, so a digit that follows in the text is not drawn
      // into it. Byte 0xC3 becomes \303.
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

ParseResult ParseDefinition(std::string_view text, std::string_view file_name) {
  ParseResult result;
  ModuleDefinition& module = result.module;
  // The section decides what a line without a keyword means: an error in kNone, an export in
  // kExports, ignored in kOther.
  enum class Section { kNone, kExports, kOther } section = Section::kNone;
  std::set<std::uint32_t> ordinals;
  std::set<std::string> names;
  int line_no = 0;
  // Reads line_no at the time of the call and returns a copy of the result, including whatever was
  // parsed so far.
  auto fail = [&](const std::string& message) {
    result.error = std::string(file_name) + ":" + std::to_string(line_no) + ": " + message;
    return result;
  };

  std::istringstream in{std::string(text)};
  std::string line;
  // A '\r' left by CRLF line ends counts as white space in SplitWords and disappears there.
  while (std::getline(in, line)) {
    ++line_no;
    std::vector<std::string> words;
    std::string error;
    if (!SplitWords(line, words, error)) return fail(error);
    if (words.empty()) continue;
    std::string keyword = Upper(words[0]);

    if (keyword == "LIBRARY") {
      if (words.size() < 2 || !IsIdentifier(words[1]))
        return fail("expected a module name after LIBRARY");
      module.name = words[1];
      // The init and term words are accepted in either case but not stored.
      for (std::size_t i = 2; i < words.size(); ++i) {
        std::string w = Upper(words[i]);
        if (w != "INITGLOBAL" && w != "INITINSTANCE" && w != "TERMGLOBAL" && w != "TERMINSTANCE")
          return fail("unexpected '" + words[i] + "' after the module name");
      }
      // Closes an open EXPORTS section; further exports need a new EXPORTS line, which adds to the
      // same list.
      section = Section::kNone;
    } else if (keyword == "DESCRIPTION") {
      // Text of several words must be quoted: DESCRIPTION My module splits into three words and is
      // refused.
      if (words.size() != 2) return fail("expected one quoted text after DESCRIPTION");
      module.description = words[1];
      section = Section::kNone;
    } else if (keyword == "EXPORTS") {
      section = Section::kExports;
      if (words.size() > 1) return fail("exports start on the line after EXPORTS");
    } else if (keyword == "DATA" || keyword == "CODE" || keyword == "PROTMODE" ||
               keyword == "HEAPSIZE" || keyword == "STACKSIZE" || keyword == "IMPORTS" ||
               keyword == "SEGMENTS" || keyword == "EXETYPE") {
      section = Section::kOther;
    } else if (section == Section::kExports) {
      Export e;
      // i walks over the optional parts in fixed order. For Foo = Foo @12 NONAME it goes from 0 to
      // 1 after the name, 3 after the internal name and 5 after the ordinal, leaving NONAME for
      // the last loop.
      std::size_t i = 0;
      if (!IsIdentifier(words[i])) return fail("expected an entry-point name");
      e.name = words[i++];
      if (i < words.size() && words[i] == "=") {
        if (i + 1 >= words.size() || !IsIdentifier(words[i + 1]))
          return fail("expected an internal name after '='");
        // Export holds a single name, used for both the linker symbol and the table entry, so an
        // alias could not be represented.
        if (words[i + 1] != e.name)
          return fail("an export under another name than its function is not supported");
        i += 2;
      }
      if (i < words.size() && words[i] == "@") {
        if (i + 1 >= words.size()) return fail("expected an ordinal after '@'");
        const std::string& num = words[i + 1];
        // from_chars stops at the first non-digit, so the pointer test is what refuses 12a. Zero
        // is refused because it stands for "none given".
        auto [ptr, ec] = std::from_chars(num.data(), num.data() + num.size(), e.ordinal);
        if (ec != std::errc() || ptr != num.data() + num.size() || e.ordinal == 0 ||
            e.ordinal > 65535)
          return fail("expected an ordinal from 1 to 65535, got '" + num + "'");
        i += 2;
      }
      // These attributes are checked for spelling only; neither generated text carries them.
      for (; i < words.size(); ++i) {
        std::string w = Upper(words[i]);
        if (w != "RESIDENTNAME" && w != "NONAME" && w != "PRIVATE")
          return fail("unexpected '" + words[i] + "' in an export");
      }
      if (e.ordinal == 0) return fail("export '" + e.name + "' needs an ordinal (@n)");
      // insert reports false in second when the value is already there. Names are compared with
      // case, so Foo and foo are two exports.
      if (!ordinals.insert(e.ordinal).second)
        return fail("ordinal " + std::to_string(e.ordinal) + " is used twice");
      if (!names.insert(e.name).second) return fail("'" + e.name + "' is exported twice");
      module.exports.push_back(std::move(e));
    } else if (section == Section::kOther) {
      continue;  // attributes of DATA/CODE/... sections
    } else {
      return fail("unknown statement '" + words[0] + "'");
    }
  }
  line_no = 0;
  if (module.name.empty()) return fail("no LIBRARY statement");
  // Also ensures that the generated kExports array has at least one element.
  if (module.exports.empty()) return fail("no EXPORTS");
  return result;
}

std::string VersionScript(const ModuleDefinition& module) {
  std::string out = "/* generated from the module definition of " + module.name + " */\n{\n";
  out += "  global:\n";
  for (const Export& e : module.exports) out += "    " + e.name + ";\n";
  // These symbols are not among the exports, and the "local: *" below would hide them from the
  // loader if they were not listed.
  out += "    os2_module_table;\n    os2_resource_table;\n";
  out += "  local:\n    *;\n};\n";
  return out;
}

std::string ModuleTableSource(const ModuleDefinition& module) {
  // Sorts a copy, so the caller's module keeps file order. Ordinals are unique after parsing,
  // which makes the order fully determined.
  std::vector<Export> sorted = module.exports;
  std::sort(sorted.begin(), sorted.end(),
            [](const Export& a, const Export& b) { return a.ordinal < b.ordinal; });
  std::string out = "// generated from the module definition of " + module.name + "\n";
  out += "#include <os2ext.h>\n\nnamespace {\nconst OS2EXPORT kExports[] = {\n";
  for (const Export& e : sorted)
    out += "    {" + std::to_string(e.ordinal) + ", " + CString(e.name) + "},\n";
  out += "};\n}  // namespace\n\n";
  // extern "C" keeps the symbol unmangled, matching the version script, and gives the const object
  // external linkage, which a namespace-scope const otherwise lacks in C++.
  out += "extern \"C\" __attribute__((visibility(\"default\"))) const OS2MODULETABLE\n";
  out += "    os2_module_table = {OS2_MODULE_MAGIC, " + CString(module.name) + ",\n";
  out += "                        " + CString(module.description) + ",\n";
  // The count comes from the same vector as the rows, so the two agree.
  out += "                        " + std::to_string(sorted.size()) + ", kExports};\n";
  return out;
}

}  // namespace deftool
