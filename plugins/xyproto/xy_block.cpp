/*
 * xy_block.cpp - framing and checking blocks, and block 0's text.
 *
 * The CRC is table-driven, one table built at compile time, so a 1K block costs a lookup per
 * byte. The parser looks only inside the bytes it is given and never trusts the header's
 * claims about them; block 0's fields are read with overflow checks, since any bytes may come.
 */
#include <stdio.h>
#include <string.h>

#include "xy_block.h"

struct CrcTable {
  USHORT entry[256];
  constexpr CrcTable() : entry() {
    for (int i = 0; i < 256; i++) {
      USHORT crc = (USHORT)(i << 8);
      for (int bit = 0; bit < 8; bit++)
        crc = (USHORT)((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
      entry[i] = crc;
    }
  }
};
static constexpr CrcTable kCrc;

USHORT XyCrc16(const BYTE* data, ULONG cb) {
  USHORT crc = 0;
  for (ULONG i = 0; i < cb; i++) crc = (USHORT)((crc << 8) ^ kCrc.entry[(crc >> 8) ^ data[i]]);
  return crc;
}

BYTE XySum(const BYTE* data, ULONG cb) {
  BYTE sum = 0;
  for (ULONG i = 0; i < cb; i++) sum = (BYTE)(sum + data[i]);
  return sum;
}

ULONG XyFrameLength(BYTE header, BOOL crc) {
  ULONG size = header == XY_SOH ? 128 : header == XY_STX ? 1024 : 0;
  if (size == 0) return 0;
  return 3 + size + (crc ? 2 : 1);
}

ULONG XyFrameBlock(BYTE* out, BYTE number, const BYTE* data, ULONG size, BOOL crc) {
  out[0] = size == 1024 ? XY_STX : XY_SOH;
  out[1] = number;
  out[2] = (BYTE)~number;
  memcpy(out + 3, data, size);
  if (!crc) {
    out[3 + size] = XySum(data, size);
    return 3 + size + 1;
  }
  USHORT check = XyCrc16(data, size);
  out[3 + size] = (BYTE)(check >> 8);
  out[4 + size] = (BYTE)check;
  return 3 + size + 2;
}

ULONG XyParseBlock(const BYTE* frame, ULONG cb, BOOL crc, BYTE* number, ULONG* size) {
  if (cb < 1) return XY_BLOCK_SHORT;
  ULONG length = XyFrameLength(frame[0], crc);
  if (length == 0) return XY_BLOCK_NO_HEADER;
  if (cb < length) return XY_BLOCK_SHORT;
  if ((BYTE)(frame[1] ^ frame[2]) != 0xFF) return XY_BLOCK_BAD_NUMBER;
  ULONG n = length - 3 - (crc ? 2 : 1);
  if (crc) {
    USHORT check = (USHORT)((frame[3 + n] << 8) | frame[4 + n]);
    if (XyCrc16(frame + 3, n) != check) return XY_BLOCK_BAD_CHECK;
  } else if (XySum(frame + 3, n) != frame[3 + n]) {
    return XY_BLOCK_BAD_CHECK;
  }
  *number = frame[1];
  *size = n;
  return XY_BLOCK_OK;
}

ULONG XyFormatHeader(const XY_FILE_INFO* pfi, BYTE* data) {
  CHAR fields[64];
  ULONG name = (ULONG)strnlen(pfi->szName, XY_NAME_LEN - 1);
  ULONG cbFields = 0;

  memset(data, 0, 1024);
  if (pfi->size >= 0) {
    if (pfi->mode != 0)
      snprintf(fields, sizeof fields, "%ld %lo %lo", (long)pfi->size, (unsigned long)pfi->mtime,
               (unsigned long)pfi->mode);
    else
      snprintf(fields, sizeof fields, "%ld %lo", (long)pfi->size, (unsigned long)pfi->mtime);
    cbFields = (ULONG)strlen(fields);
  }
  /* name, NUL, fields, and a NUL after them so a reader finds their end */
  ULONG need = name + 1 + cbFields + 1;
  if (name == 0 || need > 1024) return 0;
  memcpy(data, pfi->szName, name);
  memcpy(data + name + 1, fields, cbFields);
  return need <= 128 ? 128 : 1024;
}

/* Reads digits of base from *p up to end; FALSE when there are none or they overflow max. */
static BOOL ReadNumber(const BYTE** p, const BYTE* end, ULONG base, unsigned long long max,
                       unsigned long long* value) {
  unsigned long long v = 0;
  const BYTE* q = *p;
  while (q < end && *q == ' ') q++;
  const BYTE* first = q;
  for (; q < end && *q >= '0' && *q < '0' + base; q++) {
    v = v * base + (ULONG)(*q - '0');
    if (v > max) return FALSE;
  }
  if (q == first) return FALSE;
  *p = q;
  *value = v;
  return TRUE;
}

BOOL XyParseHeader(const BYTE* data, ULONG size, XY_FILE_INFO* pfi, BOOL* end) {
  const BYTE* nul = (const BYTE*)memchr(data, 0, size);
  memset(pfi, 0, sizeof *pfi);
  pfi->size = -1;
  *end = FALSE;
  if (nul == NULL) return FALSE;
  ULONG name = (ULONG)(nul - data);
  if (name == 0) {
    *end = TRUE;
    return TRUE;
  }
  ULONG keep = name < XY_NAME_LEN - 1 ? name : XY_NAME_LEN - 1;
  if (keep < name) {
    ULONG cut = keep;
    while (cut > 0 && (data[cut] & 0xC0) == 0x80) cut--; /* not inside a character */
    if (cut > 0) keep = cut; /* a name of no characters at all is cut at a byte */
  }
  memcpy(pfi->szName, data, keep);
  pfi->szName[keep] = '\0';

  /* The fields end at the next NUL or the block's end. */
  const BYTE* p = nul + 1;
  const BYTE* stop = (const BYTE*)memchr(p, 0, size - name - 1);
  if (stop == NULL) stop = data + size;
  unsigned long long value;
  if (!ReadNumber(&p, stop, 10, 0x7FFFFFFF, &value)) return TRUE;
  pfi->size = (LONG)value;
  if (!ReadNumber(&p, stop, 8, 0xFFFFFFFFull, &value)) return TRUE;
  pfi->mtime = (ULONG)value;
  if (!ReadNumber(&p, stop, 8, 0xFFFFFFFFull, &value)) return TRUE;
  pfi->mode = (ULONG)value;
  return TRUE;
}
