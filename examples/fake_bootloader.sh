#!/bin/sh
# A boot loader's console, for examples/boot_loader.lua:
#   mirravane 'exec:sh examples/fake_bootloader.sh' run examples/boot_loader.lua
# It counts down from 10 s; a key stops it and gives the "=> " prompt, which knows version,
# printenv [bootcmd], setenv bootcmd VALUE and boot. Without a key it boots by itself.
bootcmd='run distro_bootcmd'
printf 'U-Boot 2024.01 (demo)\n\nDRAM:  512 MiB\n'
stty -icanon min 0 time 10  # a read returns after a second without a key
left=10
while [ "$left" -gt 0 ]; do
  printf '\rHit any key to stop autoboot: %2d ' "$left"
  if [ "$(dd bs=1 count=1 2>/dev/null | wc -c)" -gt 0 ]; then break; fi
  left=$((left - 1))
done
stty icanon
if [ "$left" -eq 0 ]; then
  printf '\nBooting: %s\n' "$bootcmd"
  exit 0
fi
printf '\n'
while :; do
  printf '=> '
  read -r command rest || exit 0
  case $command in
    '') ;;
    version) printf 'U-Boot 2024.01 (demo)\n' ;;
    printenv) printf 'bootcmd=%s\n' "$bootcmd" ;;
    setenv)
      case $rest in
        'bootcmd '*) bootcmd=${rest#bootcmd } ;;
        *) printf '## only bootcmd can be set here\n' ;;
      esac
      ;;
    boot)
      printf 'Booting: %s\n' "$bootcmd"
      exit 0
      ;;
    *) printf "Unknown command '%s' - try 'help'\n" "$command" ;;
  esac
done
