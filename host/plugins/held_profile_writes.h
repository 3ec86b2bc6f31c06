// held_profile_writes.h - the user profile's writes held in memory while a plug-in's options
// dialog is answered for one run (send --set, the terminal's --set) or only read (info), so
// the file never sees them; let go on every way out of the scope.
#pragma once

#include <prf_host.h>

namespace mirravane {

class HeldProfileWrites {
 public:
  HeldProfileWrites() = default;
  ~HeldProfileWrites() {
    if (held_) Os2HoldProfileWrites(FALSE);
  }
  HeldProfileWrites(const HeldProfileWrites&) = delete;
  HeldProfileWrites& operator=(const HeldProfileWrites&) = delete;
  // From now until the end of the scope.
  void Hold() {
    if (!held_) Os2HoldProfileWrites(TRUE);
    held_ = true;
  }

 private:
  bool held_ = false;
};

}  // namespace mirravane
