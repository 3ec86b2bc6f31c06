// rc_compiler_test.cpp - the resource compiler's language and encoding, through its library.
//
// Scripts go in as text (already "preprocessed": numbers where symbols were), templates come
// out as bytes and are read back with the independent decoder. Tables cover the shorthand
// statements, style expressions, numbers, presentation parameters and control data, nesting,
// positions from line markers, and the errors with their exact file:line messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rc_compiler.h"
#include "template_decoder.h"

namespace {

using rctest::DecodedItem;
using rctest::DecodedTemplate;

// The name given here opens each error position, as in t.rc:3, until a line marker in the script
// names another file.
rctool::CompileResult Compile(const std::string& text) {
  return rctool::CompileScript(text, "t.rc");
}

// Compiles a script holding one dialog template and decodes it.
DecodedTemplate CompileDialog(const std::string& text) {
  // The function returns a value, so it cannot use the ASSERT macros. It records failures and
  // carries on, which is why callers check the number of items before they index them.
  rctool::CompileResult r = Compile(text);
  EXPECT_EQ(r.error, "");
  DecodedTemplate t;
  if (r.resources.size() != 1) {
    ADD_FAILURE() << "expected one resource, got " << r.resources.size();
    // An empty template comes back here, so a caller's check of the item count fails as well
    // instead of reading a missing item.
    return t;
  }
  EXPECT_EQ(r.resources[0].type, 4u);
  std::string error;
  const std::vector<std::uint8_t>& data = r.resources[0].data;
  EXPECT_TRUE(rctest::TemplateReader(data.data(), data.size()).Decode(&t, &error)) << error;
  // The length stored in the header must equal the number of bytes produced.
  EXPECT_EQ(t.cb, data.size());
  return t;
}

// A dialog frame holding the given control lines.
std::string InDialog(const std::string& controls) {
  return "DLGTEMPLATE 7\nBEGIN\n  DIALOG \"d\", 7, 1, 2, 100, 50\n  BEGIN\n" + controls +
         "\n  END\nEND\n";
}

TEST(RcCompiler, ShorthandsImplyClassAndBaseStyle) {
  // Each shorthand fixes a class and a base style, here seen without any written style. The push
  // button gives 0x80020000, and the other button kinds add their own low bits, such as 0x400 for
  // DEFPUSHBUTTON. The lower-case ltext row shows that keywords ignore case.
  struct Row {
    const char* keyword;
    std::uint16_t class_index;
    std::uint32_t style;
  } rows[] = {
      {"PUSHBUTTON", 3, 0x80020000},  {"DEFPUSHBUTTON", 3, 0x80020400},
      {"CHECKBOX", 3, 0x80020001},    {"AUTOCHECKBOX", 3, 0x80020002},
      {"RADIOBUTTON", 3, 0x80020003}, {"AUTORADIOBUTTON", 3, 0x80020004},
      {"LTEXT", 5, 0x80010001},       {"RTEXT", 5, 0x80010201},
      {"CTEXT", 5, 0x80010101},       {"GROUPBOX", 5, 0x80010002},
      {"ENTRYFIELD", 6, 0x80020008},  {"ltext", 5, 0x80010001},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.keyword);
    DecodedTemplate t = CompileDialog(InDialog(std::string(row.keyword) + " \"x\", 5, 1, 2, 3, 4"));
    // The frame and the one control.
    ASSERT_EQ(t.items.size(), 2u);
    EXPECT_EQ(t.items[1].class_index, row.class_index);
    EXPECT_EQ(t.items[1].style, row.style);
    EXPECT_EQ(t.items[1].text, "x");
    EXPECT_EQ(t.items[1].id, 5);
    // Distinct values for position and size would expose swapped fields; the first and last of the
    // four are checked.
    EXPECT_EQ(t.items[1].x, 1);
    EXPECT_EQ(t.items[1].cy, 4);
    EXPECT_FALSE(t.items[1].has_pres_params);
    EXPECT_FALSE(t.items[1].has_ctl_data);
  }
}

