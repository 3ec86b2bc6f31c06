// profile_text.h - the profile file's text form: parse a text into the model, serialize back.
//
// Pure functions, no I/O, so a fuzz target can drive the parser directly. The form is a text
// a person can read: `[application]` lines, `key = 14 00 00 00` lines with values as hex bytes
// (long values go on indented continuation lines), `#` or `;` comment lines, names escaped with
// backslashes where a raw byte would be ambiguous or unreadable. Parse(Serialize(p)) == p for
// every profile whose names pass IsValidName; Parse refuses anything it cannot read exactly.
#ifndef OS2_PMSHAPI_PROFILE_TEXT_H
#define OS2_PMSHAPI_PROFILE_TEXT_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "profile_model.h"

namespace pmshapi {

// nullopt when the text is not a profile (a malformed line, a bad escape or hex byte, a key
// outside an application, the same key twice in one application); then *bad_line, when given,
// holds the number (from 1) of the first line that could not be read. Sections that appear more
// than once are merged; sections without keys are dropped.
std::optional<Profile> Parse(std::string_view text, std::size_t* bad_line = nullptr);

std::string Serialize(const Profile& profile);

}  // namespace pmshapi

#endif  // OS2_PMSHAPI_PROFILE_TEXT_H
