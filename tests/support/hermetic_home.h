// hermetic_home.h - every test program runs with a home, configuration, profile and lock
// folder of its own, never the user's.
//
// The test programs' main makes a fresh folder before any test runs, points HOME, the XDG
// folders, MIRRAVANE_LOCK_DIR and the profile's default place into it, clears what would make
// a run read the user's files (USER_INI, MIRRAVANE_CONFIG, OS2_DRIVES, TMUX), and removes the
// folder at exit. Whatever a test starts (the program, tmux, a shell) inherits that world, so a
// used ~/.config/mirravane is neither read nor written. Helpers that start the program call
// RequireHermeticHome, which refuses to go on if HOME is the user's after all.
#pragma once

#include <string>

namespace testsupport {

// Makes the test world and moves the process into it; call once, first thing in main.
void EnterHermeticHome();

// The folder made for this process (HOME is its "home" below it).
const std::string& HermeticRoot();

// Ends the process with a message when HOME or XDG_CONFIG_HOME is the user's real one.
void RequireHermeticHome();

}  // namespace testsupport
