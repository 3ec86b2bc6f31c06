/*
 * dialog_ids.h - the ids of the terminal's own dialogs and their controls, and the class of a
 * list's rows. Included by terminal.rc and by the dialogs' source, so it holds #defines only.
 */
#ifndef MIRRAVANE_DIALOG_IDS_H
#define MIRRAVANE_DIALOG_IDS_H

/* A list row: the file dialog's row class (os2::pmctls::kFileRowClass), whose text is one
 * entry; a click focuses it and reports its id, the focus bar marks the choice. */
#define TERM_LIST_ROW_CLASS "PmctlsFileRow"

#define DLG_LINE_SETTINGS 300 /* "Speed and Framing" */
#define TXT_LS_SPEED 301
#define ENT_LS_SPEED 302
#define TXT_LS_FRAMING 303
#define ENT_LS_FRAMING 304
#define TXT_LS_FLOW 305
#define RAD_LS_NONE 306
#define RAD_LS_RTSCTS 307
#define RAD_LS_XONXOFF 308
#define TXT_LS_MESSAGE 309

#define DLG_PROTOCOL 320 /* "Protocol" */
#define TXT_PR_COUNT 321
#define PR_ROWS 8 /* the rows, PR_ROW_FIRST at the top, one id after another */
#define PR_ROW_FIRST 330
#define PR_ROW_1 331
#define PR_ROW_2 332
#define PR_ROW_3 333
#define PR_ROW_4 334
#define PR_ROW_5 335
#define PR_ROW_6 336
#define PR_ROW_7 337

#define DLG_LOG 350 /* "Session Log" */
#define TXT_LOG_NAME 351
#define ENT_LOG_NAME 352
#define TXT_LOG_FOLDER 353
#define TXT_LOG_MESSAGE 354

#define DLG_HEX 370 /* "Send Hex Bytes" */
#define TXT_HEX_BYTES 371
#define ENT_HEX_BYTES 372
#define TXT_HEX_MESSAGE 373

#endif /* MIRRAVANE_DIALOG_IDS_H */
