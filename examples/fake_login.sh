#!/bin/sh
# A serial console's login prompt, for examples/shell_login.lua to log into:
#   mirravane 'exec:sh examples/fake_login.sh' run examples/shell_login.lua guest secret
# The user guest with the password secret gets an interactive sh with the prompt "$ "; any
# other answer gets "Login incorrect" and the prompt again.
while :; do
  printf 'demo login: '
  read -r user || exit 1
  [ -n "$user" ] || continue
  stty -echo  # before the prompt, as login does: a password typed at once is not echoed
  printf 'Password: '
  read -r password || exit 1
  stty echo
  printf '\n'
  if [ "$user" = guest ] && [ "$password" = secret ]; then break; fi
  sleep 1
  printf 'Login incorrect\n'
done
printf 'Welcome, %s.\n' "$user"
PS1='$ ' exec sh -i
