// streams_test.cpp - the host's own parts behind the plug-in's services: the text stream its
// fopen returns (and its waits on a pipe), the receive buffer and the progress line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/progress_meter.h"
#include "pipcall/receive_buffer.h"
#include "pipcall/text_stream.h"

namespace mirravane {
namespace {

// Drains the stream through fgetc, keeping c as an int so that a 0xff byte (255) is not mistaken
// for EOF. EOF also stands for a read error, hence the feof check.
std::string ReadAll(FILE* f) {
  std::string out;
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) out += static_cast<char>(c);
  EXPECT_TRUE(std::feof(f)) << "the end is seen by the shared C library's feof";
  return out;
}

TEST(TextStream, CrLfBecomesLfInTextModeOnly) {
  struct Row {
    std::string file, text, binary;
  };
  std::string big(40000, 'a');
  big[16383] = '\r';  // a CR LF pair split across the stream's read blocks
  big[16384] = '\n';
  std::string big_text = big;
  big_text.erase(16383, 1);
  // Only a CR directly before an LF is dropped: in "\r\r\n\n" the first CR stays and the second
  // goes, giving "\r\n\n". The explicit length 4 keeps the leading NUL from ending the string.
  const Row rows[] = {
      {"a\r\nb\r\n", "a\nb\n", "a\r\nb\r\n"},
      {"lone\rcr\r", "lone\rcr\r", "lone\rcr\r"},
      {"\r\r\n\n", "\r\n\n", "\r\r\n\n"},
      {"", "", ""},
      {std::string("\0\x1a\xff\r", 4), std::string("\0\x1a\xff\r", 4),
       std::string("\0\x1a\xff\r", 4)},
      {big, big_text, big},
  };
  std::string path = std::filesystem::temp_directory_path() / "mirravane-stream-test";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file.substr(0, 20));
    // The temporary ofstream closes at the end of this statement, so the bytes are on disk before
    // the stream opens the file.
    std::ofstream(path, std::ios::binary) << row.file;
    for (bool binary : {false, true}) {
      StreamProgress progress;
      FILE* f = OpenTextStream(path.c_str(), binary, &progress);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(progress.file_bytes, row.file.size());
      EXPECT_EQ(ReadAll(f), binary ? row.binary : row.text);
      EXPECT_TRUE(progress.at_end);
      // Progress counts bytes of the file, not characters delivered: "a\r\nb\r\n" counts 6 in text
      // mode though the reader gets 4.
      EXPECT_EQ(progress.read_bytes, row.file.size());
      EXPECT_EQ(std::fclose(f), 0);
    }
  }
  std::filesystem::remove(path);
  EXPECT_EQ(OpenTextStream("/nonexistent/file", false, nullptr), nullptr);
  EXPECT_EQ(OpenTextStream("/tmp", false, nullptr), nullptr) << "a folder is not a file";
}

// Over a pipe the stream lets the host wait before each read, telling it whether the reader
// is between lines; the wait's refusal fails the read with its errno. A regular file is read
// without it.
TEST(TextStream, APipeIsWaitedForBetweenReadsAndARegularFileIsNot) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::vector<bool> asked;  // between_lines, at each wait
  int refuse_after = 2;     // the wait lets the first two reads go
  auto wait = [&](int fd, bool between_lines) {
    EXPECT_EQ(fd, fds[0]);
    asked.push_back(between_lines);
    return static_cast<int>(asked.size()) > refuse_after ? EINTR : 0;
  };
  StreamProgress progress;
  FILE* f = OpenTextStreamFd(fds[0], false, &progress, SystemFileReader(), wait);
  ASSERT_NE(f, nullptr);
  auto feed = [&](const char* text) {
    ASSERT_EQ(write(fds[1], text, std::strlen(text)), static_cast<ssize_t>(std::strlen(text)));
  };
  feed("one\ntw");
  std::string got;
  for (int i = 0; i < 6; ++i) got += static_cast<char>(std::fgetc(f));
  feed("o\n");
  for (int i = 0; i < 2; ++i) got += static_cast<char>(std::fgetc(f));
  EXPECT_EQ(got, "one\ntwo\n");
  EXPECT_EQ(std::fgetc(f), EOF) << "the wait refused the third read";
  EXPECT_EQ(progress.error, EINTR);
  // Before anything, within "tw", after "o\n".
  EXPECT_EQ(asked, (std::vector<bool>{true, false, true}));
  std::fclose(f);
  close(fds[1]);

  const std::string path = std::filesystem::temp_directory_path() / "mirravane-stream-wait";
  std::ofstream(path, std::ios::binary) << "file\n";
  asked.clear();
  f = OpenTextStream(path.c_str(), false, &progress, SystemFileReader(), wait);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAll(f), "file\n");
  EXPECT_TRUE(asked.empty());
  std::fclose(f);
  std::filesystem::remove(path);
}

