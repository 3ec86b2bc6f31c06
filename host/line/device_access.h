// device_access.h - who may open a device, for a permission error that tells the truth.
//
// A device node refuses us for one of a few reasons its owner, group and mode show: only its
// owner may use it, or only its group (which we are not in, or joined after logging in, so this
// login does not have it yet), or something beyond the mode (an ACL, a security policy). The
// facts are gathered apart from the wording, so every case can be checked without the system.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace mirravane {

struct DeviceAccess {
  mode_t mode = 0;  // permission bits of the node
  uid_t owner = 0;
  std::string owner_name;  // "" when unknown
  gid_t group = 0;
  std::string group_name;         // "" when unknown
  uid_t uid = 0;                  // ours (effective)
  std::string user_name;          // ours; "" when unknown
  bool process_in_group = false;  // this process has the device's group now
  bool user_in_group = false;     // the group database lists our user in it
};

// The facts for path; nullopt when it cannot be examined.
std::optional<DeviceAccess> ReadDeviceAccess(const std::string& path);

// The hint after "Permission denied", in parentheses: "(mode 0600: only its owner 'root' may
// open it)", "(... log in again ...)"; "" when the facts explain nothing.
std::string PermissionHint(const DeviceAccess& access);

}  // namespace mirravane
