// script_api.cpp - the functions a script calls on its session, other than the waits: send,
// sendline, send_break, dtr, rts, speed, upload, receive, log, print, plain, exit.
//
// Each checks its arguments, makes one session call in a helper that leaves the session's
// words on the Lua stack, and raises them (after the script's file and line) when the call
// failed: a script that does not catch an error ends there, so nothing fails unnoticed. A stop
// the user asked for during the call ends the script instead of an error.
#include <string>
#include <string_view>

#include "script/script_run.h"

namespace mirravane::script_run {
namespace {

std::string_view ViewAt(lua_State* L, int index) {
  std::size_t size = 0;
  const char* text = lua_tolstring(L, index, &size);
  return {text, size};
}

// After a session call: the user's stop ends the script; a failure raises the message that
// the helper pushed.
int Finish(lua_State* L, bool ok, int results) {
  CheckEnding(L);
  if (!ok) RaiseMessage(L);
  return results;
}

bool SendNow(lua_State* L, std::string_view bytes) {
  std::string error;
  const bool ok = RunOf(L).session.Send(bytes, &error);
  if (!ok) lua_pushlstring(L, error.data(), error.size());
  return ok;
}

// The arguments from index first on as one text: strings and numbers, joined.
void ConcatArgs(lua_State* L, int first) {
  const int top = lua_gettop(L);
  for (int i = first; i <= top; ++i) luaL_checklstring(L, i, nullptr);
  lua_pushliteral(L, "");
  for (int i = first; i <= top; ++i) lua_pushvalue(L, i);
  lua_concat(L, top - first + 2);
}

// send(text, ...): the bytes as they are.
int Send(lua_State* L) {
  CheckEnding(L);
  ConcatArgs(L, 1);
  return Finish(L, SendNow(L, ViewAt(L, -1)), 0);
}

// sendline(text, ...): the text, then a carriage return, as Enter sends it.
int SendLine(lua_State* L) {
  CheckEnding(L);
  ConcatArgs(L, 1);
  lua_pushliteral(L, "\r");
  lua_concat(L, 2);
  return Finish(L, SendNow(L, ViewAt(L, -1)), 0);
}

bool BreakNow(lua_State* L) {
  std::string error;
  const bool ok = RunOf(L).session.SendBreak(&error);
  if (!ok) lua_pushlstring(L, error.data(), error.size());
  return ok;
}

int SendBreak(lua_State* L) {
  CheckEnding(L);
  return Finish(L, BreakNow(L), 0);
}

// true/false, or 1/0 (a 0 is true to Lua, which would raise a line the user meant to drop).
bool OnArg(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TBOOLEAN) return lua_toboolean(L, index) != 0;
  if (lua_type(L, index) == LUA_TNUMBER) return lua_tonumber(L, index) != 0;
  luaL_typeerror(L, index, "true or false");
  return false;
}

bool ModemNow(lua_State* L, ModemLine which, bool on) {
  std::string error;
  const bool ok = RunOf(L).session.SetModemLine(which, on, &error);
  if (!ok) lua_pushlstring(L, error.data(), error.size());
  return ok;
}

int Dtr(lua_State* L) {
  CheckEnding(L);
  return Finish(L, ModemNow(L, ModemLine::kDtr, OnArg(L, 1)), 0);
}

int Rts(lua_State* L) {
  CheckEnding(L);
  return Finish(L, ModemNow(L, ModemLine::kRts, OnArg(L, 1)), 0);
}

bool ConfigureNow(lua_State* L, std::string_view settings) {
  std::string error;
  const bool ok = RunOf(L).session.Configure(settings, &error);
  if (!ok) lua_pushlstring(L, error.data(), error.size());
  return ok;
}

// speed(115200) or speed("9600 7E1"): speed and framing as the command line takes them.
int Speed(lua_State* L) {
  CheckEnding(L);
  if (lua_type(L, 1) == LUA_TNUMBER) {
    lua_pushinteger(L, luaL_checkinteger(L, 1));
    lua_replace(L, 1);
  }
  luaL_checklstring(L, 1, nullptr);
  return Finish(L, ConfigureNow(L, ViewAt(L, 1)), 0);
}

// An upload or a receive: its message is pushed either way.
bool TransferNow(lua_State* L, bool upload, std::string_view first, std::string_view protocol) {
  ScriptSession& session = RunOf(L).session;
  const ScriptTransfer done = upload ? session.Upload(std::string(first), std::string(protocol))
                                     : session.Receive(std::string(first), std::string(protocol));
  lua_pushlstring(L, done.message.data(), done.message.size());
  return done.ok;
}

// upload(file [, protocol]) -> the outcome's words
int Upload(lua_State* L) {
  CheckEnding(L);
  luaL_checklstring(L, 1, nullptr);
  luaL_optlstring(L, 2, "", nullptr);
  return Finish(L, TransferNow(L, true, ViewAt(L, 1), lua_isnoneornil(L, 2) ? "" : ViewAt(L, 2)),
                1);
}

// receive([name] [, protocol]) -> the outcome's words
int Receive(lua_State* L) {
  CheckEnding(L);
  luaL_optlstring(L, 1, "", nullptr);
  luaL_optlstring(L, 2, "", nullptr);
  return Finish(L,
                TransferNow(L, false, lua_isnoneornil(L, 1) ? "" : ViewAt(L, 1),
                            lua_isnoneornil(L, 2) ? "" : ViewAt(L, 2)),
                1);
}

// The arguments as print shows them: tostring of each, tab between. Pushed.
void JoinArgs(lua_State* L) {
  const int top = lua_gettop(L);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= top; ++i) {
    if (i > 1) luaL_addchar(&b, '\t');
    luaL_tolstring(L, i, nullptr);
    luaL_addvalue(&b);
  }
  luaL_pushresult(&b);
}

