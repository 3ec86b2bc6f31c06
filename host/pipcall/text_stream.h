// text_stream.h - the streams the host's fopen hands to a plug-in.
//
// A plug-in tests the stream with its own feof, so the stream must be a FILE of the C library
// both share: a cookie stream (fopencookie) over the file, which in text mode reads CR LF as LF
// the way the original platform's text streams do, and in binary mode passes bytes unchanged.
// The stream counts the bytes taken from the file so the host can show progress. Over a pipe
// or a terminal it lets the host wait for the writer (SourceWait), so the line goes on meanwhile.
// Its reads go through a FileReader, the seam at which a test makes the file fail part-way.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace mirravane {

struct StreamProgress {
  std::uint64_t file_bytes = 0;  // size of the file when opened
  std::uint64_t read_bytes = 0;  // bytes taken from the file so far
  bool at_end = false;           // the file was read to its end (not a read error)
  int error = 0;                 // errno of a read error, 0 if none
};

// The stream's read edge; behaves like read(2). The base class makes the real call.
class FileReader {
 public:
  virtual ~FileReader() = default;
  virtual ssize_t Read(int fd, void* buffer, std::size_t size);
};

// The real reads; lives for the whole program.
FileReader& SystemFileReader();

// What a stream over a pipe, a FIFO, a socket or a terminal does before each read: it may wait
// there for its writer while the host keeps the line going. Called with the descriptor and
// whether the reader has had whole lines so far (the last byte it got ended a line, or it got
// none); 0 once fd is readable (or at its end, or failed: the read then says), else the errno
// the read fails with instead (EINTR, as a stop signal does). Streams over regular files and
// block devices never call it.
using SourceWait = std::function<int(int fd, bool between_lines)>;

// Opens `linux_path` for reading; `binary` keeps CR LF. `progress` (may be null) is updated as
// the stream is read and must outlive it, as must `reader`. Returns null with errno set on
// failure. A read error ends the stream for good: what was read before it is delivered first.
FILE* OpenTextStream(const char* linux_path, bool binary, StreamProgress* progress,
                     FileReader& reader = SystemFileReader(), SourceWait wait = {});
// The same over a descriptor already open for reading, which the stream then owns (it is closed
// also when the stream cannot be made). A read that a stop signal interrupts fails with EINTR.
FILE* OpenTextStreamFd(int fd, bool binary, StreamProgress* progress,
                       FileReader& reader = SystemFileReader(), SourceWait wait = {});

}  // namespace mirravane
