// upload_profile.cpp - the plug-in's settings entry, written with PrfWriteProfileData.
//
// The value is assembled byte by byte, so it is little-endian whatever the machine, and it is
// read back with PrfQueryProfileData to be sure the run uses what the table says it does.
#include "upload_profile.h"

#include <os2.h>

#include <array>
#include <cstring>

namespace bench {
namespace {

constexpr const char* kApp = "Mirravane PIPs";
constexpr const char* kKey = "Ascii by T.Wendlow";
constexpr ULONG kValueSize = 12;

void PutLe32(unsigned char* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

bool WriteUploadSettings(std::int32_t delay_ms, std::uint32_t show_echo, std::string* error) {
  std::array<unsigned char, kValueSize> value{};
  PutLe32(value.data(), static_cast<std::uint32_t>(delay_ms));
  PutLe32(value.data() + 4, show_echo);
  if (!PrfWriteProfileData(HINI_USERPROFILE, kApp, kKey, value.data(), kValueSize)) {
    *error = "PrfWriteProfileData failed for the upload settings";
    return false;
  }
  std::array<unsigned char, kValueSize> back{};
  ULONG size = kValueSize;
  if (!PrfQueryProfileData(HINI_USERPROFILE, kApp, kKey, back.data(), &size) ||
      size != kValueSize || std::memcmp(back.data(), value.data(), kValueSize) != 0) {
    *error = "the upload settings did not read back as written";
    return false;
  }
  return true;
}

}  // namespace bench
