/*
 * xy_ids.h - the ids of the dialogs and controls of the XMODEM and YMODEM plug-ins.
 *
 * Both modules carry their own templates (pipxmodm.rc, pipymodm.rc) with these ids, so the
 * dialog procedures they share (xy_windows.cpp) serve both; a control one template leaves out
 * is simply not there. This header holds #defines only: the resource scripts include it too.
 */
#ifndef XY_IDS_H
#define XY_IDS_H

#define DLG_XY_OPTIONS 100
#define DLG_XY_NAME 101

/* The options dialog: each label is the static text just before its field. */
#define TXT_XY_VARIANT 110
#define RAD_XY_CHECKSUM 111
#define RAD_XY_CRC 112
#define RAD_XY_1K 113
#define RAD_XY_YMODEM 114
#define RAD_XY_YMODEM_G 115
#define TXT_XY_START_WAIT 120
#define ENT_XY_START_WAIT 121
#define TXT_XY_BLOCK_WAIT 122
#define ENT_XY_BLOCK_WAIT 123
#define TXT_XY_CHAR_WAIT 124
#define ENT_XY_CHAR_WAIT 125
#define TXT_XY_RETRIES 126
#define ENT_XY_RETRIES 127
#define CHK_XY_CUT_SUB 130

/* The name dialog of an XMODEM receive. */
#define TXT_XY_NAME 140
#define ENT_XY_NAME 141

#endif /* XY_IDS_H */