TEST(RcCompiler, StyleExpressions) {
  // The operators work on the base in the order written. In the third row 0x80020000 loses
  // 0x80000000 and becomes 0x00020000, then gains 0x40000000 and ends as 0x40020000. For LTEXT,
  // 0x80010001 becomes 0x80014001 and then, without 0x00010000, 0x80004001. CONTROL starts from 0,
  // so an omitted style gives 0.
  struct Row {
    const char* statement;
    std::uint32_t style;
  } rows[] = {
      // A trailing style ORs onto the base; NOT clears, left to right.
      {"PUSHBUTTON \"x\", 1, 0, 0, 1, 1, 0x0400L", 0x80020400},
      {"PUSHBUTTON \"x\", 1, 0, 0, 1, 1, NOT 0x00020000L", 0x80000000},
      {"PUSHBUTTON \"x\", 1, 0, 0, 1, 1, NOT 0x80000000L | 0x40000000L", 0x40020000},
      {"LTEXT \"x\", 1, 0, 0, 1, 1, 0x4000 | NOT 0x00010000L", 0x80004001},
      // CONTROL takes the style as written.
      {"CONTROL \"x\", 1, 0, 0, 1, 1, ((PSZ)0xffff0005L), 0x0001L | 0x80000000L", 0x80000001},
      {"CONTROL \"x\", 1, 0, 0, 1, 1, ((PSZ)0xffff0005L)", 0},
      {"CONTROL \"x\", 1, 0, 0, 1, 1, ((PSZ)0xffff0005L), (0x1 | 0x10) | 0x100", 0x111},
      {"CONTROL \"x\", 1, 0, 0, 1, 1, ((PSZ)0xffff0005L), (ULONG)-1", 0xFFFFFFFF},
      {"CONTROL \"x\", 1, 0, 0, 1, 1, ((PSZ)0xffff0005L), 010 | 0XaBu | 1ul", 0xAB | 8 | 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.statement);
    DecodedTemplate t = CompileDialog(InDialog(row.statement));
    ASSERT_EQ(t.items.size(), 2u);
    EXPECT_EQ(t.items[1].style, row.style);
  }
}

TEST(RcCompiler, DialogFrameStyleFlagsAndHeader) {
  // Braces stand for BEGIN and END here, and the load and memory options after the id are
  // accepted.
  DecodedTemplate t = CompileDialog(
      "DLGTEMPLATE 300 LOADONCALL MOVEABLE DISCARDABLE\n{\n"
      "DIALOG \"Title\", 300, -5, 6, 200, 100, 0x10000000L | NOT 0x04000000L, 0x01L | 0x02L\n"
      "}\n");
  EXPECT_EQ(t.type, 0);
  EXPECT_EQ(t.codepage, 850);
  EXPECT_EQ(t.status, 1);
  EXPECT_EQ(t.focus, 0xFFFF);
  EXPECT_EQ(t.coff_pres_params, 0);
  ASSERT_EQ(t.items.size(), 1u);
  const DecodedItem& frame = t.items[0];
  EXPECT_EQ(frame.class_index, 1);
  EXPECT_EQ(frame.text, "Title");
  EXPECT_EQ(frame.id, 300);
  // Coordinates are signed 16-bit values, so a negative position comes back negative.
  EXPECT_EQ(frame.x, -5);
  EXPECT_EQ(frame.style, 0x10000080u);  // base WS_SAVEBITS | FS_DLGBORDER, SAVEBITS cleared
  // The flags 0x01 | 0x02 combine to 3, stored as a little-endian 32-bit word.
  EXPECT_EQ(frame.ctl_data, (std::vector<std::uint8_t>{3, 0, 0, 0}));
  EXPECT_EQ(frame.children, 0);

  // The whole script on one line shows that statements need no line breaks. With neither style nor
  // flags given, the frame keeps its base style and gets no control data at all, not a zero word.
  DecodedTemplate plain = CompileDialog("DLGTEMPLATE 1 BEGIN DIALOG \"\", 1, 0, 0, 9, 9 END");
  ASSERT_EQ(plain.items.size(), 1u);
  EXPECT_EQ(plain.items[0].style, 0x04000080u);
  EXPECT_FALSE(plain.items[0].has_ctl_data);
  EXPECT_EQ(plain.items[0].text, "");
}

