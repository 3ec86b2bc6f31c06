/*
 * pip_windows.h - what the plug-ins of this host share about windows: placement over the host's
 * frame, the file dialog, a pointer in a window word, and dialog fields that hold numbers.
 *
 * The plug-ins are built apart from the host and from each other; each links this small
 * library into its own module. Nothing here keeps state between calls.
 */
#ifndef PIP_WINDOWS_H
#define PIP_WINDOWS_H

#include <pip.h>

/* Places hwndCentr in the middle of hwndRef (NULLHANDLE: the desktop) and shows it; a window
 * larger than the reference gets its top-left corner on the reference's. */
void Center(HWND hwndRef, HWND hwndCentr);

/* Runs the standard open dialog titled title, starting at start (a folder or a name, relative
 * names against the current directory); TRUE with the chosen name in chosen. */
BOOL AskFilename(PCSZ title, PCSZ start, CHAR chosen[CCHMAXPATH]);

/* A pointer kept in the window's QWL_USER word, which is pointer-sized on the 64-bit build. */
void SetPointer(HWND hwnd, PVOID p);
PVOID QueryPointer(HWND hwnd);

/* Whether text is a number from low to high as a number field holds it: blanks, digits and,
 * with decimals, a '.' and more digits (their value past the whole part is not looked at),
 * blanks, nothing else; TRUE with the whole part in *value. */
BOOL NumberInRange(PCSZ text, ULONG low, ULONG high, BOOL decimals, ULONG* value);

/* Makes the entry field id refuse keys that are no part of a whole number (decimals FALSE) or
 * of a decimal one, so what OK takes is the number the field shows. */
void FilterNumberField(HWND hwndDlg, ULONG id, BOOL decimals);

/* Dialog fields: an entry field's limit and text, a number in it, a check box or radio
 * button, and reading them back. */
void InitField(HWND hwndDlg, ULONG id, SHORT limit, PCSZ text);
void InitNumber(HWND hwndDlg, ULONG id, SHORT digits, ULONG value);
void SetCheck(HWND hwndDlg, ULONG id, BOOL on);
BOOL Checked(HWND hwndDlg, ULONG id);
/* The whole number from low to high the field holds, or keep when it holds none. */
ULONG QueryNumber(HWND hwndDlg, ULONG id, ULONG low, ULONG high, ULONG keep);
/* The field's text, NUL-terminated in text[cb]. */
void QueryText(HWND hwndDlg, ULONG id, CHAR* text, ULONG cb);

/* A file's name as a field of width columns shows it: the Linux name the person knows (the
 * platform's where it has none); a long one keeps its end, where the name is, cut between
 * UTF-8 characters. shown holds width + 1 bytes. */
void ShortName(PCSZ path, ULONG width, CHAR* shown);

#endif /* PIP_WINDOWS_H */
