// xy_block_fuzz.cpp - the XMODEM/YMODEM receiver's block parser, block 0's reader and the
// receiving engine itself on arbitrary bytes.
//
// The first byte picks sums or CRC (bit 0) and the engine's variant (bits 1-3); the rest is
// what the line brings. Expected: a block the parser takes has the size its header names, its
// number agrees with the complement, and framed again gives the same bytes; block 0's reader
// always ends the name within its field and reads back what it would write; the engine, fed
// the bytes and then a line that ends, never crashes, ends every file it opened once, and never
// calls a file whole that is longer than its announced size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "xy_block.h"

namespace {

struct Feed {
  const std::uint8_t* data;
  std::size_t size, pos;
  ULONG now;
  LONG announced;
  std::size_t written;
  int open;
};

LONG Get(void* user, ULONG ms) {
  Feed* f = static_cast<Feed*>(user);
  f->now += 1;
  if (f->pos < f->size) return f->data[f->pos++];
  f->now += ms;
  return XY_ABORT;
}
void Put(void*, const BYTE*, ULONG) {}
BOOL Progress(void*, const XY_PROGRESS*) { return TRUE; }
ULONG Now(void* user) { return static_cast<Feed*>(user)->now; }
BOOL Next(void*, XY_FILE_INFO*) { return FALSE; }
LONG Read(void*, BYTE*, ULONG) { return 0; }
ULONG Create(void* user, const XY_FILE_INFO* pfi) {
  Feed* f = static_cast<Feed*>(user);
  FUZZ_CHECK(f->open == 0, "a file opened while another is open");
  FUZZ_CHECK(std::memchr(pfi->szName, 0, sizeof pfi->szName) != nullptr, "name ends");
  f->open = 1;
  f->announced = pfi->size;
  f->written = 0;
  return XY_CREATE_OK;
}
BOOL Write(void* user, const BYTE*, ULONG cb) {
  static_cast<Feed*>(user)->written += cb;
  return TRUE;
}
BOOL Finish(void* user, BOOL whole) {
  Feed* f = static_cast<Feed*>(user);
  FUZZ_CHECK(f->open == 1, "a file ended that was not open");
  f->open = 0;
  if (whole && f->announced >= 0)
    FUZZ_CHECK(f->written == static_cast<std::size_t>(f->announced), "whole is its size");
  return TRUE;
}

void CheckBlock(const BYTE* frame, std::size_t cb, BOOL crc) {
  BYTE number = 0;
  ULONG size = 0;
  ULONG r = XyParseBlock(frame, static_cast<ULONG>(cb), crc, &number, &size);
  if (r != XY_BLOCK_OK) return;
  FUZZ_CHECK(size == (frame[0] == XY_SOH ? 128u : 1024u), "size from the header");
  FUZZ_CHECK(number == frame[1] && static_cast<BYTE>(~number) == frame[2], "number");
  BYTE again[XY_FRAME_MAX];
  ULONG n = XyFrameBlock(again, number, frame + 3, size, crc);
  FUZZ_CHECK(n <= cb && std::memcmp(again, frame, n) == 0, "framed again the same");
}

void CheckHeader(const BYTE* data, std::size_t cb) {
  XY_FILE_INFO fi;
  BOOL end;
  if (!XyParseHeader(data, static_cast<ULONG>(cb), &fi, &end) || end) return;
  FUZZ_CHECK(std::memchr(fi.szName, 0, sizeof fi.szName) != nullptr, "name ends");
  BYTE block[1024];
  ULONG size = XyFormatHeader(&fi, block);
  FUZZ_CHECK(size == 128 || size == 1024, "a read name fits block 0");
  XY_FILE_INFO back;
  FUZZ_CHECK(XyParseHeader(block, size, &back, &end) && !end, "reads back");
  FUZZ_CHECK(std::strcmp(back.szName, fi.szName) == 0, "same name");
  FUZZ_CHECK(back.size == fi.size, "same size");
  if (fi.size >= 0) FUZZ_CHECK(back.mtime == fi.mtime && back.mode == fi.mode, "same time, mode");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  BOOL crc = data[0] & 1;
  ULONG variant = (data[0] >> 1) % XY_VARIANTS;
  const BYTE* rest = data + 1;
  std::size_t cb = size - 1;

  CheckBlock(rest, cb, crc);
  CheckHeader(rest, cb);

  Feed feed = {rest, cb, 0, 0, -1, 0, 0};
  XY_IO io = {&feed, Get, Put, Progress, Now};
  XY_FILES files;
  std::memset(&files, 0, sizeof files);
  files.user = &feed;
  files.next = Next;
  files.read = Read;
  files.create = Create;
  files.write = Write;
  files.finish = Finish;
  XY_OPTIONS options;
  XyOptionsDefaults(&options, variant);
  XY_PROGRESS progress;
  ULONG rc = XyReceive(&io, &files, &options, "fuzz.bin", &progress);
  FUZZ_CHECK(rc <= XY_FILE_ERROR, "a result the caller knows");
  FUZZ_CHECK(std::memchr(progress.szStatus, 0, sizeof progress.szStatus) != nullptr, "status ends");
  return 0;
}
