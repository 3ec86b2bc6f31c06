// plugin_choice.cpp - the stored choice through PrfQueryProfileData / PrfWriteProfileData.
//
// The value is bytes, as the profile keeps every value; it is read up to its first NUL, and a
// value longer than any module name is ignored rather than trusted.
#include "plugins/plugin_choice.h"

#include <os2ext.h>

#include <vector>

namespace mirravane {
namespace {

constexpr ULONG kLongestChoice = 256;

}  // namespace

std::string StoredPluginChoice() {
  ULONG size = 0;
  if (!PrfQueryProfileSize(HINI_USERPROFILE, kChoiceApplication, kChoiceKey, &size) || size == 0 ||
      size > kLongestChoice)
    return "";
  std::vector<char> value(size);
  if (!PrfQueryProfileData(HINI_USERPROFILE, kChoiceApplication, kChoiceKey, value.data(), &size))
    return "";
  std::string name(value.data(), size);
  return name.substr(0, name.find('\0'));
}

bool StorePluginChoice(std::string_view module, std::string* error) {
  std::string value(module);
  if (PrfWriteProfileData(HINI_USERPROFILE, kChoiceApplication, kChoiceKey, value.data(),
                          static_cast<ULONG>(value.size() + 1)))
    return true;
  OS2PROFILEWRITE write{};
  Os2QueryProfileWrite(&write);
  *error = write.szReason[0] != '\0' ? std::string(write.szReason)
                                     : "the plug-in choice could not be kept in the user profile";
  return false;
}

}  // namespace mirravane
