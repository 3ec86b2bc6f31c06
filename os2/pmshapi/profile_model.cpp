// profile_model.cpp - lookups and edits of the in-memory profile.
//
// Linear searches: a profile holds a handful of applications with a handful of keys each, and
// the order of the vectors is the order a person sees in the file. Edits keep the invariant
// that no application is empty, so a deleted last key takes its application with it.
#include "profile_model.h"

#include <algorithm>

namespace pmshapi {
namespace {

// One search for both constness: P is Profile or const Profile.
template <typename P>
auto FindAppIn(P& profile, std::string_view app) -> decltype(&profile.apps.front()) {
  auto it = std::find_if(profile.apps.begin(), profile.apps.end(),
                         [&](const Application& a) { return a.name == app; });
  return it == profile.apps.end() ? nullptr : &*it;
}

template <typename Names>
std::optional<std::string> JoinNames(const Names& items, auto name_of) {
  if (items.empty()) return std::nullopt;
  std::string out;
  for (const auto& item : items) {
    out += name_of(item);
    out += '\0';
  }
  out += '\0';
  return out;
}

}  // namespace

bool IsValidName(std::string_view name) {
  return !name.empty() && name.find('\0') == std::string_view::npos;
}

const Application* FindApp(const Profile& profile, std::string_view app) {
  return FindAppIn(profile, app);
}

const std::string* FindValue(const Profile& profile, std::string_view app, std::string_view key) {
  const Application* a = FindApp(profile, app);
  if (a == nullptr) return nullptr;
  for (const Entry& e : a->entries) {
    if (e.key == key) return &e.value;
  }
  return nullptr;
}

bool SetValue(Profile& profile, std::string_view app, std::string_view key,
              std::string_view value) {
  Application* a = FindAppIn(profile, app);
  if (a == nullptr) {
    profile.apps.push_back(Application{std::string(app), {}});
    a = &profile.apps.back();
  }
  for (Entry& e : a->entries) {
    if (e.key == key) {
      if (e.value == value) return false;
      e.value.assign(value);
      return true;
    }
  }
  a->entries.push_back(Entry{std::string(key), std::string(value)});
  return true;
}

bool EraseKey(Profile& profile, std::string_view app, std::string_view key) {
  Application* a = FindAppIn(profile, app);
  if (a == nullptr) return false;
  auto removed = std::erase_if(a->entries, [&](const Entry& e) { return e.key == key; });
  if (removed == 0) return false;
  if (a->entries.empty()) EraseApp(profile, app);
  return true;
}

bool EraseApp(Profile& profile, std::string_view app) {
  return std::erase_if(profile.apps, [&](const Application& a) { return a.name == app; }) != 0;
}

std::optional<std::string> KeyList(const Profile& profile, std::string_view app) {
  const Application* a = FindApp(profile, app);
  if (a == nullptr) return std::nullopt;
  return JoinNames(a->entries, [](const Entry& e) -> const std::string& { return e.key; });
}

std::optional<std::string> AppList(const Profile& profile) {
  return JoinNames(profile.apps, [](const Application& a) -> const std::string& { return a.name; });
}

}  // namespace pmshapi
