/*
 * pipxmodm.h - the XMODEM plug-in PIPXMODM ("XMODEM"): what it does, and where its ids are.
 *
 * What the plug-in does. It sends one file to, or receives one file from, a program or device
 * that speaks XMODEM, in 128-byte blocks with a one-byte sum (XMODEM), with CRC-16
 * (XMODEM-CRC) or in 1024-byte blocks with CRC-16 (XMODEM-1K). Sending, it follows what the
 * receiver asks for: NAK gives sums in 128-byte blocks, 'C' CRC-16, in 1K blocks where the
 * variant is XMODEM-1K. Receiving, it asks with 'C' (with NAK for plain XMODEM) and after three
 * unanswered 'C' falls back to NAK and sums. The protocol carries no file name: pipReceive
 * takes the name from the host or asks for it in a small dialog, and the file goes through the
 * host's received-file streams into its download folder. The last block's padding (SUB, 0x1A)
 * is cut from a received file unless the options say to keep it (a file that itself ends in
 * SUB bytes loses them: XMODEM cannot tell them from padding).
 *
 * Each block is tried up to the set number of times (10) on NAK or a time-out; a repeated block
 * is ACKed and dropped; block numbers that jump, two CAN from the other side, Cancel in the
 * transfer window (which sends CAN x8 and BS x8) end the transfer, and a file that did not come
 * whole is never kept as whole. The engine is the shared library in plugins/xyproto/.
 *
 * This header holds #defines only: the resource script includes it too.
 */
#ifndef PIPXMODM_H
#define PIPXMODM_H

#include "xy_ids.h"

#endif /* PIPXMODM_H */
