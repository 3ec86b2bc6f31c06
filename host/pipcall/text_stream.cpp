// text_stream.cpp - a read-only cookie stream with CR LF -> LF translation.
//
// The translation keeps one byte of look-ahead: a CR at the end of a block is held back until
// the next block shows whether an LF follows. A lone CR stays a CR. Nothing else changes. A CR
// held back when the file ends or fails is delivered as it is, before the end or the error.
// Before each read of a pipe or a terminal, the host's SourceWait may wait for data. A stream
// over a regular file can tell where it is and go back to its start (a plug-in that counts the
// file first, then sends it); no other seek is offered, since a position in translated bytes
// has no offset in the file behind it.
#include "pipcall/text_stream.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "signals/stop_signals.h"

namespace mirravane {
namespace {

struct Cookie {
  int fd = -1;
  bool binary = false;
  bool held_cr = false;  // a CR read at the end of the last block, not yet delivered
  bool eof = false;
  int error = 0;
  StreamProgress* progress = nullptr;
  FileReader* reader = nullptr;
  SourceWait wait;        // empty for regular files
  int last_given = '\n';  // the last byte handed to the reader; none yet counts as a line end
  unsigned char buf[16384];
  unsigned char out[sizeof buf + 1];  // translated bytes not yet delivered
  std::size_t out_pos = 0;
  std::size_t out_len = 0;
  bool rewindable = false;      // a regular file
  std::uint64_t delivered = 0;  // bytes handed to the stream since the start
};

ssize_t ReadRaw(Cookie* c, unsigned char* out, std::size_t n) {
  for (;;) {
    const int refused =
        c->wait ? c->wait(c->fd, c->last_given == '\n' || c->last_given == '\r') : 0;
    if (refused != 0) {
      errno = refused;
      c->error = refused;
      if (c->progress) c->progress->error = refused;
      return -1;
    }
    ssize_t got = c->reader->Read(c->fd, out, n);
    if (got >= 0) {
      if (got == 0) {
        c->eof = true;
        if (c->progress) c->progress->at_end = true;
      } else if (c->progress) {
        c->progress->read_bytes += static_cast<std::uint64_t>(got);
      }
      return got;
    }
    // A signal that stops the program ends a read that waits (a pipe, a FIFO, a terminal).
    if (errno != EINTR || StopSignal() != 0) {
      c->error = errno;
      if (c->progress) c->progress->error = errno;
      return -1;
    }
  }
}

// Translates the next raw block into c->out; false at the end of the file or on an error.
bool Refill(Cookie* c) {
  c->out_pos = c->out_len = 0;
  while (c->out_len == 0) {
    if (c->eof || c->error != 0) {
      if (!c->held_cr) return false;
      c->held_cr = false;
      c->out[c->out_len++] = '\r';
      return true;
    }
    ssize_t got = ReadRaw(c, c->buf, sizeof c->buf);
    if (got < 0) continue;  // a held CR goes out first, then the error
    std::size_t n = static_cast<std::size_t>(got);
    for (std::size_t i = 0; i < n; ++i) {
      unsigned char b = c->buf[i];
      if (c->held_cr) {
        c->held_cr = false;
        if (b != '\n') c->out[c->out_len++] = '\r';  // a lone CR stays
      }
      if (b == '\r') {
        c->held_cr = true;  // decided by the byte after it
        continue;
      }
      c->out[c->out_len++] = b;
    }
  }
  return true;
}

ssize_t CookieRead(void* cookie, char* out, std::size_t size) {
  auto* c = static_cast<Cookie*>(cookie);
  if (c->binary) {
    if (c->error != 0) return -1;
    ssize_t got = ReadRaw(c, reinterpret_cast<unsigned char*>(out), size);
    if (got > 0) {
      c->last_given = static_cast<unsigned char>(out[got - 1]);
      c->delivered += static_cast<std::uint64_t>(got);
    }
    return got;
  }
  if (c->out_pos == c->out_len && !Refill(c)) return c->error != 0 ? -1 : 0;
  std::size_t n = std::min(size, c->out_len - c->out_pos);
  std::memcpy(out, c->out + c->out_pos, n);
  c->out_pos += n;
  if (n > 0) c->last_given = c->out[c->out_pos - 1];
  c->delivered += n;
  return static_cast<ssize_t>(n);
}

// Where the stream is (SEEK_CUR by 0, as ftell asks) and back to the start (SEEK_SET to 0);
// anything else fails with ESPIPE or EINVAL.
int CookieSeek(void* cookie, off64_t* offset, int whence) {
  auto* c = static_cast<Cookie*>(cookie);
  if (whence == SEEK_CUR && *offset == 0) {
    *offset = static_cast<off64_t>(c->delivered);
    return 0;
  }
  if (!c->rewindable) {
    errno = ESPIPE;
    return -1;
  }
  if (whence != SEEK_SET || *offset != 0) {
    errno = EINVAL;
    return -1;
  }
  if (lseek(c->fd, 0, SEEK_SET) != 0) return -1;
  c->held_cr = c->eof = false;
  c->error = 0;
  c->last_given = '\n';
  c->out_pos = c->out_len = 0;
  c->delivered = 0;
  if (c->progress) {
    c->progress->read_bytes = 0;
    c->progress->at_end = false;
    c->progress->error = 0;
  }
  return 0;
}

int CookieClose(void* cookie) {
  std::unique_ptr<Cookie> c(static_cast<Cookie*>(cookie));
  return close(c->fd);
}

}  // namespace

ssize_t FileReader::Read(int fd, void* buffer, std::size_t size) { return read(fd, buffer, size); }

FileReader& SystemFileReader() {
  static FileReader real;
  return real;
}

FILE* OpenTextStream(const char* linux_path, bool binary, StreamProgress* progress,
                     FileReader& reader, SourceWait wait) {
  int fd = open(linux_path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return OpenTextStreamFd(fd, binary, progress, reader, std::move(wait));
}

FILE* OpenTextStreamFd(int fd, bool binary, StreamProgress* progress, FileReader& reader,
                       SourceWait wait) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(fd);
    errno = e;
    return nullptr;
  }
  auto cookie = std::make_unique<Cookie>();
  cookie->fd = fd;
  cookie->binary = binary;
  cookie->progress = progress;
  cookie->reader = &reader;
  if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) cookie->wait = std::move(wait);
  if (progress != nullptr) {
    *progress = StreamProgress{};
    progress->file_bytes = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  }
  cookie->rewindable = S_ISREG(st.st_mode);
  cookie_io_functions_t io = {CookieRead, nullptr, CookieSeek, CookieClose};
  FILE* f = fopencookie(cookie.get(), "r", io);
  if (f == nullptr) {
    close(fd);
    return nullptr;
  }
  cookie.release();
  return f;
}

}  // namespace mirravane
