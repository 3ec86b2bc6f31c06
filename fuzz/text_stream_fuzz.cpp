// text_stream_fuzz.cpp - the host's text stream (CR LF read as LF) on arbitrary file bytes in
// arbitrary reads.
//
// A FileReader serves the file in pieces of the input's choosing, with interrupted calls and,
// if asked, a read error after the last byte; the reader side mixes fgetc and fread. Expected:
// text mode gives every CR LF as LF and keeps lone CRs (also across read boundaries and at the
// end), binary mode the bytes unchanged; an error ends the stream after all data before it;
// the progress counts every byte and says whether the end was reached.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include "fuzz_check.h"
#include "pipcall/text_stream.h"

// The stream gives up an interrupted read only when a stop signal came; none comes here, so an
// interruption is retried as in a program that nobody stops.
namespace mirravane {
int StopSignal() { return 0; }
}  // namespace mirravane

namespace {

// Serves `file` in pieces; after it, 0 (the end) or the error, for good.
class PieceReader final : public mirravane::FileReader {
 public:
  PieceReader(std::string file, std::vector<std::uint8_t> plan, int error)
      : file_(std::move(file)), plan_(std::move(plan)), error_(error) {}

  ssize_t Read(int, void* buffer, std::size_t size) override {
    const std::uint8_t step = plan_.empty() ? 0xFF : plan_[next_++ % plan_.size()];
    if (step == 0 && interruptions_ < 1000) {  // an interrupted call, as a signal makes one
      ++interruptions_;
      errno = EINTR;
      return -1;
    }
    if (at_ == file_.size()) {
      if (error_ == 0) return 0;
      errno = error_;
      return -1;
    }
    std::size_t n = std::min({size, file_.size() - at_, static_cast<std::size_t>(step)});
    if (n == 0) n = 1;  // a piece of 0 bytes would read as the end
    std::copy_n(file_.data() + at_, n, static_cast<char*>(buffer));
    at_ += n;
    served_ += n;
    return static_cast<ssize_t>(n);
  }
  std::size_t served() const { return served_; }

 private:
  std::string file_;
  std::vector<std::uint8_t> plan_;
  int error_;
  std::size_t next_ = 0, at_ = 0, served_ = 0;
  int interruptions_ = 0;
};

std::string WithoutCrLf(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;  // the LF stays
    out += s[i];
  }
  return out;
}

struct EmptyFile {
  EmptyFile() {
    char tmpl[] = "/tmp/fuzz-stream-XXXXXX";
    int fd = mkstemp(tmpl);
    FUZZ_CHECK(fd >= 0, "a temporary file");
    close(fd);
    path = tmpl;
  }
  ~EmptyFile() { unlink(path.c_str()); }
  std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static EmptyFile opened;  // the stream opens a real file; its bytes come from the reader
  FuzzedDataProvider in(data, size);
  const bool binary = in.ConsumeBool();
  const int error = in.ConsumeBool() ? (in.ConsumeBool() ? EIO : ENXIO) : 0;
  const std::vector<std::uint8_t> reads = in.ConsumeBytes<std::uint8_t>(8);  // the plug-in's
  const std::vector<std::uint8_t> plan = in.ConsumeBytes<std::uint8_t>(8);   // the file's
  const std::string file = in.ConsumeRemainingBytesAsString();

  PieceReader reader(file, plan, error);
  mirravane::StreamProgress progress;
  FILE* f = mirravane::OpenTextStream(opened.path.c_str(), binary, &progress, reader);
  FUZZ_CHECK(f != nullptr, "the stream opens");
  std::string got;
  for (std::size_t k = 0; !std::feof(f) && !std::ferror(f); ++k) {
    const std::uint8_t how = reads.empty() ? 0 : reads[k % reads.size()];
    if (how < 128) {
      int c = std::fgetc(f);
      if (c != EOF) got += static_cast<char>(c);
    } else {
      char buf[128];
      std::size_t n = std::fread(buf, 1, how - 127, f);
      got.append(buf, n);
    }
    FUZZ_CHECK(got.size() <= file.size(), "never more bytes than the file has");
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);

  FUZZ_CHECK(got == (binary ? file : WithoutCrLf(file)), "the file's bytes, CR LF as LF");
  FUZZ_CHECK(failed == (error != 0), "a read error shows as one, after everything before it");
  FUZZ_CHECK(progress.read_bytes == reader.served() && reader.served() == file.size(),
             "every byte taken from the file is counted");
  FUZZ_CHECK(progress.at_end == (error == 0), "the end is reached exactly without an error");
  FUZZ_CHECK(progress.error == error, "the error is reported");
  FUZZ_CHECK(progress.file_bytes == 0, "the size of the file when opened");
  return 0;
}
