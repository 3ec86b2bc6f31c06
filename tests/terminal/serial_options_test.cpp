// serial_options_test.cpp - the terminal's serial options as the command line takes them:
// --timestamps, --initstring with its escapes, --exit, --exit-after, --clear-on-quit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli.h"

namespace mirravane {
namespace {

// What one parse leaves behind: ok is the parser's own return value, and error holds its message
// when ok is false.
struct Parsed {
  bool ok = false;
  Options options;
  std::string error;
};

// Builds the argc and argv a main function would get. The program name goes in before the pointers
// are taken, because the insert can move the strings they point into. The closing null is not
// counted in argc.
Parsed Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "mirravane");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Parsed p;
  p.ok = ParseCommandLine(static_cast<int>(args.size()), argv.data(), "", &p.options, &p.error);
  return p;
}

TEST(SerialOptions, TakenAndDecoded) {
  // The doubled backslashes reach the parser as single ones, so the decoding is its work. \x takes
  // two digits and no more: \x41z gives A and then a plain z. Delta with a capital is stored as
  // delta.
  Parsed p = Parse({"--timestamps", "Delta", "--initstring", "AT\\r\\n\\t\\e\\\\\\,\\x41z",
                    "--exit", "--exit-after", "1500", "--clear-on-quit", "exec:cat"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.options.timestamps, "delta");
  EXPECT_EQ(p.options.init_string, "AT\r\n\t\x1b\\,Az");
  EXPECT_TRUE(p.options.exit_after_init);
  EXPECT_EQ(p.options.exit_after_ms, 1500);
  EXPECT_TRUE(p.options.clear_on_quit);
  Parsed plain = Parse({"exec:cat"});
  ASSERT_TRUE(plain.ok) << plain.error;
  EXPECT_EQ(plain.options.timestamps, "off");
  EXPECT_EQ(plain.options.init_string, "");
  EXPECT_FALSE(plain.options.exit_after_init);
  EXPECT_EQ(plain.options.exit_after_ms, 0);
  EXPECT_FALSE(plain.options.clear_on_quit);
}

TEST(SerialOptions, RefusedInOneLine) {
  struct Row {
    std::vector<std::string> args;
    const char* error;
  };
  // The 4097 bytes are one past the limit, and that message leaves the value out, which could not
  // fit the 80 bytes checked below.
  const Row rows[] = {
      {{"--timestamps", "often"},
       "--timestamps: unknown timestamps 'often' (use off, wall, start or delta)"},
      {{"--initstring", "AT\\q"},
       "--initstring: 'AT\\q': unknown escape (use \\r \\n \\t \\e \\\\ \\, or \\xHH)"},
      {{"--initstring", "\\x4"}, "--initstring: '\\x4': \\x needs two hex digits"},
      {{"--initstring", std::string(4097, 'a')},
       "--initstring: the init string is longer than 4096 bytes"},
      {{"--exit-after", "-1"},
       "--exit-after: '-1' is not a number of milliseconds from 0 to 86400000"},
      {{"--exit=yes"}, "--exit takes no value"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0]);
    Parsed p = Parse(row.args);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, row.error);
    EXPECT_LE(p.error.size(), 80u);
  }
}

}  // namespace
}  // namespace mirravane
