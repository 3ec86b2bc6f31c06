-- Drives Python's interactive prompt: defines a function, calls it, reads the result.
--   mirravane 'exec:/usr/bin/python3 -i' run examples/python_repl.lua 12
local n = math.tointeger(tonumber(args[1] or "10")) or error("the argument is a whole number")

local function need(patterns, ms, what)
  local index, match = expect(patterns, ms)
  if not index then error(what .. " did not come (" .. match .. ")", 2) end
  return index, match
end

need(">>> ", 20000, "Python's prompt")
sendline("def fact(k):")
need("%.%.%. ", 5000, "the continuation prompt")
sendline("    return 1 if k < 2 else k * fact(k - 1)")
need("%.%.%. ", 5000, "the continuation prompt")
sendline("")  -- an empty line ends the block
need(">>> ", 5000, "the prompt after the definition")

sendline(("print('result', fact(%d))"):format(n))
local _, result = need("result (%d+)", 5000, "the result")
print(n .. "! = " .. result[1])

sendline("quit()")
local _, why = expect("never comes", 10000)
return why == "closed" and 0 or 1
