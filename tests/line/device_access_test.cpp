// device_access_test.cpp - the hint after "Permission denied" says who may open the device.
//
// A table of owners, groups, modes and memberships against the one line a user sees; and the
// facts read from a real file, to show they come from the node and from this process.
#include "line/device_access.h"
#include "line_test_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace mirravane {
namespace {

using namespace mirravane::testing;

TEST(PermissionHint, SaysWhoMayOpenIt) {
  struct Case {
    const char* name;
    DeviceAccess access;
    const char* hint;
  };
  auto facts = [](mode_t mode, bool process_in_group, bool user_in_group, uid_t owner = 0) {
    DeviceAccess a;
    a.mode = mode;
    a.owner = owner;
    a.owner_name = owner == 0 ? "root" : "ann";
    a.group = 20;
    a.group_name = "dialout";
    a.uid = 1000;
    a.user_name = "ann";
    a.process_in_group = process_in_group;
    a.user_in_group = user_in_group;
    return a;
  };
  const Case cases[] = {
      {"owner only", facts(0600, false, false), "(mode 0600: only its owner 'root' may use it)"},
      {"group may only read", facts(0640, true, true),
       "(mode 0640: only its owner 'root' may use it)"},
      {"not in the group", facts(0660, false, false),
       "(only 'root' and group 'dialout' may use it; you are not in it)"},
      {"joined after logging in", facts(0660, false, true),
       "(group 'dialout' may use it; you joined it after logging in: log in again)"},
      {"in the group, still refused", facts(0660, true, true),
       "(its mode 0660 lets you in; an ACL or a security policy refuses)"},
      {"open to all, still refused", facts(0666, false, false),
       "(its mode 0666 lets you in; an ACL or a security policy refuses)"},
      {"ours but read-only", facts(0400, false, false, 1000),
       "(mode 0400: even its owner, you, may not write to it)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PermissionHint(c.access), c.hint);
  }
  DeviceAccess unnamed = facts(0660, false, false);
  unnamed.owner_name.clear();
  unnamed.group_name.clear();
  EXPECT_EQ(PermissionHint(unnamed), "(only 0 and group 20 may use it; you are not in it)");
}

TEST(PermissionHint, FactsComeFromTheNodeAndThisProcess) {
  TempDir dir;
  const std::string path = dir.path + "/node";
  WriteFile(path, "");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  auto access = ReadDeviceAccess(path);
  ASSERT_TRUE(access);
  EXPECT_EQ(access->mode, 0640u);
  EXPECT_EQ(access->owner, geteuid());
  EXPECT_EQ(access->uid, geteuid());
  EXPECT_EQ(access->group, getegid());
  EXPECT_TRUE(access->process_in_group);
  EXPECT_FALSE(ReadDeviceAccess(dir.path + "/absent"));
}

}  // namespace
}  // namespace mirravane
