/*
 * ext_protocol.cpp - the three protocol rows and the bytes that break a transfer off.
 *
 * ZMODEM: a receiver or sender that reads five CAN in a row ends; eight, then as many
 * backspaces to rub them out on a terminal that shows them, is what ZMODEM programs send.
 * Kermit: the program's own error packet cannot be had once it is stopped, so one is made here,
 * "E" with sequence 0, first with the 1-character check every Kermit takes and then with the
 * 3-character CRC for a session that agreed on it (gkermit takes either), then three Ctrl-C,
 * which a Kermit in packet mode takes as "exit" (packets never hold a bare control character);
 * a Kermit that reads the first ends at once, and the rest is then only a line of noise.
 */
#include "ext_protocol.h"

#include <string.h>

static const CHAR kZrqinit[] = {'*', '*', 0x18, 'B', '0', '0', 0};
static const CHAR kZrinit[] = {'*', '*', 0x18, 'B', '0', '1', 0};
static const CHAR kNone[] = {0};

const EXT_PROTOCOL kZmodemProtocol = {
    "PIPZMODM",
    "ZMODEM",
    "ZMODEM through lrzsz",
    "ZMODEM",
    "sz",
    "rz",
    {"-b", "-vv", NULL},
    {"-b", "-vv", "--restricted", "-E", NULL},
    NULL,
    NULL,
    EXT_ABORT_ZMODEM,
    EXT_STATUS_LRZSZ,
    FALSE,
    "lrzsz",
    kZrinit,
    kZrqinit,
};

const EXT_PROTOCOL kKermitProtocol = {
    "PIPKERMT",
    "KERMIT",
    "Kermit through gkermit",
    "Kermit",
    "gkermit",
    "gkermit",
    {"-X", "-i", NULL},
    {"-X", "-i", "-r", NULL},
    "-s",
    "-P",
    EXT_ABORT_KERMIT,
    EXT_STATUS_LINES,
    FALSE,
    "gkermit",
    kNone,
    kNone,
};

const EXT_PROTOCOL kExternalProtocol = {
    "PIPEXTRN",
    "EXTERNAL",
    "A file transfer program of your choice",
    "External",
    "",
    "",
    {NULL},
    {NULL},
    NULL,
    NULL,
    EXT_ABORT_NONE,
    EXT_STATUS_LINES,
    TRUE,
    NULL,
    kNone,
    kNone,
};

static CHAR ToChar(ULONG x) { return (CHAR)(x + 32); }

/* CRC-16 as Kermit computes it (CCITT polynomial, reflected, starting at 0). */
static ULONG KermitCrc(const BYTE* p, ULONG cb) {
  ULONG crc = 0, i;
  for (i = 0; i < cb; i++) {
    ULONG q = (crc ^ p[i]) & 0x0F;
    crc = (crc >> 4) ^ (q * 010201);
    q = (crc ^ (p[i] >> 4)) & 0x0F;
    crc = (crc >> 4) ^ (q * 010201);
  }
  return crc & 0xFFFF;
}

ULONG KermitPacket(ULONG seq, CHAR type, PCSZ data, ULONG check, BYTE* out) {
  ULONG cbData = (ULONG)strlen(data), n = 0, i, sum = 0;
  ULONG cbCheck = check == 3 ? 3 : 1;
  if (cbData > 80) cbData = 80;
  out[n++] = 0x01; /* the mark */
  out[n++] = (BYTE)ToChar(2 + cbData + cbCheck);
  out[n++] = (BYTE)ToChar(seq % 64);
  out[n++] = (BYTE)type;
  memcpy(out + n, data, cbData);
  n += cbData;
  if (cbCheck == 1) {
    for (i = 1; i < n; i++) sum += out[i];
    out[n++] = (BYTE)ToChar((sum + ((sum & 0xC0) >> 6)) & 0x3F);
  } else {
    ULONG crc = KermitCrc(out + 1, n - 1);
    out[n++] = (BYTE)ToChar((crc >> 12) & 0x0F);
    out[n++] = (BYTE)ToChar((crc >> 6) & 0x3F);
    out[n++] = (BYTE)ToChar(crc & 0x3F);
  }
  out[n++] = '\r';
  return n;
}

ULONG AbortSequence(const EXT_PROTOCOL* pr, BYTE out[EXT_ABORT_MAX]) {
  ULONG n = 0;
  if (pr->abort == EXT_ABORT_ZMODEM) {
    memset(out, 0x18, 8);
    memset(out + 8, 0x08, 8);
    return 16;
  }
  if (pr->abort == EXT_ABORT_KERMIT) {
    n = KermitPacket(0, 'E', "Cancelled", 1, out);
    n += KermitPacket(0, 'E', "Cancelled", 3, out + n);
    memset(out + n, 0x03, 3); /* three Ctrl-C in a row end a Kermit in packet mode too */
    return n + 3;
  }
  return 0;
}

#define KERMIT_MARK 0x01
#define KERMIT_EOL 1 /* the CR after each packet */

static ULONG UnChar(BYTE c) { return c >= 32 ? (ULONG)(c - 32) : 0; }

void TrackPackets(PPACKET_TRACK pt, const BYTE* data, ULONG cb) {
  ULONG i;
  for (i = 0; i < cb; i++) {
    BYTE c = data[i];
    if (pt->state == 2) {
      if (--pt->rest == 0) pt->state = 0;
      continue;
    }
    if (c == KERMIT_MARK) { /* a new packet, even inside a header (the sender started over) */
      pt->state = 1;
      pt->cbHdr = 0;
      pt->hdr[pt->cbHdr++] = c;
      continue;
    }
    if (pt->state == 0) continue;
    pt->hdr[pt->cbHdr++] = c;
    if (pt->cbHdr == 2 && UnChar(pt->hdr[1]) > 0) {
      /* The length counts what follows it: sequence, type, data, check. */
      pt->state = 2;
      pt->rest = UnChar(pt->hdr[1]) + KERMIT_EOL;
    } else if (pt->cbHdr == 7) {
      /* Extended: the length in two characters after the type, then a header check. */
      pt->state = 2;
      pt->rest = UnChar(pt->hdr[4]) * 95 + UnChar(pt->hdr[5]) + KERMIT_EOL;
    }
  }
}

ULONG PacketOwed(const PACKET_TRACK* pt) {
  if (pt->state == 1) return 7 - pt->cbHdr + KERMIT_EOL; /* a header cut: as the longest */
  return pt->state == 2 ? pt->rest : 0;
}
