// terminal_dialogs.h - the terminal's own dialogs: the line's speed and framing, the protocol
// list, the session log's file name and hex bytes to send.
//
// Each is a template of the program's own resources (terminal.rc, module NULLHANDLE), loaded
// with WinLoadDlg, centred over the owner and run modally. A dialog whose OK can fail asks the
// caller's check and stays open with the reason, so what the person typed is not lost. The
// protocol list is rows of a class registered here: the arrows, PgUp, PgDn, Home and End move,
// Enter or Space takes the choice, a click picks a row and a second click takes it.
#pragma once

#include <os2.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "line/line.h"

namespace mirravane {

// "" when what OK would do is done (the dialog closes), else one line the dialog shows.
using SettingsCheck = std::function<std::string(const LineSettings&)>;
using NameCheck = std::function<std::string(const std::string&)>;

// The speed and framing dialog, filled in from now. The settings check accepted; nullopt on
// Cancel, or when the dialog could not be made (then *error says why).
std::optional<LineSettings> AskLineSettings(HWND owner, const LineSettings& now,
                                            const SettingsCheck& apply, std::string* error);

struct ProtocolRow {
  std::string name;         // "ASCII"
  std::string description;  // "Upload of ASCII files"
};

// The protocol list with current chosen at first; the row taken, or nullopt as above.
std::optional<std::size_t> AskProtocol(HWND owner, std::span<const ProtocolRow> rows,
                                       std::size_t current, std::string* error);

// The log name dialog, filled in with start; folder is where a relative name goes. The name
// open accepted; nullopt as above.
std::optional<std::string> AskLogName(HWND owner, const std::string& start,
                                      const std::string& folder, const NameCheck& open,
                                      std::string* error);

// The hex bytes dialog, filled in with start (what was sent last). send parses and sends what
// was typed, "" when it went; the text sent, or nullopt as above.
std::optional<std::string> AskHexBytes(HWND owner, const std::string& start, const NameCheck& send,
                                       std::string* error);

// A protocol row as the list shows it in width cells: "* ASCII   Upload of ASCII files".
std::string ProtocolRowText(const ProtocolRow& row, bool in_use, std::size_t name_width);

}  // namespace mirravane
