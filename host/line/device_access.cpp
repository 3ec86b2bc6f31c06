// device_access.cpp - the owner, group and mode of a device node, and what they mean for us.
//
// Opening a line needs reading and writing, so a class of users may open the node only when
// its rw bits are both set. The group database (getgrouplist) and this process's groups
// (getgroups) can differ: a group added to a user reaches a process only through a new login.
#include "line/device_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace mirravane {

namespace {

std::string UserName(uid_t uid, gid_t* primary) {
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return {};
  if (primary) *primary = pw.pw_gid;
  return pw.pw_name;
}

std::string GroupName(gid_t gid) {
  std::vector<char> buffer(16384);
  group gr{};
  group* found = nullptr;
  if (getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return {};
  return gr.gr_name;
}

bool ProcessHasGroup(gid_t gid) {
  if (getegid() == gid) return true;
  int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  count = getgroups(count, groups.data());
  return count > 0 && std::find(groups.begin(), groups.begin() + count, gid) != groups.end();
}

bool UserListedInGroup(const std::string& user, gid_t primary, gid_t gid) {
  if (user.empty()) return false;
  if (primary == gid) return true;
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  if (getgrouplist(user.c_str(), primary, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    if (getgrouplist(user.c_str(), primary, groups.data(), &count) < 0) return false;
  }
  return std::find(groups.begin(), groups.begin() + count, gid) != groups.begin() + count;
}

std::string Mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string Named(const std::string& name, unsigned id) {
  return name.empty() ? std::to_string(id) : "'" + name + "'";
}

}  // namespace

std::optional<DeviceAccess> ReadDeviceAccess(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  DeviceAccess a;
  a.mode = st.st_mode & 07777;
  a.owner = st.st_uid;
  a.owner_name = UserName(st.st_uid, nullptr);
  a.group = st.st_gid;
  a.group_name = GroupName(st.st_gid);
  a.uid = geteuid();
  gid_t primary = getegid();
  a.user_name = UserName(a.uid, &primary);
  a.process_in_group = ProcessHasGroup(st.st_gid);
  a.user_in_group = UserListedInGroup(a.user_name, primary, st.st_gid);
  return a;
}

std::string PermissionHint(const DeviceAccess& a) {
  const bool owner_rw = (a.mode & 0600) == 0600;
  const bool group_rw = (a.mode & 0060) == 0060;
  const bool other_rw = (a.mode & 0006) == 0006;
  const std::string mode = "mode " + Mode(a.mode);
  const std::string owner = Named(a.owner_name, a.owner);
  const std::string group = "group " + Named(a.group_name, a.group);
  if (other_rw || (a.uid == a.owner && owner_rw) || (group_rw && a.process_in_group))
    return "(its " + mode + " lets you in; an ACL or a security policy refuses)";
  if (a.uid == a.owner) return "(" + mode + ": even its owner, you, may not write to it)";
  if (group_rw && a.user_in_group)
    return "(" + group + " may use it; you joined it after logging in: log in again)";
  if (group_rw) return "(only " + owner + " and " + group + " may use it; you are not in it)";
  return "(" + mode + ": only its owner " + owner + " may use it)";
}

}  // namespace mirravane
