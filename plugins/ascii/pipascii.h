/*
 * pipascii.h - dialog and control ids of the ASCII upload plug-in. Included by the plug-in's
 * source and by its resource script, so it holds #defines only.
 */
#ifndef PIPASCII_H
#define PIPASCII_H

#define DLG_OPTIONS 100  /* "ASCII Upload Options" */
#define DLG_TRANSFER 101 /* "Ascii Transfer" */
#define TXT_DELAY 102
#define TXT_MS 103
#define CHK_ECHO 201
#define ENT_DELAY 202
#define TXT_FILENAME 210
#define TXT_COUNT 211

#endif /* PIPASCII_H */