TEST(RcCompiler, IdsCoordinatesAndTexts) {
  // The first text joins two adjacent strings and mixes escapes: \x41 and \101 both give the
  // letter A, in hex and octal. The second holds the same byte once as an escape and once raw. The
  // coordinates sit on the limits of a signed 16-bit value.
  DecodedTemplate t =
      CompileDialog(InDialog("LTEXT \"a\" \"b\\\"\\x41\\101\\t\", -1, -32768, 32767, 0, -1\n"
                             "LTEXT \"\\xe4\xe4\", 65535, 0, 0, 1, 1\n"
                             "LTEXT \"\", -(-(2)), 0, 0, 1, 1"));
  ASSERT_EQ(t.items.size(), 4u);
  EXPECT_EQ(t.items[1].text, "ab\"AA\t");
  // The id field is unsigned, so -1 is stored as 65535, the same value the second control writes
  // directly.
  EXPECT_EQ(t.items[1].id, 0xFFFF);
  EXPECT_EQ(t.items[1].x, -32768);
  EXPECT_EQ(t.items[1].y, 32767);
  EXPECT_EQ(t.items[1].cy, -1);
  EXPECT_EQ(t.items[2].text, "\xe4\xe4");  // code page bytes pass through
  EXPECT_EQ(t.items[2].id, 65535);
  EXPECT_EQ(t.items[3].text, "");
  // Parentheses and repeated minus signs are evaluated: -(-(2)) is 2.
  EXPECT_EQ(t.items[3].id, 2);
}

TEST(RcCompiler, ClassesByConstantAndByName) {
  // A class is either a constant whose low word is the class number, so 0xffff0006 gives 6, or a
  // quoted name that is stored as text. The decoded class_name is empty in the first case.
  DecodedTemplate t =
      CompileDialog(InDialog("CONTROL \"\", 1, 0, 0, 1, 1, ((PSZ)0xffff0006L), 0\n"
                             "CONTROL \"\", 2, 0, 0, 1, 1, \"MyClass\", 0x80000000L"));
  ASSERT_EQ(t.items.size(), 3u);
  EXPECT_EQ(t.items[1].class_index, 6);
  EXPECT_EQ(t.items[1].class_name, "");
  EXPECT_EQ(t.items[2].class_name, "MyClass");
  EXPECT_EQ(t.items[2].style, 0x80000000u);
}

TEST(RcCompiler, PresParamsAndCtlData) {
  // Presentation parameters and control data belong to the window statement before them. The frame
  // collects one parameter before its BEGIN and one just after it, and both are kept in script
  // order.
  DecodedTemplate t = CompileDialog(
      "DLGTEMPLATE 9\nBEGIN\n"
      "  DIALOG \"d\", 9, 0, 0, 50, 50\n"
      "  PRESPARAMS 15L, \"8.Helv\"\n"
      "  BEGIN\n"
      "    PRESPARAMS 3L, 0x00FF0000L\n"  // first in the block: the frame's
      "    LTEXT \"x\", 1, 0, 0, 1, 1\n"
      "    PRESPARAMS 1L, 0, -1\n"
      "    PRESPARAMS 2L, 7\n"
      "    CONTROL \"\", 2, 0, 0, 1, 1, ((PSZ)0xffff0003L), 0\n"
      "    CTLDATA 1, 0xFFFF, -2\n"
      "  END\n"
      "END\n");
  ASSERT_EQ(t.items.size(), 3u);
  const DecodedItem& frame = t.items[0];
  ASSERT_EQ(frame.pres_params.size(), 2u);
  EXPECT_EQ(frame.pres_params[0].id, 15u);
  // A string value is stored with its terminating NUL, so 8.Helv takes 7 bytes.
  EXPECT_EQ(frame.pres_params[0].value,
            (std::vector<std::uint8_t>{'8', '.', 'H', 'e', 'l', 'v', 0}));
  EXPECT_EQ(frame.pres_params[1].id, 3u);
  EXPECT_EQ(frame.pres_params[1].value, (std::vector<std::uint8_t>{0, 0, 0xFF, 0}));
  // Each parameter has 8 bytes of id and length before its value: 15 bytes for the font and 12 for
  // the colour, 27 in all, with no padding in between.
  EXPECT_EQ(frame.pres_params_cb, 8u + 7u + 8u + 4u);
  const DecodedItem& text = t.items[1];
  ASSERT_EQ(text.pres_params.size(), 2u);
  // One parameter may hold several numbers, each stored as 32 bits: 0 gives four zero bytes and -1
  // four bytes of FF.
  EXPECT_EQ(text.pres_params[0].value,
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(text.pres_params[1].id, 2u);
  // The one-number parameter takes 8 + 4 bytes and the two-number one 8 + 8, so the block counts
  // 28.
  EXPECT_EQ(text.pres_params_cb, 12u + 16u);
  EXPECT_FALSE(text.has_ctl_data);
  const DecodedItem& button = t.items[2];
  EXPECT_FALSE(button.has_pres_params);
  // CTLDATA numbers are 16 bits wide, unlike those of PRESPARAMS: 1, 0xFFFF and -2 give three
  // little-endian words, the last one 0xFFFE.
  EXPECT_EQ(button.ctl_data, (std::vector<std::uint8_t>{1, 0, 0xFF, 0xFF, 0xFE, 0xFF}));
}

TEST(RcCompiler, NestedWindowsArePreOrderWithChildCounts) {
  DecodedTemplate t = CompileDialog(
      "DLGTEMPLATE 2\nBEGIN\n"
      "  DIALOG \"outer\", 2, 0, 0, 50, 50\n"
      "  BEGIN\n"
      "    GROUPBOX \"g\", 10, 0, 0, 20, 20\n"
      "    BEGIN\n"
      "      AUTORADIOBUTTON \"r1\", 11, 1, 1, 5, 5\n"
      "      AUTORADIOBUTTON \"r2\", 12, 1, 7, 5, 5\n"
      "    END\n"
      "    DEFPUSHBUTTON \"ok\", 1, 30, 1, 10, 5\n"
      "  END\n"
      "END\n");
  // Order and counts together define the tree: a reader takes the next windows as children until
  // the count is used up. The outer frame counts 2 although four windows lie below it, because r1
  // and r2 belong to the group box.
  std::vector<std::pair<std::string, int>> got;
  for (const DecodedItem& i : t.items) got.emplace_back(i.text, i.children);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{
                     {"outer", 2}, {"g", 2}, {"r1", 0}, {"r2", 0}, {"ok", 0}}));
}

