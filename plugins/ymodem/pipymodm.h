/*
 * pipymodm.h - the YMODEM plug-in PIPYMODM ("YMODEM"): what it does, and where its ids are.
 *
 * What the plug-in does. It sends a batch of files to, or receives one from, a program or
 * device that speaks YMODEM: each file opens with block 0, holding its name, NUL, its size in
 * decimal and its modification time in octal, and goes in 1024-byte blocks with CRC-16 (a tail
 * of 128 bytes or less in a 128-byte block); an empty block 0 ends the batch. With YMODEM-g
 * (the receiver asks with 'G' instead of 'C') no block is answered, for lines that make no
 * errors; a damaged block then ends the transfer. Sending, it follows what the receiver asks
 * for; receiving, it asks as the options say. Received files go through the host's received-
 * file streams into its download folder under the sender's names, which the host reduces to
 * plain names; the announced size cuts the padding. Retries, time-outs, CAN and Cancel work as
 * in the XMODEM plug-in; a file that ends short of its announced size is reported and not
 * kept, and the batch goes on. The engine is the shared library in plugins/xyproto/.
 *
 * This header holds #defines only: the resource script includes it too.
 */
#ifndef PIPYMODM_H
#define PIPYMODM_H

#include "xy_ids.h"

#endif /* PIPYMODM_H */
