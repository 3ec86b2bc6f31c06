// received_name.h - the name a sender gives a file, reduced to a plain file name of the
// download folder.
//
// A sender may name a file anything: "../../.bashrc", "/etc/passwd", "a/b", a name with an
// ESC or a newline in it, 5000 bytes of 'x'. What lands on the disk is always one plain name
// inside the download folder: the last path component (either slash counts), with control
// characters and bytes that are not UTF-8 replaced by '_', no leading dots or blanks (no
// hidden files, no "." or ".."), at most 200 bytes (cut between UTF-8 characters, the
// extension kept), and "received" when nothing is left.
#pragma once

#include <string>
#include <string_view>

namespace mirravane {

std::string ReduceReceivedName(std::string_view sender_name);

// The name for the n-th file of that name already taken: "name.1", "name.2" (n > 0; 0 gives
// the name itself).
std::string NumberedName(const std::string& name, unsigned n);

}  // namespace mirravane