TEST(RcCompiler, ResourcesDlgIncludeCodepageAndOrder) {
  // The script gives the resources out of order on purpose. The result is sorted by type and then
  // by id: 4/10, 4/20, 16/3.
  rctool::CompileResult r = Compile(
      "DLGTEMPLATE 20 BEGIN DIALOG \"b\", 20, 0, 0, 1, 1 END\n"
      "dlginclude 3 \"dlg\" \"ids.h\"\n"
      "CODEPAGE 437\n"
      "DLGTEMPLATE 10 BEGIN DIALOG \"a\", 10, 0, 0, 1, 1 END\n");
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.resources.size(), 3u);
  EXPECT_EQ(r.resources[0].type, 4u);
  EXPECT_EQ(r.resources[0].id, 10u);
  EXPECT_EQ(r.resources[0].origin, "t.rc:4");
  EXPECT_EQ(r.resources[1].id, 20u);
  EXPECT_EQ(r.resources[2].type, 16u);
  EXPECT_EQ(r.resources[2].id, 3u);
  // Adjacent strings join here too, and the NUL makes it nine bytes.
  EXPECT_EQ(r.resources[2].data,
            (std::vector<std::uint8_t>{'d', 'l', 'g', 'i', 'd', 's', '.', 'h', 0}));
  DecodedTemplate a, b;
  std::string error;
  ASSERT_TRUE(rctest::TemplateReader(r.resources[0].data.data(), r.resources[0].data.size())
                  .Decode(&a, &error));
  ASSERT_TRUE(rctest::TemplateReader(r.resources[1].data.data(), r.resources[1].data.size())
                  .Decode(&b, &error));
  // CODEPAGE applies from its line onwards. Template 10 follows it and gets 437, while template 20
  // came before it and keeps the default 850.
  EXPECT_EQ(a.codepage, 437);
  EXPECT_EQ(b.codepage, 850);
}

