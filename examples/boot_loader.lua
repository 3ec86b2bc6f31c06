-- Stops a boot loader's count-down, looks at its boot command, sets another and boots.
--   mirravane /dev/ttyUSB0 run examples/boot_loader.lua 'run netboot'
--   mirravane 'exec:sh examples/fake_bootloader.sh' run examples/boot_loader.lua 'run netboot'
-- Without an argument the boot command is left as it is.
local bootcmd = args[1]

local function need(patterns, ms, what)
  local index, match = expect(patterns, ms)
  if not index then error(what .. " did not come (" .. match .. ")", 2) end
  return index, match
end

local prompt = "=> $"
need("Hit any key to stop autoboot", 60000, "the count-down")
send(" ")
need(prompt, 5000, "the boot loader's prompt")

sendline("printenv bootcmd")
local _, env = need("bootcmd=([^\r\n]*)", 5000, "the boot command")
need(prompt, 5000, "the prompt")
print("bootcmd was: " .. env[1])

if bootcmd then
  sendline("setenv bootcmd " .. bootcmd)
  need(prompt, 5000, "the prompt after setenv")
end
sendline("boot")
local _, boot = need("Booting: ([^\r\n]*)", 5000, "the boot")
print("booting " .. boot[1])
