// plugin_choice.h - the plug-in the user chose last, kept in the user profile.
//
// Application "Mirravane", key "Protocol", the module's name ("PIPASCII") with its
// terminator. The terminal writes it when the user picks a plug-in from its list; every run
// reads it when neither the command line nor the configuration file names one.
#pragma once

#include <string>
#include <string_view>

namespace mirravane {

inline constexpr const char* kChoiceApplication = "Mirravane";
inline constexpr const char* kChoiceKey = "Protocol";

// The module name kept in the profile; "" when nothing (readable) is kept.
std::string StoredPluginChoice();

// Keeps module as the choice; false with one line naming the profile file and the reason
// when the profile could not be written (the old choice then stays).
bool StorePluginChoice(std::string_view module, std::string* error);

}  // namespace mirravane
