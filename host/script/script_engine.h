// script_engine.h - runs a Lua script against a ScriptSession (`mirravane DEVICE run S.lua`).
//
// The script is the user's own program in Lua 5.4 with its standard libraries, plus the
// functions of doc/scripts.md (send, expect, sleep, upload, ...) as globals, `args` and the
// chunk's `...` for its arguments. It ends by reaching its end (the chunk's return value is
// the exit status), by exit(n), by an error (named by its file and line, status 1) or by the
// user's stop, which ends it at once even in a busy loop of its own: a count hook checks the
// session between instructions, and once a stop or exit has come every further instruction
// raises it again, so no pcall in the script can hold it.
#pragma once

#include <string>
#include <vector>

#include "script/script_session.h"

namespace mirravane {

struct ScriptOutcome {
  enum class End {
    kFinished,  // the chunk returned (status: its value, 0 for none)
    kExited,    // exit(n) (status: n)
    kFailed,    // could not load, or raised an error (status 1)
    kStopped,   // the user stopped it (status 130, as for Ctrl-C; the caller may say otherwise)
  };
  End end = End::kFinished;
  int status = 0;       // the program's exit status, 0..255
  std::string message;  // kFailed: "script.lua:12: what went wrong"; kStopped: "stopped"
};

// Loads the script file (Lua source only: precompiled chunks are refused, since a corrupt one
// can crash the interpreter) and runs it with args as args[1..n] and args[0] the path.
ScriptOutcome RunScriptFile(const std::string& path, const std::vector<std::string>& args,
                            ScriptSession& session);
// The same for source text; name stands for the file in messages ("script.lua:3: ...").
ScriptOutcome RunScriptText(const std::string& name, const std::string& source,
                            const std::vector<std::string>& args, ScriptSession& session);

}  // namespace mirravane