// Hands each line of the text to the session (print or log).
void EachLine(lua_State* L, std::string_view text, bool print) {
  ScriptSession& session = RunOf(L).session;
  for (;;) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    print ? session.Print(line) : session.Log(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

int Print(lua_State* L) {
  CheckEnding(L);
  JoinArgs(L);
  EachLine(L, ViewAt(L, -1), true);
  return 0;
}

int Log(lua_State* L) {
  CheckEnding(L);
  JoinArgs(L);
  EachLine(L, ViewAt(L, -1), false);
  return 0;
}

// plain(text) -> a pattern that matches the text itself.
int Plain(lua_State* L) {
  luaL_checklstring(L, 1, nullptr);
  const std::string_view text = ViewAt(L, 1);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (char c : text) {
    if (std::string_view("^$()%.[]*+-?").find(c) != std::string_view::npos) luaL_addchar(&b, '%');
    luaL_addchar(&b, c);
  }
  luaL_pushresult(&b);
  return 1;
}

// exit([status]): ends the script with status (0 for none; true 0, false 1).
int Exit(lua_State* L) {
  int status = 0;
  switch (lua_type(L, 1)) {
    case LUA_TNONE:
    case LUA_TNIL:
      break;
    case LUA_TBOOLEAN:
      status = lua_toboolean(L, 1) != 0 ? 0 : 1;
      break;
    default: {
      int is_integer = 0;
      const lua_Integer n = lua_tointegerx(L, 1, &is_integer);
      if (is_integer == 0 || n < 0 || n > 255)
        luaL_argerror(L, 1, "an exit status: 0..255, true or false");
      status = static_cast<int>(n);
    }
  }
  CheckEnding(L);
  ScriptRun& run = RunOf(L);
  run.ending = true;
  run.exit_status = status;
  RaiseEnd(L);
}

}  // namespace

void OpenSessionFunctions(lua_State* L) {
  const luaL_Reg functions[] = {
      {"send", Send},   {"sendline", SendLine}, {"send_break", SendBreak}, {"dtr", Dtr},
      {"rts", Rts},     {"speed", Speed},       {"upload", Upload},        {"receive", Receive},
      {"print", Print}, {"log", Log},           {"plain", Plain},          {"exit", Exit},
  };
  for (const luaL_Reg& f : functions) lua_register(L, f.name, f.func);
}

}  // namespace mirravane::script_run