// A plug-in may count a file first and then send it: a regular file's stream says where it is
// (in the bytes it delivered) and goes back to its start, reading the same bytes again, the
// progress counted anew. A pipe's says where it is but cannot go back; no other seek exists.
TEST(TextStream, AFileGoesBackToItsStartAndAPipeDoesNot) {
  const std::string path = std::filesystem::temp_directory_path() / "mirravane-stream-rewind";
  const std::string file = "one\r\ntwo\rthree\r";  // a held CR at the end of the file
  std::ofstream(path, std::ios::binary) << file;
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    StreamProgress progress;
    FILE* f = OpenTextStream(path.c_str(), binary, &progress);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::ftell(f), 0);
    const std::string first = ReadAll(f);
    EXPECT_EQ(first, binary ? file : "one\ntwo\rthree\r");
    EXPECT_EQ(std::ftell(f), static_cast<long>(first.size()));
    EXPECT_TRUE(progress.at_end);
    ASSERT_EQ(std::fseek(f, 0, SEEK_SET), 0);
    EXPECT_EQ(progress.read_bytes, 0u);
    EXPECT_FALSE(progress.at_end);
    EXPECT_EQ(std::ftell(f), 0);
    EXPECT_EQ(ReadAll(f), first);
    EXPECT_EQ(progress.read_bytes, file.size());
    EXPECT_NE(std::fseek(f, 0, SEEK_END), 0);
    std::fclose(f);
  }
  std::filesystem::remove(path);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "ab\n", 3), 3);
  close(fds[1]);
  FILE* f = OpenTextStreamFd(fds[0], false, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::ftell(f), 0);
  EXPECT_EQ(std::fgetc(f), 'a');
  errno = 0;
  EXPECT_NE(std::fseek(f, 0, SEEK_SET), 0);
  EXPECT_EQ(errno, ESPIPE);
  std::fclose(f);
}

TEST(ReceiveBuffer, KeepsOrderAcrossTheWrapAndStopsWhenFull) {
  ReceiveBuffer rx(8);
  std::uint8_t bytes[12];
  for (int i = 0; i < 12; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  rx.Push({bytes, 6});
  EXPECT_EQ(rx.Pop(), 0);
  EXPECT_EQ(rx.Pop(), 1);
  // Four bytes remain after the two pops, so 6 to 9 fit and 10 and 11 are dropped; nothing unread
  // is overwritten.
  rx.Push({bytes + 6, 6});  // wraps; room for 4 only
  EXPECT_EQ(rx.size(), 8u);
  EXPECT_EQ(rx.room(), 0u);
  for (int want : {2, 3, 4, 5, 6, 7, 8, 9}) EXPECT_EQ(rx.Pop(), want);
  // Empty gives -1, which no byte value can equal.
  EXPECT_EQ(rx.Pop(), -1);
}

TEST(ProgressMeter, LineShowsCountPercentRateAndEta) {
  ProgressMeter meter(nullptr, "up.txt", 1000);
  auto start = ProgressMeter::Clock::now();
  // 250 bytes in 5 s is 50 a second, so the remaining 750 take 15 s.
  std::string line = meter.Line(250, start + std::chrono::seconds(5));
  EXPECT_EQ(line.substr(0, 31), "up.txt  250/1000 bytes  25%  50");
  EXPECT_NE(line.find("ETA 0:15"), std::string::npos) << line;
  // A total of 0 means the size is unknown, so the line shows the bare count without a total.
  ProgressMeter unknown(nullptr, "pipe", 0);
  EXPECT_EQ(unknown.Line(0, start).substr(0, 13), "pipe  0 bytes");
}

}  // namespace
}  // namespace mirravane
