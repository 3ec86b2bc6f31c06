// printable_test.cpp - names from outside are quoted so a terminal shows them and acts on none.
#include <gtest/gtest.h>

#include "text/printable.h"
#include "pipcall/upload_outcome.h"

namespace mirravane {
namespace {

TEST(Printable, ControlCharactersAndBrokenUtf8BecomeEscapesLettersStay) {
  struct Row {
    std::string in, out;
  };
  const Row rows[] = {
      {"plain name.txt", "plain name.txt"},
      {"a\nb", "a\\nb"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"tab\there\r", "tab\\there\\r"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7f", "del\\x7f"},
      {"\xc3\xbcn\xc3\xaf \xe2\x9c\x93 \xf0\x9f\x98\x80",
       "\xc3\xbcn\xc3\xaf \xe2\x9c\x93 \xf0\x9f\x98\x80"},
      {"c1 \xc2\x9b"
       "1m",
       "c1 \\xc2\\x9b1m"},  // U+009B, the one-byte CSI
      {"lone \xff and \xc3", "lone \\xff and \\xc3"},
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {"back\\slash", "back\\slash"},  // a Linux name may hold one; shown as it is
      // A right-to-left override makes "txt.exe" show as "exe.txt"; isolates and marks too.
      {"a\xe2\x80\xaetxt.exe", "a\\u202etxt.exe"},
      {"\xe2\x81\xa6x\xe2\x81\xa9 \xe2\x80\x8f \xe2\x80\xa8", "\\u2066x\\u2069 \\u200f \\u2028"},
      {"\xe2\x80\x94 dash", "\xe2\x80\x94 dash"},  // U+2014 is an ordinary character
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.out);
    EXPECT_EQ(Printable(row.in), row.out);
  }
}

TEST(Printable, CountsSayByteOrBytes) {
  EXPECT_EQ(CountBytes(0), "0 bytes");
  EXPECT_EQ(CountBytes(1), "1 byte");
  EXPECT_EQ(CountBytes(2), "2 bytes");
}

}  // namespace
}  // namespace mirravane
