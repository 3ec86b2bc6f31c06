// script_engine.cpp - one Lua state per run: the standard libraries, the session's functions,
// a count hook for the user's stop, and the outcome.
//
// The chunk runs under lua_pcall with a message handler that gives every error the file and
// line it came from (an assert() or error(x, 0) has none of its own), so the user always reads
// "script.lua:12: ...". The hook runs every kHookCount instructions and asks the session
// whether the user wants to stop; once a stop or exit() has come it runs before every
// instruction and raises again, so the end reaches the top whatever the script catches.
#include "script/script_engine.h"

#include <string_view>

#include "script/script_run.h"

namespace mirravane {
namespace script_run {
namespace {

// Instructions between two looks at StopRequested: a busy loop stops within microseconds.
constexpr int kHookCount = 1000;

char run_key;   // registry key of the ScriptRun
char find_key;  // registry key of the original string.find
char end_key;   // its address, as light userdata, is the value that ends the script

void Hook(lua_State* L, lua_Debug*) {
  ScriptRun& run = RunOf(L);
  if (!run.ending && run.session.StopRequested()) run.ending = run.stopped = true;
  if (!run.ending) return;
  lua_sethook(L, Hook, LUA_MASKCOUNT, 1);
  RaiseEnd(L);
}

// The innermost frame of Lua code: "file:line:", or "" when there is none.
void PushWhere(lua_State* L) {
  lua_Debug ar;
  for (int level = 1; lua_getstack(L, level, &ar) != 0; ++level) {
    lua_getinfo(L, "Sl", &ar);
    if (ar.currentline > 0) {
      lua_pushfstring(L, "%s:%d:", ar.short_src, ar.currentline);
      return;
    }
  }
  lua_pushliteral(L, "");
}

// Whether the message's first line starts with a place: "NAME:LINE: ".
bool HasPlace(std::string_view message) {
  const std::string_view first = message.substr(0, message.find('\n'));
  for (std::size_t colon = first.find(':'); colon != std::string_view::npos;
       colon = first.find(':', colon + 1)) {
    std::size_t end = colon + 1;
    while (end < first.size() && first[end] >= '0' && first[end] <= '9') ++end;
    if (end > colon + 1 && first.substr(end).starts_with(": ")) return true;
  }
  return false;
}

// The message handler: the error as one text that starts with its place in the script.
int OnError(lua_State* L) {
  if (IsEndValue(L, 1)) return 1;
  if (lua_type(L, 1) == LUA_TNUMBER) {
    lua_tostring(L, 1);  // error(42) says 42, as the standalone interpreter does
  } else if (lua_type(L, 1) != LUA_TSTRING) {
    if (luaL_callmeta(L, 1, "__tostring") != 0 && lua_type(L, -1) == LUA_TSTRING) {
      lua_replace(L, 1);
    } else {
      lua_pushfstring(L, "error object is a %s value", luaL_typename(L, 1));
      lua_replace(L, 1);
    }
  }
  PushWhere(L);
  std::size_t where_size = 0;
  lua_tolstring(L, -1, &where_size);
  const char* text = lua_tostring(L, 1);
  // A message that names a place of its own keeps it (error(x, 2) names the caller's line).
  if (where_size == 0 || HasPlace(text)) {
    lua_settop(L, 1);
    return 1;
  }
  lua_pushliteral(L, " ");
  lua_pushvalue(L, 1);
  lua_concat(L, 3);
  return 1;
}

// The exit status the value at index stands for: nil 0, true 0, false 1, an integer 0..255.
bool StatusOf(lua_State* L, int index, int* status) {
  switch (lua_type(L, index)) {
    case LUA_TNONE:
    case LUA_TNIL:
      *status = 0;
      return true;
    case LUA_TBOOLEAN:
      *status = lua_toboolean(L, index) != 0 ? 0 : 1;
      return true;
    case LUA_TNUMBER: {
      int is_integer = 0;
      const lua_Integer n = lua_tointegerx(L, index, &is_integer);
      if (is_integer == 0 || n < 0 || n > 255) return false;
      *status = static_cast<int>(n);
      return true;
    }
    default:
      return false;
  }
}

// What LaunchInState needs, handed to it as light userdata: the run, the script and its
// arguments; it leaves the chunk's exit status here.
struct Launch {
  ScriptRun* run;
  const char* name;
  const char* source;  // null: read the file at name
  std::size_t source_size;
  const std::vector<std::string>* args;
  int status = 0;  // the chunk's exit status, when it returned one
  bool bad_return = false;
};

// Everything that can raise runs in here, under lua_pcall: the libraries, the session's
// functions, the chunk's load and run.
int LaunchInState(lua_State* L) {
  auto* launch = static_cast<Launch*>(lua_touserdata(L, 1));
  luaL_openlibs(L);
  SetRun(L, launch->run);
  SaveFind(L);
  OpenSessionFunctions(L);
  OpenWaitFunctions(L);
  // os.exit would end the host without putting the terminal and the line back: it ends the
  // script instead, as exit() does.
  lua_getglobal(L, "os");
  lua_getglobal(L, "exit");
  lua_setfield(L, -2, "exit");
  lua_pop(L, 1);

  const std::vector<std::string>& args = *launch->args;
  lua_createtable(L, static_cast<int>(args.size()), 1);
  lua_pushstring(L, launch->name);
  lua_rawseti(L, -2, 0);
  for (std::size_t i = 0; i < args.size(); ++i) {
    lua_pushlstring(L, args[i].data(), args[i].size());
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  lua_setglobal(L, "args");

  lua_pushcfunction(L, OnError);
  const int handler = lua_gettop(L);
  int loaded;
  if (launch->source == nullptr) {
    loaded = luaL_loadfilex(L, launch->name, "t");
  } else {
    lua_pushfstring(L, "@%s", launch->name);
    const char* chunk_name = lua_tostring(L, -1);
    loaded = luaL_loadbufferx(L, launch->source, launch->source_size, chunk_name, "t");
    lua_remove(L, -2);
  }
  if (loaded != LUA_OK) return lua_error(L);
  luaL_checkstack(L, static_cast<int>(args.size()) + LUA_MINSTACK, "too many arguments");
  for (const std::string& a : args) lua_pushlstring(L, a.data(), a.size());
  lua_sethook(L, Hook, LUA_MASKCOUNT, kHookCount);
  const int ran = lua_pcall(L, static_cast<int>(args.size()), 1, handler);
  lua_sethook(L, nullptr, 0, 0);
  if (ran != LUA_OK) return lua_error(L);
  if (!StatusOf(L, -1, &launch->status)) launch->bad_return = true;
  return 0;
}

ScriptOutcome Run(const std::string& name, const char* source, std::size_t size,
                  const std::vector<std::string>& args, ScriptSession& session) {
  ScriptOutcome outcome;
  ScriptRun run(session);
  if (session.StopRequested()) return {ScriptOutcome::End::kStopped, 130, "stopped"};

  lua_State* L = luaL_newstate();
  if (L == nullptr) return {ScriptOutcome::End::kFailed, 1, "not enough memory for Lua"};
  Launch launch{&run, name.c_str(), source, size, &args, 0, false};
  lua_pushcfunction(L, LaunchInState);
  lua_pushlightuserdata(L, &launch);
  const int result = lua_pcall(L, 1, 0, 0);
  lua_sethook(L, nullptr, 0, 0);

  if (run.ending) {
    outcome = run.stopped ? ScriptOutcome{ScriptOutcome::End::kStopped, 130, "stopped"}
                          : ScriptOutcome{ScriptOutcome::End::kExited, run.exit_status, ""};
  } else if (result != LUA_OK) {
    const char* text = lua_tostring(L, -1);
    outcome = {ScriptOutcome::End::kFailed, 1, text != nullptr ? text : "script error"};
  } else if (launch.bad_return) {
    outcome = {ScriptOutcome::End::kFailed, 1,
               name + ": the script returned what is not an exit status (0..255, true, false)"};
  } else {
    outcome = {ScriptOutcome::End::kFinished, launch.status, ""};
  }
  lua_close(L);
  return outcome;
}

}  // namespace

ScriptRun& RunOf(lua_State* L) {
  lua_rawgetp(L, LUA_REGISTRYINDEX, &run_key);
  auto* run = static_cast<ScriptRun*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return *run;
}

void SetRun(lua_State* L, ScriptRun* run) {
  lua_pushlightuserdata(L, run);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &run_key);
}

void SaveFind(lua_State* L) {
  lua_getglobal(L, "string");
  lua_getfield(L, -1, "find");
  lua_rawsetp(L, LUA_REGISTRYINDEX, &find_key);
  lua_pop(L, 1);
}

void PushFind(lua_State* L) { lua_rawgetp(L, LUA_REGISTRYINDEX, &find_key); }

bool IsEndValue(lua_State* L, int index) {
  return lua_islightuserdata(L, index) != 0 && lua_touserdata(L, index) == &end_key;
}

void RaiseEnd(lua_State* L) {
  lua_sethook(L, Hook, LUA_MASKCOUNT, 1);
  lua_pushlightuserdata(L, &end_key);
  lua_error(L);
  __builtin_unreachable();
}

void CheckEnding(lua_State* L) {
  ScriptRun& run = RunOf(L);
  if (!run.ending && run.session.StopRequested()) run.ending = run.stopped = true;
  if (run.ending) RaiseEnd(L);
}

void RaiseMessage(lua_State* L) {
  luaL_where(L, 1);
  lua_insert(L, -2);
  lua_concat(L, 2);
  lua_error(L);
  __builtin_unreachable();
}

}  // namespace script_run

ScriptOutcome RunScriptFile(const std::string& path, const std::vector<std::string>& args,
                            ScriptSession& session) {
  return script_run::Run(path, nullptr, 0, args, session);
}

ScriptOutcome RunScriptText(const std::string& name, const std::string& source,
                            const std::vector<std::string>& args, ScriptSession& session) {
  return script_run::Run(name, source.data(), source.size(), args, session);
}

}  // namespace mirravane