TEST(RcCompiler, TemplatesAreFourByteAlignedWhereTheyHoldUlongs) {
  // The three-letter text "odd" and the six-byte parts ahead of the blocks make it likely that an
  // unpadded encoder would miss the boundaries checked below.
  rctool::CompileResult r =
      Compile(InDialog("LTEXT \"odd\", 1, 0, 0, 1, 1\nPRESPARAMS 1L, 0\n"
                       "CONTROL \"x\", 2, 0, 0, 1, 1, ((PSZ)0xffff0005L), 0\nCTLDATA 1, 2"));
  ASSERT_EQ(r.error, "");
  const std::vector<std::uint8_t>& d = r.resources.at(0).data;
  // Reads a little-endian 16-bit field. The at() calls throw past the end, so a short template
  // fails the test instead of reading foreign memory.
  auto u16 = [&](std::size_t at) { return d.at(at) | (d.at(at + 1) << 8); };
  // The header takes 14 bytes and each item 30, so the frame is at 14, the text at 44 and the
  // control at 74.
  std::size_t item1 = 14 + 30, item2 = 14 + 60;
  EXPECT_EQ(u16(item1 + 26) % 4, 0);  // PRESPARAMS starts with a ULONG
  // The 2-byte count starts two bytes past a multiple of 4, which puts the data behind it on a
  // multiple of 4. All offsets count from the start of the template.
  EXPECT_EQ(u16(item2 + 28) % 4, 2);  // control data: USHORT count, then 4-aligned data
}

