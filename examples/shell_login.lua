-- Logs into a serial console's shell and runs a command there.
--   mirravane /dev/ttyUSB0 run examples/shell_login.lua USER PASSWORD
--   mirravane 'exec:sh examples/fake_login.sh' run examples/shell_login.lua guest secret
-- Ends with 0 when the command ran, 2 when the login was refused.
local user, password = args[1] or "guest", args[2] or "secret"

-- expect, or end the script with an error that says what did not come.
local function need(patterns, ms, what)
  local index, match = expect(patterns, ms)
  if not index then error(what .. " did not come (" .. match .. ")", 2) end
  return index, match
end

local prompt = "[$#] $"  -- "$ " or "# ", the last thing the shell sent
if not expect("login: ", 3000) then
  sendline("")  -- a console that showed its prompt before we came shows it again on Enter
  need("login: ", 10000, "the login prompt")
end
sendline(user)
need("Password: ", 5000, "the password prompt")
sendline(password)
if need({prompt, "Login incorrect"}, 10000, "a shell prompt") == 2 then
  print("the console refused " .. user)
  exit(2)
end
log("logged in as " .. user)

sendline("uname -s")
local _, answer = need("\n(%w+)\r?\n", 5000, "uname's answer")
need(prompt, 5000, "the prompt after uname")
print("the system is " .. answer[1])

sendline("exit")
return 0
