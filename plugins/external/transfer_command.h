/*
 * transfer_command.h - the words a transfer's program is run with.
 *
 * The command from the settings is split (command_words.h); its first word is the program. The
 * protocol's own options come right after it, then the person's other words, with the files
 * where %s stood (after the last word without one), each file one word; the protocol's files
 * option ("-s") stands right before them. Receiving, %s stands for the one name the host gave
 * for a protocol that carries none, or "received.dat" when it gave none.
 */
#ifndef TRANSFER_COMMAND_H
#define TRANSFER_COMMAND_H

#include "command_words.h"
#include "ext_parm.h"

#define EXT_RECEIVED_NAME "received.dat"

/* The words to send files[0 .. cFiles-1] (Linux names) with; FALSE with one line in reason. */
BOOL SendCommand(const EXT_PROTOCOL* pr, const EXT_PARM* pp, PCSZ const* files, ULONG cFiles,
                 PWORD_LIST pw, CHAR reason[WORDS_REASON_LEN]);

/* The words to receive with; name is the host's name for the file, or NULL. */
BOOL ReceiveCommand(const EXT_PROTOCOL* pr, const EXT_PARM* pp, PCSZ name, PWORD_LIST pw,
                    CHAR reason[WORDS_REASON_LEN]);

#endif /* TRANSFER_COMMAND_H */