// Errors: exact messages with the file and line they are about.
TEST(RcCompiler, ErrorsNameFileLineAndWhatWasExpected) {
  struct Row {
    std::string script;
    const char* error;
  } rows[] = {
      {"BOGUS 1",
       "t.rc:1: unknown statement 'BOGUS' (expected DLGTEMPLATE, DLGINCLUDE or CODEPAGE)"},
      {"DLGTEMPLATE 1\nBEGIN\n DIALOG \"d\", 1, 0, 0, 1, 1\n BEGIN\n  PUSHBUTTON \"x\", 1 10, 0, "
       "1, 1",
       "t.rc:5: expected ',' after the control id, found '10'"},
      {"DLGTEMPLATE 1\nBEGIN\n DIALOG \"d\", 1, 0, 0, 1, 1\n BEGIN\n  FOO \"x\"\n END\nEND",
       "t.rc:5: unknown statement 'FOO' in a dialog (expected a control, PRESPARAMS, CTLDATA or "
       "END)"},
      {"DLGTEMPLATE 1\nBEGIN\n DIALOG \"d\", 1, 0, 0, 1x, 1\nEND", "t.rc:3: bad number '1x'"},
      {"DLGTEMPLATE 0x\nBEGIN\nEND", "t.rc:1: bad number '0x'"},
      {"DLGTEMPLATE 09 BEGIN END", "t.rc:1: bad number '09'"},
      {"DLGTEMPLATE 4294967296 BEGIN END", "t.rc:1: bad number '4294967296' (larger than 32 bits)"},
      {"DLGTEMPLATE 1\nBEGIN\n DIALOG \"d, 1, 0, 0, 1, 1\nEND",
       "t.rc:3: unterminated string (the closing '\"' is missing)"},
      {std::string("DLGTEMPLATE 1\nBEGIN\n DIALOG \"a\0b\", 1, 0, 0, 1, 1\nEND", 52),
       "t.rc:3: a string cannot hold a NUL"},
      {"DLGTEMPLATE 1\nBEGIN\n DIALOG \"d\", 1, 0, 0, 1, 1\n PUSHBUTTON \"x\", 1, 0, 0, 1, 1\nEND",
       "t.rc:4: a dialog template holds one window: controls go inside its BEGIN ... END"},
      {"DLGTEMPLATE 1\nBEGIN\n DIALOG \"d\", 1, 0, 0, 1, 1\n BEGIN\n END\n",
       "t.rc:6: expected END to close the BEGIN of line 2, found the end of the file"},
      {"DLGTEMPLATE 1\nBEGIN\n DIALOG \"d\", 1, 0, 0, 1, 1\n BEGIN\n"
       "  CONTROL \"x\", 1, 0, 0, 1, 1, WC_NOSUCH, 0\n END\nEND",
       "t.rc:5: unknown class 'WC_NOSUCH' (not defined by an included header; expected a WC_* "
       "constant or a quoted class name)"},
      {"DLGTEMPLATE 1 BEGIN DIALOG \"d\", 1, 0, 0, 1, 1 BEGIN\n"
       "CONTROL \"x\", 1, 0, 0, 1, 1, 0xffff0011L, 0 END END",
       "t.rc:2: unknown class 0xffff0011 (expected a WC_* constant or a quoted class name)"},
      {"DLGTEMPLATE 1 BEGIN DIALOG \"d\", DLG_X, 0, 0, 1, 1 END",
       "t.rc:1: unknown symbol 'DLG_X' in the dialog id (not defined by an included header)"},
      {"DLGTEMPLATE 1 BEGIN DIALOG \"d\", 1, 0, 0, 1, 1 END\nDLGTEMPLATE 1 BEGIN END",
       "t.rc:2: dialog template 1 is defined twice (first at t.rc:1)"},
      {"DLGTEMPLATE 1 BEGIN END", "t.rc:1: dialog template 1 has no window"},
      {"DLGTEMPLATE 70000 BEGIN END", "t.rc:1: the dialog template id must be 1 to 65535"},
      {"DLGTEMPLATE 1 BEGIN DIALOG \"d\", 1, 0, 32768, 1, 1 END",
       "t.rc:1: y must be -32768 to 32767"},
      {"DLGTEMPLATE 1 BEGIN DIALOG \"d\", 65536, 0, 0, 1, 1 END",
       "t.rc:1: the dialog id must be -32768 to 65535"},
      {"DLGTEMPLATE 1 BEGIN PRESPARAMS 1, 0 END",
       "t.rc:1: PRESPARAMS must follow the window statement it belongs to"},
      {"DLGTEMPLATE 1 BEGIN DIALOG \"d\", 1, 0, 0, 1, 1, 0, 1\nCTLDATA 5 END",
       "t.rc:2: control data is given twice for one window"},
      {"DLGTEMPLATE 1 BEGIN DIALOG \"d\", 1, 0, 0, 1, 1\nPRESPARAMS 1, 0\nPRESPARAMS 1, 2 END",
       "t.rc:3: presentation parameter 1 is given twice"},
      {"DLGTEMPLATE 1 BEGIN DIALOG 5, 1, 0, 0, 1, 1 END",
       "t.rc:1: expected the dialog text (a quoted string), found '5'"},
      {"DLGTEMPLATE 1 BEGIN DIALOG \"\\q\", 1, 0, 0, 1, 1 END",
       "t.rc:1: unknown escape '\\q' in a string"},
      {"DLGTEMPLATE 1 BEGIN DIALOG \"\\0\", 1, 0, 0, 1, 1 END",
       "t.rc:1: a string cannot hold a NUL or a value above 255"},
      {"DLGTEMPLATE 1 @", "t.rc:1: unexpected character '@'"},
      {"#include <os2.h>\n",
       "t.rc:1: unexpected preprocessor directive '#include'; run the "
       "script through the C preprocessor first"},
      {"/* open\n\n", "t.rc:1: unterminated comment (a '*/' is missing)"},
      {"DLGINCLUDE 1 ids.h",
       "t.rc:1: expected the header's file name (a quoted string), found 'ids'"},
      {"DLGTEMPLATE 1 BEGIN DIALOG \"d\", 1, 0, 0, 1, 1 BEGIN BEGIN END END END",
       "t.rc:1: BEGIN must follow the window statement whose children it holds"},
      {"DLGTEMPLATE 1 BEGIN DIALOG \"d\", 1, 0, 0, 1, 1 BEGIN\n"
       "CONTROL \"a\", 2, 0, 0, 1, 1, ((PSZ)0xffff0003L) 0L END END",
       "t.rc:2: unexpected '0L' after the window statement (is a ',' missing?)"},
      {"DLGTEMPLATE 1 BEGIN DIALOG \"d\", 1, 0, 0, 1, 1, (0x1 | 0x2 END",
       "t.rc:1: expected ')', found 'END'"},
      // Line markers move the position into the header or script they name.
      {"# 1 \"dlg.rc\"\n# 1 \"ids.h\" 1\n\n# 7 \"dlg.rc\" 2\n\nDLGTEMPLATE 1 BEGIN\nDIALOG \"d\", "
       ",",
       "dlg.rc:9: expected the dialog id, found ','"},
      {"#line 40 \"other.rc\"\nDLGTEMPLATE 1 BEGIN\n#line 90\nX",
       "other.rc:90: unknown statement "
       "'X' in a dialog (expected a control, PRESPARAMS, CTLDATA or END)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    rctool::CompileResult r = Compile(row.script);
    // The comparison is exact, and only the first error is reported: several scripts break off
    // right after it without adding a second message.
    EXPECT_EQ(r.error, row.error);
    // An error discards everything, including templates that were complete before it, as in the
    // row that defines template 1 twice.
    EXPECT_TRUE(r.resources.empty());
  }
}

TEST(RcCompiler, HostileInputIsAnErrorNotACrash) {
  // The nesting limit must be met while parsing, before recursion uses up the stack. This script
  // has no BEGIN at all, yet the depth is the error reported.
  std::string deep_parens = "DLGTEMPLATE " + std::string(200, '(') + "1" + std::string(200, ')');
  EXPECT_NE(Compile(deep_parens).error.find("nested too deeply"), std::string::npos);

  std::string deep_blocks = "DLGTEMPLATE 1 BEGIN DIALOG \"d\", 1, 0, 0, 1, 1";
  // None of these 100 blocks is closed, so the depth error has to come before the end of the file
  // is reached.
  for (int i = 0; i < 100; ++i) deep_blocks += " BEGIN LTEXT \"x\", 1, 0, 0, 1, 1";
  EXPECT_NE(Compile(deep_blocks).error.find("nested too deeply"), std::string::npos);

  std::string huge = "DLGTEMPLATE 1 BEGIN DIALOG \"d\", 1, 0, 0, 1, 1 BEGIN\n";
  for (int i = 0; i < 3; ++i) huge += "LTEXT \"" + std::string(30000, 'a') + "\", 1, 0, 0, 1, 1\n";
  huge += "END END";
  EXPECT_EQ(Compile(huge).error, "t.rc:1: the dialog template is larger than 65535 bytes");

  std::string many = "DLGTEMPLATE 1 BEGIN DIALOG \"d\", 1, 0, 0, 1, 1 BEGIN\n";
  // The windows are siblings, so depth plays no part. 2200 controls and the frame make 2201
  // windows; at 30 bytes each they would also exceed 65535 bytes, so the window count has to be
  // checked before the size.
  for (int i = 0; i < 2200; ++i) many += "LTEXT \"\", 1, 0, 0, 1, 1\n";
  many += "END END";
  EXPECT_EQ(Compile(many).error, "t.rc:1: the dialog template has too many windows (2201)");

  // A byte that cannot be printed is shown by its hex value instead of in quotes.
  EXPECT_EQ(Compile(std::string("DLGTEMPLATE 1 \x01")).error,
            "t.rc:1: unexpected character byte 0x01");
}

TEST(RcCompiler, TableSourceIsDeterministicAndExportsTheTable) {
  rctool::CompileResult r = Compile("DLGINCLUDE 1 \"a.h\"\n");
  ASSERT_EQ(r.error, "");
  std::string source = rctool::ResourceTableSource(r.resources, "a.rc");
  // Two calls with the same input must give identical text, so a repeated build produces the same
  // file.
  EXPECT_EQ(source, rctool::ResourceTableSource(r.resources, "a.rc"));
  // The four bytes are the characters of a.h and the closing NUL. The alignment keeps the 32-bit
  // fields inside a template on 4-byte addresses once the module is loaded.
  EXPECT_NE(source.find(
                "alignas(4) const unsigned char kResource0[] = {\n    0x61, 0x2e, 0x68, 0x00,\n};"),
            std::string::npos)
      << source;
  // Type 16, id 1, a size of 4 bytes and the array that holds them.
  EXPECT_NE(source.find("{16, 1, 4, kResource0}"), std::string::npos) << source;
  // C linkage keeps the symbol's name unmangled, and default visibility exports it even from a
  // module built with hidden symbols.
  EXPECT_NE(source.find("extern \"C\" __attribute__((visibility(\"default\"))) const "
                        "OS2RESOURCETABLE\n    os2_resource_table = {OS2_MODULE_MAGIC, 1, "
                        "kResources};"),
            std::string::npos)
      << source;
  // With no resources the table holds a count of 0 and a null pointer, since C++ does not allow an
  // array without elements.
  std::string empty = rctool::ResourceTableSource({}, "e.rc");
  EXPECT_NE(empty.find("{OS2_MODULE_MAGIC, 0, nullptr}"), std::string::npos) << empty;
}

}  // namespace
