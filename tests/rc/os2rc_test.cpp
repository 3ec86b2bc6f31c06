// os2rc_test.cpp - the os2rc command as a build runs it: a real child process on real files.
//
// Each case writes a script into a fresh temporary folder, runs the built os2rc on it and
// looks at the exit status, stderr and the folder afterwards. A valid script must round-trip
// (the generated source's arrays decode to what the script says); a script with an error must
// name file:line and leave no output and no temporary file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "template_decoder.h"

// POSIX leaves this declaration to the program. Rc hands it to posix_spawn so that the child runs
// with the test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The defaults are also what Rc returns when no child could be started: status -1 and empty texts,
// which no case takes for an exit status of 0, 1 or 2.
struct ChildRun {
  int status = -1;  // exit status, or -1 when the child did not exit normally
  std::string out, err;
};

// Binary mode keeps each byte as the tool wrote it, which the comparison of two outputs relies on.
// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Opening truncates, so a shorter text fully replaces a longer one. The stream is a temporary that
// is flushed and closed at the end of the statement, before a child started afterwards reads the
// file.
void WriteAll(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// GoogleTest builds a new fixture for each test, so each case starts in its own empty folder and
// may check the folder's exact contents.
class Os2rc : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer that ends in
    // XXXXXX. After the call the same string holds the real folder name, and only then is it
    // stored in dir_.
    std::string pattern = (fs::temp_directory_path() / "os2rc_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the tool to its end and returns its exit status and both output streams. Relative names
  // in args are resolved against the test's working directory, so cases that read or write files
  // pass full paths under dir_.
  ChildRun Rc(const std::vector<std::string>& args) {
    std::string tool = std::string(MIRRAVANE_BIN_DIR) + "/os2rc";
    // This vector owns the strings that argv points into. It must be complete before the pointers
    // are taken and must not change until the spawn call is over.
    std::vector<std::string> all = {tool};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    // The argument list ends at a null pointer; without it the spawn call would read past the
    // vector.
    argv.push_back(nullptr);
    // Files instead of pipes let the child write any amount while the parent simply waits. They
    // lie in the case's folder for a short time and are removed again below.
    std::string out = (dir_ / ".stdout").string(), err = (dir_ / ".stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    ChildRun run;
    // posix_spawn takes the path as it is, without a PATH search, and returns an error number
    // instead of setting errno.
    int rc = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << tool;
    // Without a child there is no valid pid to wait for, so the default ChildRun goes back with
    // status -1.
    if (rc != 0) return run;
    int wstatus = 0;
    // The wait has to come before the captures are read: only after the child has ended are they
    // complete.
    EXPECT_EQ(waitpid(pid, &wstatus, 0), pid);
    // An exit with status 2 gives 2, while a child ended by a signal gives -1, so a crash cannot
    // pass for a reported error.
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    // Files() lists everything in the folder, so a capture left here would break each exact
    // comparison of its result.
    fs::remove(out);
    fs::remove(err);
    return run;
  }

  // Names of the files in the folder, to see that nothing was left behind.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    // The iterator skips only the entries for the folder itself and its parent. Files with a
    // leading dot and subfolders are listed too, so a hidden temporary file would show up.
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    // Directory order is unspecified; sorting lets callers compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Set by SetUp and removed with all its contents by TearDown.
  fs::path dir_;
};

// The resources of a generated source: (type, id) -> bytes, read from its arrays.
std::map<std::pair<unsigned, unsigned>, std::vector<std::uint8_t>> ParseSource(
    const std::string& source) {
  // Works in two passes: the arrays are first collected by name, then each table entry is joined
  // to the array it names.
  std::map<std::string, std::vector<std::uint8_t>> arrays;
  // The body group takes everything up to the closing brace, line breaks included. The regex is a
  // named object because the iterator keeps a pointer to it.
  std::regex array_re(R"(const unsigned char (kResource\d+)\[\] = \{([^}]*)\};)");
  for (std::sregex_iterator it(source.begin(), source.end(), array_re), end; it != end; ++it) {
    std::vector<std::uint8_t> bytes;
    std::string body = (*it)[2];
    // Matches exactly two lower-case hex digits, so "0x61, 0x2e" gives the bytes 61 and 2e. A byte
    // written in another form is skipped and then shows as a size mismatch below.
    std::regex byte_re(R"(0x([0-9a-f]{2}))");
    for (std::sregex_iterator b(body.begin(), body.end(), byte_re); b != end; ++b)
      bytes.push_back(static_cast<std::uint8_t>(std::stoul((*b)[1], nullptr, 16)));
    arrays[(*it)[1]] = bytes;
  }
  std::map<std::pair<unsigned, unsigned>, std::vector<std::uint8_t>> out;
  // An entry reads {type, id, size, array}, for example {16, 1, 6, kResource0}.
  std::regex entry_re(R"(\{(\d+), (\d+), (\d+), (kResource\d+)\})");
  for (std::sregex_iterator it(source.begin(), source.end(), entry_re), end; it != end; ++it) {
    // An entry naming an unknown array gets an empty vector here, and the size check then fails
    // unless the entry gives size 0.
    const std::vector<std::uint8_t>& bytes = arrays[(*it)[4]];
    EXPECT_EQ(bytes.size(), std::stoul((*it)[3]));
    // A repeated type and id would overwrite the earlier entry, so the map would hold fewer
    // resources than the table has entries.
    out[{static_cast<unsigned>(std::stoul((*it)[1])),
         static_cast<unsigned>(std::stoul((*it)[2]))}] = bytes;
  }
  return out;
}

TEST_F(Os2rc, HelpTellsTheUsage) {
  // Help is a successful run: its text goes to stdout and stderr stays empty.
  ChildRun run = Rc({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("usage: os2rc SCRIPT OUTPUT.cpp"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("nothing is written"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
}

TEST_F(Os2rc, WrongUsageExitsWithTwo) {
  // No argument, one too few, one too many, an unknown option, and an option where the output name
  // belongs. Status 2 sets these apart from script and file errors, which exit with 1.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"a.rc"}, {"a.rc", "b.cpp", "c"}, {"--verbose", "a.rc"}, {"a.rc", "-o"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ChildRun run = Rc(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("see --help"), std::string::npos) << run.err;
  }
  EXPECT_TRUE(Files().empty());
}

TEST_F(Os2rc, ValidScriptRoundTrips) {
  WriteAll(dir_ / "ok.rci",
           "# 1 \"ok.rc\"\n"
           "DLGINCLUDE 1 \"ids.h\"\n"
           "DLGTEMPLATE 50 LOADONCALL MOVEABLE DISCARDABLE\n"
           "BEGIN\n"
           "  DIALOG \"Round trip\", 50, 10, 20, 150, 60, 0x10000000L, 0x00000001L\n"
           "  BEGIN\n"
           "    CONTROL \"Name:\", -1, 5, 40, 30, 8, ((PSZ)0xffff0005L), 0x80010001L\n"
           "    PRESPARAMS 1L, 0x000000FFL\n"
           "    ENTRYFIELD \"abc\", 300, 40, 40, 60, 8, 0x00000004L\n"
           "    DEFPUSHBUTTON \"OK\", 1, 5, 5, 40, 14\n"
           "  END\n"
           "END\n");
  ChildRun run = Rc({(dir_ / "ok.rci").string(), (dir_ / "out.cpp").string()});
  // Stops the test here, since the checks below need a generated file to read.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Files(), (std::vector<std::string>{"ok.rci", "out.cpp"}));
  std::string source = ReadAll(dir_ / "out.cpp");
  EXPECT_NE(source.find("os2_resource_table = {OS2_MODULE_MAGIC, 2, kResources}"),
            std::string::npos);

  auto resources = ParseSource(source);
  ASSERT_EQ(resources.size(), 2u);
  const std::vector<std::uint8_t>& include = resources[{16, 1}];
  // The length 6 takes in the literal's terminating NUL: the resource holds the five characters of
  // ids.h and a zero byte.
  EXPECT_EQ(std::string(include.begin(), include.end()), std::string("ids.h", 6));
  const std::vector<std::uint8_t>& bytes = resources[{4, 50}];
  rctest::DecodedTemplate t;
  std::string error;
  ASSERT_TRUE(rctest::TemplateReader(bytes.data(), bytes.size()).Decode(&t, &error)) << error;
  EXPECT_EQ(t.cb, bytes.size());
  EXPECT_EQ(t.codepage, 850);
  EXPECT_EQ(t.focus, 0xFFFF);
  // Expected windows in pre-order, the frame first. Styles are the statement's base with the
  // written style added: the frame's 0x04000080 | 0x10000000 gives 0x14000080, and the entry
  // field's 0x80020008 | 0x4 gives 0x8002000C. The id -1 is stored as 0xFFFF.
  struct Row {
    std::uint16_t class_index;
    const char* text;
    std::uint16_t id;
    std::int16_t x, y, cx, cy;
    std::uint32_t style;
    std::uint16_t children;
  } rows[] = {
      {1, "Round trip", 50, 10, 20, 150, 60, 0x14000080, 3},
      {5, "Name:", 0xFFFF, 5, 40, 30, 8, 0x80010001, 0},
      {6, "abc", 300, 40, 40, 60, 8, 0x8002000C, 0},
      {3, "OK", 1, 5, 5, 40, 14, 0x80020400, 0},
  };
  ASSERT_EQ(t.items.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].text);
    const rctest::DecodedItem& got = t.items[i];
    EXPECT_EQ(got.class_index, rows[i].class_index);
    EXPECT_EQ(got.text, rows[i].text);
    EXPECT_EQ(got.id, rows[i].id);
    EXPECT_EQ(got.x, rows[i].x);
    EXPECT_EQ(got.y, rows[i].y);
    EXPECT_EQ(got.cx, rows[i].cx);
    EXPECT_EQ(got.cy, rows[i].cy);
    EXPECT_EQ(got.style, rows[i].style);
    EXPECT_EQ(got.children, rows[i].children);
    EXPECT_EQ(got.has_pres_params, i == 1);
    EXPECT_EQ(got.has_ctl_data, i == 0);
  }
  ASSERT_EQ(t.items[1].pres_params.size(), 1u);
  // The 32-bit value 0x000000FF in little-endian order. The frame's flag word 0x00000001 below is
  // stored the same way.
  EXPECT_EQ(t.items[1].pres_params[0].value, (std::vector<std::uint8_t>{0xFF, 0, 0, 0}));
  EXPECT_EQ(t.items[0].ctl_data, (std::vector<std::uint8_t>{1, 0, 0, 0}));

  // The same script gives the same bytes, and an existing output is replaced whole.
  WriteAll(dir_ / "out.cpp", "stale");
  ChildRun again = Rc({(dir_ / "ok.rci").string(), (dir_ / "out.cpp").string()});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(ReadAll(dir_ / "out.cpp"), source);
}

TEST_F(Os2rc, ErrorsNameFileAndLineAndWriteNothing) {
  struct Row {
    const char* kind;
    const char* script;
    const char* error;  // the first line of stderr
  } rows[] = {
      {"unknown keyword", "DLGTEMPLATE 1\nBEGIN\n  WIDGET \"x\", 1, 0, 0, 1, 1\nEND\n",
       "bad.rc:3: unknown statement 'WIDGET' in a dialog (expected a control, PRESPARAMS, "
       "CTLDATA or END)"},
      {"missing comma",
       "DLGTEMPLATE 1\nBEGIN\n  DIALOG \"d\", 1, 0, 0, 9, 9\n  BEGIN\n"
       "    LTEXT \"x\", 1 2, 0, 1, 1\n  END\nEND\n",
       "bad.rc:5: expected ',' after the control id, found '2'"},
      {"bad number", "DLGTEMPLATE 1\nBEGIN\n  DIALOG \"d\", 1, 0xG, 0, 9, 9\nEND\n",
       "bad.rc:3: bad number '0xG'"},
      {"unterminated string", "DLGINCLUDE 1 \"ids.h\nDLGTEMPLATE 1\n",
       "bad.rc:1: unterminated string (the closing '\"' is missing)"},
      {"missing END", "DLGTEMPLATE 1\nBEGIN\n  DIALOG \"d\", 1, 0, 0, 9, 9\n",
       "bad.rc:4: expected END to close the BEGIN of line 2, found the end of the file"},
      {"unknown class",
       "DLGTEMPLATE 1\nBEGIN\n  DIALOG \"d\", 1, 0, 0, 9, 9\n  BEGIN\n"
       "    CONTROL \"x\", 1, 0, 0, 1, 1, WC_SLIDER, 0\n  END\nEND\n",
       "bad.rc:5: unknown class 'WC_SLIDER' (not defined by an included header; expected a WC_* "
       "constant or a quoted class name)"},
      {"error in an included header, by line marker",
       "# 1 \"bad.rc\"\n# 1 \"ids.h\" 1\nDLGINCLUDE x\n# 2 \"bad.rc\" 2\n",
       "ids.h:1: unknown symbol 'x' in the DLGINCLUDE id (not defined by an included header)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    // Each row overwrites the previous script under the same name, so one row's leftovers would
    // also fail the rows after it.
    WriteAll(dir_ / "bad.rc", row.script);
    ChildRun run = Rc({(dir_ / "bad.rc").string(), (dir_ / "out.cpp").string()});
    EXPECT_EQ(run.status, 1);
    std::string prefix = (dir_ / "bad.rc").string() + ":";
    // Positions carry the name the script was opened by, unless a line marker names another.
    std::string err = run.err;
    // Cuts the temporary folder from the front only, turning a path that ends in /bad.rc:3: into
    // bad.rc:3:. An error placed in ids.h has no such prefix and stays as it is.
    if (err.rfind(prefix, 0) == 0) err = "bad.rc:" + err.substr(prefix.size());
    // Full equality with one newline also proves that a single error line is printed.
    EXPECT_EQ(err, std::string(row.error) + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Files(), (std::vector<std::string>{"bad.rc"}));
  }
}

TEST_F(Os2rc, AnErrorLeavesAnExistingOutputAlone) {
  // The script ends inside an open BEGIN, so the run fails after the output path is already known.
  WriteAll(dir_ / "bad.rc", "DLGTEMPLATE 1 BEGIN");
  WriteAll(dir_ / "out.cpp", "previous");
  ChildRun run = Rc({(dir_ / "bad.rc").string(), (dir_ / "out.cpp").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ReadAll(dir_ / "out.cpp"), "previous");
  EXPECT_EQ(Files(), (std::vector<std::string>{"bad.rc", "out.cpp"}));
}

TEST_F(Os2rc, FileErrorsAreReported) {
  ChildRun missing = Rc({(dir_ / "none.rc").string(), (dir_ / "out.cpp").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;

  WriteAll(dir_ / "ok.rc", "DLGINCLUDE 1 \"a.h\"\n");
  // The script is valid and its folder exists, so only the output path can cause this failure.
  ChildRun unwritable =
      Rc({(dir_ / "ok.rc").string(), (dir_ / "no" / "such" / "out.cpp").string()});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("cannot create"), std::string::npos) << unwritable.err;
  // Neither a temporary file nor the folder "no" may have been created along the way.
  EXPECT_EQ(Files(), (std::vector<std::string>{"ok.rc"}));
}

}  // namespace
