// script_wait.cpp - the script's waits: expect(patterns, ms), sleep(ms), discard().
//
// What the remote side sends is kept (the newest kKeptBytes of it) until a match takes it.
// expect tries every pattern on all that is kept, with the script's own string.find as it was
// when the script started, each time more arrives: the match that starts first wins, the first
// pattern in the list on a tie; it takes the text up to the match's end and returns the
// pattern's index and a table of the match, what came before it and the captures. The waits go
// to the session in slices, each ending early when something arrives or the user stops, so a
// stop ends any wait at once and a time limit holds however the bytes come.
#include <cmath>
#include <limits>

#include "script/script_run.h"

namespace mirravane::script_run {

bool Pump(ScriptRun& run, int ms) {
  ScriptReceived got = run.session.PollReceived(ms);
  if (got.ended && !run.line_ended) {
    run.line_ended = true;
    run.ended_why = got.why;
  }
  if (got.bytes.empty()) return false;
  run.pending += got.bytes;
  if (run.pending.size() > kKeptBytes) run.pending.erase(0, run.pending.size() - kKeptBytes);
  return true;
}

namespace {

constexpr double kDefaultTimeoutMs = 10000;

// The deadline of a wait of the given milliseconds from now; a huge one never comes.
std::int64_t DeadlineAfter(ScriptRun& run, double ms) {
  constexpr double kNever = 1e15;  // some 30,000 years
  if (ms >= kNever) return std::numeric_limits<std::int64_t>::max();
  return run.session.NowMs() + static_cast<std::int64_t>(std::ceil(ms));
}

// Waits on the session for at most the time left before deadline, in slices; false when the
// deadline has passed. Raises nothing.
bool WaitSlice(ScriptRun& run, std::int64_t deadline) {
  const std::int64_t left = deadline - run.session.NowMs();
  if (left <= 0) return false;
  Pump(run, static_cast<int>(left < kSliceMs ? left : kSliceMs));
  return true;
}

// The time limit at index: a number of milliseconds, 0 or more (nil: the default).
double TimeoutArg(lua_State* L, int index) {
  const double ms = luaL_optnumber(L, index, kDefaultTimeoutMs);
  if (!(ms >= 0)) luaL_argerror(L, index, "a time in milliseconds, 0 or more");
  return ms;
}

// Runs string.find(pending, pattern) and leaves its results on the stack; the number of them
// (0 when it did not match: its nil is popped).
int FindIn(lua_State* L, int pending_index, int pattern_index) {
  const int top = lua_gettop(L);
  PushFind(L);
  lua_pushvalue(L, pending_index);
  lua_pushvalue(L, pattern_index);
  lua_call(L, 2, LUA_MULTRET);
  if (lua_isnil(L, top + 1)) {
    lua_settop(L, top);
    return 0;
  }
  return lua_gettop(L) - top;
}

// Tries every pattern of the list at index 1 on the kept text, which it pushes (index 2),
// with a table of the winning find's results (index 3: start, end, captures...). Returns the
// winner's place in the list, 0 for none; *results counts the table's entries.
int BestMatch(lua_State* L, int count, int* results) {
  ScriptRun& run = RunOf(L);
  lua_settop(L, 1);
  lua_pushlstring(L, run.pending.data(), run.pending.size());
  lua_newtable(L);
  int best = 0;
  lua_Integer best_start = 0;
  for (int i = 1; i <= count; ++i) {
    lua_rawgeti(L, 1, i);
    const int n = FindIn(L, 2, 4);
    if (n > 0 && (best == 0 || lua_tointeger(L, 5) < best_start)) {
      best = i;
      best_start = lua_tointeger(L, 5);
      for (int k = 1; k <= n; ++k) {
        lua_pushvalue(L, 4 + k);
        lua_rawseti(L, 3, k);
      }
      *results = n;
    }
    lua_settop(L, 3);
  }
  return best;
}

// expect(pattern | {pattern, ...} [, ms]) -> index, {match=, before=, [1]=capture, ...}
//                                         | nil, "timeout" | nil, "closed", why
int Expect(lua_State* L) {
  CheckEnding(L);
  if (lua_type(L, 1) == LUA_TSTRING) {
    lua_createtable(L, 1, 0);
    lua_pushvalue(L, 1);
    lua_rawseti(L, -2, 1);
    lua_replace(L, 1);
  }
  luaL_checktype(L, 1, LUA_TTABLE);
  const int count = static_cast<int>(lua_rawlen(L, 1));
  if (count == 0) luaL_argerror(L, 1, "no pattern");
  for (int i = 1; i <= count; ++i) {
    if (lua_rawgeti(L, 1, i) != LUA_TSTRING)
      luaL_error(L, "expect: pattern %d is a %s, not a string", i, luaL_typename(L, -1));
    lua_pop(L, 1);
  }
  const double ms = TimeoutArg(L, 2);
  lua_settop(L, 1);
  ScriptRun& run = RunOf(L);
  const std::int64_t deadline = DeadlineAfter(run, ms);
  bool last_look = false;
  for (;;) {
    int results = 0;
    const int best = BestMatch(L, count, &results);
    if (best != 0) {
      lua_rawgeti(L, 3, 1);
      const lua_Integer start = lua_tointeger(L, -1);
      lua_rawgeti(L, 3, 2);
      const lua_Integer end = lua_tointeger(L, -1);
      lua_settop(L, 3);
      lua_pushinteger(L, best);
      lua_createtable(L, results - 2, 2);
      const char* text = lua_tostring(L, 2);
      lua_pushlstring(L, text + start - 1, static_cast<std::size_t>(end - start + 1));
      lua_setfield(L, 5, "match");
      lua_pushlstring(L, text, static_cast<std::size_t>(start - 1));
      lua_setfield(L, 5, "before");
      for (int c = 3; c <= results; ++c) {
        lua_rawgeti(L, 3, c);
        lua_rawseti(L, 5, c - 2);
      }
      run.pending.erase(0, static_cast<std::size_t>(end));
      return 2;
    }
    lua_settop(L, 1);
    if (run.line_ended) {
      lua_pushnil(L);
      lua_pushliteral(L, "closed");
      lua_pushlstring(L, run.ended_why.data(), run.ended_why.size());
      return 3;
    }
    if (last_look) {
      lua_pushnil(L);
      lua_pushliteral(L, "timeout");
      return 2;
    }
    // Once the time is up, what waits on the line now is looked at once more.
    if (!WaitSlice(run, deadline)) {
      Pump(run, 0);
      last_look = true;
    }
    CheckEnding(L);
  }
}

// sleep(ms): waits, still showing and keeping what arrives.
int Sleep(lua_State* L) {
  CheckEnding(L);
  const double ms = luaL_checknumber(L, 1);
  if (!(ms >= 0)) luaL_argerror(L, 1, "a time in milliseconds, 0 or more");
  ScriptRun& run = RunOf(L);
  const std::int64_t deadline = DeadlineAfter(run, ms);
  while (WaitSlice(run, deadline)) CheckEnding(L);
  return 0;
}

// discard() -> the text kept for expect, which is dropped.
int Discard(lua_State* L) {
  CheckEnding(L);
  ScriptRun& run = RunOf(L);
  Pump(run, 0);
  lua_pushlstring(L, run.pending.data(), run.pending.size());
  run.pending.clear();
  return 1;
}

}  // namespace

void OpenWaitFunctions(lua_State* L) {
  lua_register(L, "expect", Expect);
  lua_register(L, "sleep", Sleep);
  lua_register(L, "discard", Discard);
}

}  // namespace mirravane::script_run
