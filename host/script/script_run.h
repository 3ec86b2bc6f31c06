// script_run.h - the state of one running script, shared by the engine's source files.
//
// The Lua interpreter reports errors with longjmp, which skips C++ destructors: every function
// here that may raise (the Raise* helpers, and any luaL_check* or lua_call) is called only
// where no C++ object with a destructor is alive on the stack. The functions the script calls
// do their C++ work in helpers that return and leave a message on the Lua stack; the raise
// comes after.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <string>

#include "script/script_session.h"

namespace mirravane::script_run {

// Received bytes kept for expect: the newest 64 KiB that no match took yet. Older bytes have
// been shown and logged; only a pattern can no longer find them.
inline constexpr std::size_t kKeptBytes = 64 * 1024;
// The longest single wait on the session between checks of the script's own deadline.
inline constexpr int kSliceMs = 100;

struct ScriptRun {
  explicit ScriptRun(ScriptSession& s) : session(s) {}
  ScriptSession& session;
  std::string pending;      // received, not yet taken by a match
  bool line_ended = false;  // the session said the line is over
  std::string ended_why;    // its words for that
  // Set by a stop or exit(): from then on every instruction and call ends the script.
  bool ending = false;
  bool stopped = false;  // ending because the user stopped (else because of exit())
  int exit_status = 0;
};

ScriptRun& RunOf(lua_State* L);
void SetRun(lua_State* L, ScriptRun* run);

// Pushes the original string.find (the script may replace its own).
void PushFind(lua_State* L);
void SaveFind(lua_State* L);

// The value raised to end the script (a stop, exit()); pcall in the script cannot keep it,
// since every further instruction raises it again.
bool IsEndValue(lua_State* L, int index);
[[noreturn]] void RaiseEnd(lua_State* L);
// Ends the script if a stop or exit() came, or the user asks to stop now.
void CheckEnding(lua_State* L);
// Raises the message on the top of the stack, after the script's file and line.
[[noreturn]] void RaiseMessage(lua_State* L);

// Waits up to ms on the session and keeps what arrived in run.pending; false when nothing
// arrived. Raises nothing.
bool Pump(ScriptRun& run, int ms);

// The functions of doc/scripts.md, as globals.
void OpenSessionFunctions(lua_State* L);  // send, dtr, upload, print, exit, ...
void OpenWaitFunctions(lua_State* L);     // expect, sleep, discard

}  // namespace mirravane::script_run
