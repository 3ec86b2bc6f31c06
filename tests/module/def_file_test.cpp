// def_file_test.cpp - the module processor's parser and its outputs.
#include <gtest/gtest.h>

#include "def_file.h"

namespace {

// Feeds module definition text to the parser and checks both outcomes: a parsed module, from which
// the table source and the linker version script are generated, or an error message that begins
// with the name passed as second argument.
TEST(DefFile, ParsesTheModuleStatements) {
  auto r = deftool::ParseDefinition(
      "; comment\nLIBRARY PIPX INITGLOBAL TERMGLOBAL\nDESCRIPTION 'A \"quoted\" text'\n"
      "DATA SINGLE SHARED\nEXPORTS\n  b @2\n  a = a @1 RESIDENTNAME ; trailing\n",
      "x.def");
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.module.name, "PIPX");
  EXPECT_EQ(r.module.description, "A \"quoted\" text");
  ASSERT_EQ(r.module.exports.size(), 2u);
  // The parsed list keeps the order of the text, so b with ordinal 2 comes before a; sorting
  // happens when the table is generated.
  EXPECT_EQ(r.module.exports[0].name, "b");
  EXPECT_EQ(r.module.exports[0].ordinal, 2u);

  std::string table = deftool::ModuleTableSource(r.module);
  EXPECT_LT(table.find("{1, \"a\"}"), table.find("{2, \"b\"}")) << "sorted by ordinal";
  // Quotes in the description must come out escaped, since it becomes a string literal in
  // generated source.
  EXPECT_NE(table.find("\"A \\\"quoted\\\" text\""), std::string::npos);
  std::string script = deftool::VersionScript(r.module);
  EXPECT_NE(script.find("local:\n    *;"), std::string::npos);
  EXPECT_NE(script.find("    a;\n"), std::string::npos);
}

TEST(DefFile, ErrorsNameFileAndLine) {
  struct Row {
    const char* text;
    const char* error;
  };
  const Row rows[] = {
      {"EXPORTS\n f @1\n", "m.def:0: no LIBRARY statement"},
      {"LIBRARY M\n", "m.def:0: no EXPORTS"},
      {"LIBRARY M\nEXPORTS\n f\n", "m.def:3: export 'f' needs an ordinal (@n)"},
      {"LIBRARY M\nEXPORTS\n f @1\n g @1\n", "m.def:4: ordinal 1 is used twice"},
      {"LIBRARY M\nEXPORTS\n f @1\n f @2\n", "m.def:4: 'f' is exported twice"},
      {"LIBRARY M\nEXPORTS\n f @x\n", "m.def:3: expected an ordinal from 1 to 65535, got 'x'"},
      {"LIBRARY M\nEXPORTS\n f @0\n", "m.def:3: expected an ordinal from 1 to 65535, got '0'"},
      {"LIBRARY M\nDESCRIPTION 'open\n", "m.def:2: unterminated quoted text"},
      {"LIBRARY M\nFROBNICATE\n", "m.def:2: unknown statement 'FROBNICATE'"},
      {"LIBRARY\n", "m.def:1: expected a module name after LIBRARY"},
      {"LIBRARY M\nEXPORTS\n f = g @1\n",
       "m.def:3: an export under another name than its function is not supported"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(deftool::ParseDefinition(row.text, "m.def").error, row.error);
  }
}

}  // namespace
