// core_test.cpp - the parts of the external-protocol plug-ins without windows: command lines
// split into words, the words a transfer runs with, lrzsz's status lines, the settings block,
// the Kermit error packet, and the child program's start, exit and stop.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "child_program.h"
#include "command_words.h"
#include "ext_parm.h"
#include "ext_protocol.h"
#include "one_line.h"
#include "status_lines.h"
#include "transfer_command.h"

namespace {

// Copies the words into strings of their own, so a row can be compared by value and the copy
// outlives WordsFree on the list.
std::vector<std::string> Words(const WORD_LIST& w) {
  std::vector<std::string> out;
  for (ULONG i = 0; i < w.c; i++) out.push_back(w.v[i]);
  return out;
}

// SplitCommand drops an unquoted %s from the words and reports where it stood as an index. In
// "prog '%s' %s x" the quoted %s stays as word 1, and the bare one is taken out with its place, 2,
// being just before x. Without a bare %s the index is FILES_AT_END. Characters special to a shell,
// such as $( ; and |, stay plain text.
TEST(ExtCommandWords, SplitsAsAShellWouldWithoutRunningOne) {
  struct Row {
    const char* text;
    std::vector<std::string> words;
    ULONG files_at;
  };
  // An empty line and a lone %s are split successfully into no words at all, so success here does
  // not promise that there is a program to run.
  const Row rows[] = {
      {"sz -b %s", {"sz", "-b"}, 2},
      {"  sz   -b  ", {"sz", "-b"}, FILES_AT_END},
      {"prog 'a b' \"c d\" e\\ f", {"prog", "a b", "c d", "e f"}, FILES_AT_END},
      {"prog '$(rm -rf /)' ;ls |x", {"prog", "$(rm -rf /)", ";ls", "|x"}, FILES_AT_END},
      {"prog \"say \\\"hi\\\" \\\\ \\n\"", {"prog", "say \"hi\" \\ \\n"}, FILES_AT_END},
      {"prog '' \"\"", {"prog", "", ""}, FILES_AT_END},
      {"prog '%s' %s x", {"prog", "%s", "x"}, 2},
      {"prog \\%s", {"prog", "%s"}, FILES_AT_END},
      {"%s", {}, 0},
      {"", {}, FILES_AT_END},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    WORD_LIST w = {0, 0, NULL};
    ULONG at = 0;
    CHAR reason[WORDS_REASON_LEN];
    ASSERT_TRUE(SplitCommand(row.text, &w, &at, reason)) << reason;
    EXPECT_EQ(Words(w), row.words);
    EXPECT_EQ(at, row.files_at);
    WordsFree(&w);
  }
}

// A refusal leaves the list with no words, even where "prog" had already been read in full before
// the fault, so a caller cannot run half a command.
TEST(ExtCommandWords, RefusesWhatItCannotSplit) {
  struct Row {
    const char* text;
    const char* reason;
  };
  const Row rows[] = {
      {"prog 'open", "a ' quote is not closed"},
      {"prog \"open", "a \" quote is not closed"},
      {"prog %s %s", "%s is given twice"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    WORD_LIST w = {0, 0, NULL};
    ULONG at = 0;
    CHAR reason[WORDS_REASON_LEN];
    EXPECT_FALSE(SplitCommand(row.text, &w, &at, reason));
    EXPECT_STREQ(reason, row.reason);
    EXPECT_EQ(w.c, 0u);
  }
}

// SendCommand puts the protocol's own options straight after the program and before the words the
// user typed: "/opt/sz -e" with /f becomes /opt/sz, -b, -vv, -e, /f. Files take the place of %s,
// or go last without one. A name with spaces or a semicolon stays one word, since no shell reads
// it again.
TEST(ExtTransferCommand, ProgramOptionsWordsAndFilesInThatOrder) {
  struct Row {
    const EXT_PROTOCOL* pr;
    const char* command;
    std::vector<std::string> files;
    std::vector<std::string> argv;
  };
  const Row rows[] = {
      {&kZmodemProtocol, "sz", {"/a b", "/c;d"}, {"sz", "-b", "-vv", "/a b", "/c;d"}},
      {&kZmodemProtocol, "/opt/sz -e", {"/f"}, {"/opt/sz", "-b", "-vv", "-e", "/f"}},
      {&kKermitProtocol,
       "gkermit -e 4000",
       {"/f g"},
       {"gkermit", "-X", "-i", "-P", "-e", "4000", "-s", "/f g"}},
      // A name past ASCII: no -P, so gkermit keeps the rest of it in Kermit's common form.
      {&kKermitProtocol, "gkermit", {"/a", "/é"}, {"gkermit", "-X", "-i", "-s", "/a", "/é"}},
      {&kExternalProtocol, "prog %s --then", {"/x", "/y"}, {"prog", "/x", "/y", "--then"}},
      {&kExternalProtocol, "%s prog", {"/x"}, {"%s"}},  // replaced below: the program stays first
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    EXT_PARM parm;
    ExtParmDefaults(row.pr, &parm);
    // The command goes through a "%s" format because it may itself hold %s, which has to be stored
    // as text and not taken as a conversion.
    std::snprintf(parm.sendCommand, sizeof parm.sendCommand, "%s", row.command);
    // These pointers borrow the strings in row.files, which stay alive for the whole loop.
    std::vector<PCSZ> files;
    for (const auto& f : row.files) files.push_back(f.c_str());
    WORD_LIST w = {0, 0, NULL};
    CHAR reason[WORDS_REASON_LEN];
    ASSERT_TRUE(SendCommand(row.pr, &parm, files.data(), (ULONG)files.size(), &w, reason));
    // "%s" as argv[0] is just this table's mark for the last row. There the files' place is index
    // 0, ahead of the program, yet /x must not become what is run: the result is prog, /x.
    if (row.argv[0] == "%s")
      EXPECT_EQ(Words(w), (std::vector<std::string>{"prog", "/x"}));
    else
      EXPECT_EQ(Words(w), row.argv);
    WordsFree(&w);
  }
}

// The host's name is used only where the command has %s, so rz never sees x.bin. What is left
// after the drive and folders gets "./" in front, which keeps "-rf" from being read as options.
// With no name, or with one like "D:.." that leaves no file name, received.dat stands in.
TEST(ExtTransferCommand, ReceivingGivesTheHostsNameOnlyWhereAsked) {
  struct Row {
    const EXT_PROTOCOL* pr;
    const char* command;
    const char* name;
    std::vector<std::string> argv;
  };
  const Row rows[] = {
      {&kZmodemProtocol, "rz", "C:\\x.bin", {"rz", "-b", "-vv", "--restricted", "-E"}},
      {&kKermitProtocol, "gkermit", nullptr, {"gkermit", "-X", "-i", "-r"}},
      {&kExternalProtocol, "rx -c %s", "C:\\in\\-rf", {"rx", "-c", "./-rf"}},
      {&kExternalProtocol, "rx %s", nullptr, {"rx", "./received.dat"}},
      {&kExternalProtocol, "rx %s", "D:..", {"rx", "./received.dat"}},
      {&kExternalProtocol, "rx %s", "a/b;c", {"rx", "./b;c"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    EXT_PARM parm;
    ExtParmDefaults(row.pr, &parm);
    std::snprintf(parm.receiveCommand, sizeof parm.receiveCommand, "%s", row.command);
    WORD_LIST w = {0, 0, NULL};
    CHAR reason[WORDS_REASON_LEN];
    ASSERT_TRUE(ReceiveCommand(row.pr, &parm, row.name, &w, reason)) << reason;
    EXPECT_EQ(Words(w), row.argv);
    WordsFree(&w);
  }
}

// A carriage return ends a line just as a newline does, because lrzsz redraws its figures in
// place. An unfinished line is held in the reader until a later StatusFeed completes it, so chunks
// may be cut anywhere. Sending, the printed name only moves the count on, and szFile comes from
// the caller's list with its full path.
TEST(ExtStatusLines, LrzszProgressBecomesTheWindowsFigures) {
  const char* files[] = {"/up/first", "/up/second"};
  STATUS_READER reader;
  PIP_XFER x{};
  x.ulFiles = 2;
  StatusStart(&reader, EXT_STATUS_LRZSZ, files, 2);
  std::string err =
      "Sending: first\n\rBytes Sent:   1024/ 300000   BPS:1452474  ETA 00:00  "
      "\rBytes Sent:   9216/ 300000   BPS:12271335 ETA 00:00  ";
  EXPECT_TRUE(StatusFeed(&reader, err.data(), (ULONG)err.size(), &x));
  EXPECT_EQ(x.ulFile, 1u);
  EXPECT_STREQ(x.szFile, "/up/first");
  EXPECT_EQ(x.ulBytes, 1024u);  // the second figure's line has not ended yet
  EXPECT_EQ(x.ulTotal, 300000u);
  // The leading return completes the 9216 line held from the first chunk. "Sending: second" then
  // moves to file 2 and sets the bytes back to 0. Neither it nor the figures replace lastWords,
  // which keeps "Transfer complete".
  err = "\rBytes Sent: 300000   BPS:93657700      \n\r\nTransfer complete\nSending: second\n";
  StatusFeed(&reader, err.data(), (ULONG)err.size(), &x);
  EXPECT_EQ(x.ulFile, 2u);
  EXPECT_STREQ(x.szFile, "/up/second");
  EXPECT_EQ(x.ulBytes, 0u);
  EXPECT_STREQ(reader.lastWords, "Transfer complete");
  // Receiving, the sender's names; a line of another shape is only shown, its controls as '?'.
  StatusStart(&reader, EXT_STATUS_LRZSZ, nullptr, 0);
  PIP_XFER r{};
  err = "Receiving: é name\nBytes received:    1024/ 300000   BPS:6487866\rrz: \x1b[2Jbad\n";
  StatusFeed(&reader, err.data(), (ULONG)err.size(), &r);
  // With no list given, the file number is counted from the "Receiving:" lines and the name is
  // taken from the line itself.
  EXPECT_EQ(r.ulFile, 1u);
  EXPECT_STREQ(r.szFile, "é name");
  EXPECT_EQ(r.ulBytes, 1024u);
  EXPECT_STREQ(r.szStatus, "rz: ?[2Jbad");
  EXPECT_STREQ(reader.lastWords, "rz: ?[2Jbad");
}

TEST(ExtStatusLines, AnyOtherProgramsLinesAreItsStatus) {
  STATUS_READER reader;
  PIP_XFER x{};
  StatusStart(&reader, EXT_STATUS_LINES, nullptr, 0);
  // The second line has no end, so it stays in the reader until StatusFlush hands it over; without
  // that call a program's final message would be lost.
  std::string err = "Bytes Sent: 5/ 10\nlast words without an end";
  StatusFeed(&reader, err.data(), (ULONG)err.size(), &x);
  EXPECT_EQ(x.ulBytes, 0u);  // not lrzsz: no figure is read
  EXPECT_STREQ(x.szStatus, "Bytes Sent: 5/ 10");
  EXPECT_TRUE(StatusFlush(&reader, &x));
  EXPECT_STREQ(reader.lastWords, "last words without an end");
}

TEST(ExtSettings, StoredBytesAreReadSafely) {
  EXT_PARM good;
  ExtParmDefaults(&kExternalProtocol, &good);
  std::snprintf(good.name, sizeof good.name, "MINE");
  // The doubled percent sign passes through the format and stores "sx %s".
  std::snprintf(good.sendCommand, sizeof good.sendCommand, "sx %%s");
  EXT_PARM got;
  EXPECT_TRUE(ExtParmFromBytes(&kExternalProtocol, &good, sizeof good, &got));
  EXPECT_STREQ(got.name, "MINE");
  EXPECT_STREQ(got.sendCommand, "sx %s");

  struct Row {
    const char* what;
    ULONG cb;
    ULONG stored_cb;
    ULONG version;
    bool taken;
  };
  // A block is refused when its recorded size differs from the bytes given or its version is not
  // known. A shorter block that agrees with itself is taken as far as it goes: at 100 bytes the
  // name survives, while the send command, cut part way, falls back to its default.
  const Row rows[] = {
      {"shorter than its header", 4, 4, 1, false},
      {"its size is not its own", sizeof(EXT_PARM), 100, 1, false},
      {"a later version", sizeof(EXT_PARM), sizeof(EXT_PARM), 2, false},
      {"version 0", sizeof(EXT_PARM), sizeof(EXT_PARM), 0, false},
      {"cut inside the send command", 100, 100, 1, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXT_PARM block = good;
    block.cb = row.stored_cb;
    block.version = row.version;
    // got still holds the previous call's values, so a refused block has to overwrite it with the
    // defaults and not just return FALSE.
    EXPECT_EQ(ExtParmFromBytes(&kExternalProtocol, &block, row.cb, &got), row.taken);
    EXPECT_STREQ(got.sendCommand, "");  // the default, never half a command
    EXPECT_STREQ(got.name, row.taken ? "MINE" : "EXTERNAL");
  }
  // Texts without an end, a name that is no name.
  EXT_PARM bad;
  // No text in this block has a terminator. It is still accepted: the command is cut to
  // EXT_COMMAND_LEN - 1 characters to make room for one, and the name, which holds a control
  // character, is replaced by the default.
  std::memset(&bad, 'A', sizeof bad);
  bad.cb = sizeof bad;
  bad.version = 1;
  bad.name[3] = '\x01';
  EXPECT_TRUE(ExtParmFromBytes(&kExternalProtocol, &bad, sizeof bad, &got));
  EXPECT_STREQ(got.name, "EXTERNAL");
  EXPECT_EQ(std::strlen(got.sendCommand), EXT_COMMAND_LEN - 1u);
  // ZMODEM's name is its own, whatever the block holds.
  EXPECT_TRUE(ExtParmFromBytes(&kZmodemProtocol, &good, sizeof good, &got));
  EXPECT_STREQ(ExtProtocolName(&kZmodemProtocol, &got), "ZMODEM");
}

TEST(ExtAbort, KermitErrorPacketsCarryBothBlockChecks) {
  BYTE out[EXT_ABORT_MAX];
  // An F packet gkermit sent, rebuilt: the same bytes, the same 3-character CRC.
  ULONG n = KermitPacket(1, 'F', "My File ", 3, out);
  EXPECT_EQ(std::string((char*)out, n), "\x01-!FMy File )T/\r");
  n = AbortSequence(&kKermitProtocol, out);
  // The first packet is 15 bytes with a one-character check: the bytes from the length to the text
  // sum to 1036, whose low six bits are 12, and 12 + 32 is ','. The second starts at index 15,
  // which puts its type at 18.
  std::string both((char*)out, n);
  EXPECT_EQ(both.substr(0, 15), "\x01, ECancelled,\r");
  EXPECT_EQ(both[15], '\x01');
  EXPECT_EQ(both[18], 'E');
  EXPECT_EQ(both.substr(both.size() - 4), "\r\x03\x03\x03");
  n = AbortSequence(&kZmodemProtocol, out);
  EXPECT_EQ(std::string((char*)out, n), std::string(8, '\x18') + std::string(8, '\x08'));
  // Nothing is known of how an arbitrary program is cancelled, so there are no bytes to send.
  EXPECT_EQ(AbortSequence(&kExternalProtocol, out), 0u);
}

TEST(ExtOneLine, CutsBetweenCharacters) {
  CHAR text[8];
  Say(text, sizeof text, "%s", "abcdeé");  // é is two bytes: 7 would cut it
  EXPECT_STREQ(text, "abcdeé");
  // This text is 8 bytes and only 7 fit beside the terminator. Byte 7 would be the first half of
  // é, so the whole character is dropped and 6 bytes remain.
  Say(text, sizeof text, "%s", "abcdefé");
  EXPECT_STREQ(text, "abcdef");
}

// The program's start, exit and stop, with real programs.
TEST(ExtChildProgram, StartExitAndStop) {
  CHILD_PROGRAM child;
  CHAR reason[CHILD_REASON_LEN];
  const char* missing[] = {"no-such-program-at-all", nullptr};
  EXPECT_FALSE(ChildStart(&child, missing, nullptr, reason));
  EXPECT_STREQ(reason, "no-such-program-at-all: no such program");

  // Output, error output and the exit status, with the line's bytes echoed by cat.
  const char* cat[] = {"sh", "-c", "echo on-error >&2; cat; exit 4", nullptr};
  ASSERT_TRUE(ChildStart(&child, cat, "/", reason)) << reason;
  EXPECT_EQ(ChildWrite(&child, "ping", 4), 4);
  std::string out, err;
  char buf[64];
  // Output arrives in pieces of any size, so both streams are gathered until "ping" (4 bytes) and
  // "on-error\n" (9) are complete. The count only bounds the wait.
  for (int i = 0; i < 60000 && (out.size() < 4 || err.size() < 9); i++) {
    ChildWaitReady(&child, TRUE, FALSE, 10);
    LONG n = ChildRead(&child, CHILD_OUT, buf, sizeof buf);
    if (n > 0) out.append(buf, (size_t)n);
    n = ChildRead(&child, CHILD_ERR, buf, sizeof buf);
    if (n > 0) err.append(buf, (size_t)n);
  }
  EXPECT_EQ(out, "ping");
  EXPECT_EQ(err, "on-error\n");
  // Only the writing direction is shut. cat then reads end of file and finishes, which lets the
  // shell go on to exit 4.
  shutdown(child.fdLine, SHUT_WR);  // cat sees its input end
  for (int i = 0; i < 60000 && !ChildExited(&child); i++) ChildWaitReady(&child, FALSE, FALSE, 10);
  ASSERT_TRUE(child.fExited);
  EXPECT_EQ(child.exitCode, 4);
  CHAR how[48];
  ChildExitText(&child, how, sizeof how);
  EXPECT_STREQ(how, "ended with status 4");
  ChildClose(&child);

  // Stop: a program that ignores SIGTERM and has started another is ended all the same,
  // the other one with it.
  const char* stubborn[] = {"sh", "-c", "trap '' TERM; sleep 600 & echo $!; wait", nullptr};
  ASSERT_TRUE(ChildStart(&child, stubborn, nullptr, reason));
  std::string pid_text;
  // Waiting for the newline keeps a half-read number from being used as the pid. It also means the
  // trap is already set when ChildStop is called, as the shell prints the pid after it.
  for (int i = 0; i < 60000 && pid_text.find('\n') == std::string::npos; i++) {
    ChildWaitReady(&child, TRUE, FALSE, 10);
    LONG n = ChildRead(&child, CHILD_OUT, buf, sizeof buf);
    if (n > 0) pid_text.append(buf, (size_t)n);
  }
  int sleeper = std::atoi(pid_text.c_str());
  // A pid of 0 would make the kill below address the test's own process group.
  ASSERT_GT(sleeper, 0);
  ChildStop(&child, 200);
  EXPECT_TRUE(child.fExited);
  // A program ended by a signal has no status of its own, so exitCode is -1 and exitSignal tells
  // which signal it was.
  EXPECT_EQ(child.exitCode, -1);
  EXPECT_EQ(child.exitSignal, SIGKILL);
  // The sleeper was in the program's group: it is gone (or a zombie nobody waits for).
  for (int i = 0; i < 6000 && kill(sleeper, 0) == 0; i++) {
    // kill with signal 0 also succeeds for a zombie, so the state is read from /proc, where it
    // follows the name in parentheses: ") Z" means ended but not yet waited for.
    std::string stat;
    FILE* f = std::fopen(("/proc/" + std::to_string(sleeper) + "/stat").c_str(), "r");
    if (f == nullptr) break;
    char line[256] = "";
    if (std::fgets(line, sizeof line, f)) stat = line;
    std::fclose(f);
    if (stat.find(") Z") != std::string::npos) break;
    usleep(10000);
  }
  EXPECT_EQ(ChildWrite(&child, "x", 1), -1);  // its input has gone: no SIGPIPE, -1
  ChildClose(&child);
}

}  // namespace
