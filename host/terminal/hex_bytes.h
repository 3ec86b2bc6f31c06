// hex_bytes.h - bytes typed as hex for the line: "41 42 0d 0a", "0x1b,0x5b", "41420D0A".
//
// Words are separated by blanks or commas; a word may start with 0x and is one byte when it has
// one or two digits, else pairs of digits, one byte each. Nothing else is taken, so a typing
// mistake sends nothing rather than something else.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirravane {

// The bytes, or nullopt with one line in *error that names the word at fault.
std::optional<std::string> ParseHexBytes(std::string_view text, std::string* error);

// "41 42 0d 0a": bytes as the hex dialog takes them back.
std::string HexBytesText(std::string_view bytes);

}  // namespace mirravane
