// upload_profile.h - sets the upload plug-in's stored settings (delay, echo) for one run.
//
// The settings are the plug-in's 12-byte entry in the user profile: int32 delay in ms, uint32
// echo switch, 4 spare bytes, little-endian. They are written through the platform's own
// profile call, into the file that $USER_INI names; the harness points that variable at a
// temporary file before the first write, so the user's real profile is never touched.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// Writes the entry and reads it back; false with a message when either fails.
bool WriteUploadSettings(std::int32_t delay_ms, std::uint32_t show_echo, std::string* error);

}  // namespace bench
