/*
 * file_dialog_ids.h - the controls of the standard file dialog, by id, and the texts they show.
 *
 * Scripts and tests drive the dialog through these ids (press, type, key, expect-text) and
 * read what it shows. The ids are fixed; the number of list rows follows the screen height
 * (FDLG_MIN_ROWS to FDLG_MAX_ROWS), rows counting up from FDLG_ID_ROW_FIRST from the top.
 * Plain #defines, usable from C, C++ and resource scripts alike.
 */
#ifndef FILE_DIALOG_IDS_H
#define FILE_DIALOG_IDS_H

#define FDLG_ID_OK 1           /* DID_OK: the OK push button */
#define FDLG_ID_CANCEL 2       /* DID_CANCEL: the Cancel push button */
#define FDLG_ID_FOLDER 101     /* static: FDLG_FOLDER_PREFIX and the folder's Linux name */
#define FDLG_ID_FILTER 102     /* static: FDLG_FILTER_PREFIX and the filter, e.g. "*.txt" */
#define FDLG_ID_COUNT 103      /* static: "first-last of total" entries, or FDLG_EMPTY_TEXT */
#define FDLG_ID_MESSAGE 104    /* static: why the last request was refused, else empty */
#define FDLG_ID_NAME_LABEL 105 /* static: "Name:" */
#define FDLG_ID_NAME 106       /* entry field: a typed name, folder or filter */
#define FDLG_ID_ROW_FIRST 200  /* list rows 200, 201, ... from the top (class PmctlsFileRow) */

#define FDLG_MIN_ROWS 4
#define FDLG_MAX_ROWS 12

/* What the static lines and rows show. Names are Linux names ("/srv/up", "~/up" below HOME),
 * with control and bidi characters written as escapes ("\x1b", "\u202e"), which the name
 * field takes back. A row is the mark and the entry: folders end in '/', the folder above is
 * "../". */
#define FDLG_FOLDER_PREFIX "Folder: "
#define FDLG_FILTER_PREFIX "Filter: "
#define FDLG_SELECTED_MARK "> "
#define FDLG_UNSELECTED_MARK "  "
#define FDLG_PARENT_ENTRY "../"
#define FDLG_EMPTY_TEXT "(empty)"

#endif /* FILE_DIALOG_IDS_H */
