-- Teaches Gforth a word and has it work through the numbers given.
--   mirravane exec:gforth run examples/forth.lua 3 4 5
local function need(patterns, ms, what)
  local index, match = expect(patterns, ms)
  if not index then error(what .. " did not come (" .. match .. ")", 2) end
  return index, match
end

need("Type `bye' to exit", 20000, "Gforth's greeting")
sendline(": cube ( n -- n^3 ) dup dup * * ;")
need(" ok", 5000, "Gforth's ok")
for _, n in ipairs(args) do
  sendline(n .. " cube .")
  -- Gforth writes the answer on the line it echoed: "3 cube . 27  ok".
  local _, m = need("cube %. (%-?%d+)  ok", 5000, "the cube of " .. n)
  print(n .. "^3 = " .. m[1])
end
sendline("bye")
