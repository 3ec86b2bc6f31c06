/*
 * xy_block.h - the bytes of XMODEM and YMODEM blocks: framing, checking, and block 0.
 *
 * A block on the line is a header byte (SOH: 128 data bytes, STX: 1024), its number, the
 * number's complement, the data and a check: one byte of sum, or a CRC-16 (polynomial 0x1021,
 * start 0, high byte first). YMODEM's block 0 carries the file's name, NUL, and then in ASCII
 * its size in decimal, a blank, its modification time in octal and optionally a blank and its
 * mode in octal; a block 0 whose name is empty ends the batch. These functions are pure: the
 * receiver's parser takes any bytes a line may bring.
 */
#ifndef XY_BLOCK_H
#define XY_BLOCK_H

#include "xyproto.h"

#define XY_SOH 0x01
#define XY_STX 0x02
#define XY_EOT 0x04
#define XY_ACK 0x06
#define XY_BS 0x08
#define XY_NAK 0x15
#define XY_CAN 0x18
#define XY_SUB 0x1A
#define XY_CRC_REQUEST 'C'
#define XY_G_REQUEST 'G'

#define XY_FRAME_MAX (3 + 1024 + 2)

/* What XyParseBlock finds. */
#define XY_BLOCK_OK 0
#define XY_BLOCK_SHORT 1      /* fewer bytes than the header announces */
#define XY_BLOCK_NO_HEADER 2  /* the first byte is neither SOH nor STX */
#define XY_BLOCK_BAD_NUMBER 3 /* the number and its complement disagree */
#define XY_BLOCK_BAD_CHECK 4  /* the sum or CRC does not match the data */

USHORT XyCrc16(const BYTE* data, ULONG cb);
BYTE XySum(const BYTE* data, ULONG cb);

/* Bytes of the frame that starts with header (data and check included), 0 for another byte. */
ULONG XyFrameLength(BYTE header, BOOL crc);

/* Writes the frame of block number with size (128 or 1024) data bytes into out, which holds
 * XY_FRAME_MAX bytes; returns its length. */
ULONG XyFrameBlock(BYTE* out, BYTE number, const BYTE* data, ULONG size, BOOL crc);

/* Checks the cb bytes of frame, header first; on XY_BLOCK_OK *number and *size are the
 * block's and its data starts at frame + 3. */
ULONG XyParseBlock(const BYTE* frame, ULONG cb, BOOL crc, BYTE* number, ULONG* size);

/* Writes block 0's data for *pfi into data (1024 bytes, zero-filled) and returns the block's
 * size: 128 when it fits, else 1024; 0 when the name cannot fit even there. A size of -1 is
 * left out, and the time and mode with it. */
ULONG XyFormatHeader(const XY_FILE_INFO* pfi, BYTE* data);

/* Reads block 0's size bytes into *pfi: FALSE when the block holds no NUL-terminated name
 * (damaged), else TRUE with *end set for the empty name that ends the batch. A name longer
 * than XY_NAME_LEN - 1 bytes is cut between UTF-8 characters; a size that is not a number or
 * does not fit a LONG is -1 (unknown). */
BOOL XyParseHeader(const BYTE* data, ULONG size, XY_FILE_INFO* pfi, BOOL* end);

#endif /* XY_BLOCK_H */
