// profile_model.h - the user profile in memory: applications holding keys holding byte values.
//
// Order is insertion order and is kept: a changed value stays where it was, a new key goes to
// the end of its application, a new application to the end of the profile. An application
// exists only while it holds a key. Names are compared byte for byte (case matters); values are
// any bytes, the empty value included. Nothing here touches a file.
#ifndef OS2_PMSHAPI_PROFILE_MODEL_H
#define OS2_PMSHAPI_PROFILE_MODEL_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pmshapi {

struct Entry {
  std::string key;
  std::string value;  // raw bytes
  bool operator==(const Entry&) const = default;
};

struct Application {
  std::string name;
  std::vector<Entry> entries;
  bool operator==(const Application&) const = default;
};

struct Profile {
  std::vector<Application> apps;
  bool operator==(const Profile&) const = default;
};

// A name the profile can hold: not empty, no NUL (names travel as C strings).
bool IsValidName(std::string_view name);

const Application* FindApp(const Profile& profile, std::string_view app);
const std::string* FindValue(const Profile& profile, std::string_view app, std::string_view key);

// Each returns whether the profile changed.
bool SetValue(Profile& profile, std::string_view app, std::string_view key, std::string_view value);
bool EraseKey(Profile& profile, std::string_view app, std::string_view key);
bool EraseApp(Profile& profile, std::string_view app);

// Name lists as the platform hands them out: each name NUL-terminated, then one more NUL.
// nullopt when there is nothing to list (no such application / no application at all).
std::optional<std::string> KeyList(const Profile& profile, std::string_view app);
std::optional<std::string> AppList(const Profile& profile);

}  // namespace pmshapi

#endif  // OS2_PMSHAPI_PROFILE_MODEL_H
