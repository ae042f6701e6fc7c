# The script the guest's init runs on the console (tty1), in a session of
# its own so that the console is its controlling terminal, as a login's
# shell has it. It talks with the check outside over the first serial port:
# "report STAGE FIELD=VALUE..." when it reaches a stage, and it waits there
# for "go STAGE". busybox sh.
exec </dev/tty1 >/dev/tty1 2>&1
stty -F /dev/ttyS0 raw -echo
exec 3<>/dev/ttyS0
export TERM=linux HOME=/ PATH=/bin:/usr/bin
# A sanitizer build's player writes what it finds to a file, not the screen.
export ASAN_OPTIONS=log_path=/tmp/sanitizer UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=/tmp/sanitizer
report() { echo "report $*" >&3; }
await() {
  while read -r word stage <&3; do
    [ "$word $stage" = "go $1" ] && return 0
  done
  poweroff -f
}
clear() { printf '\033[H\033[2J'; }

settings=$(stty -g)
found_map=$(console_probe map)
clear
console_probe atlas
console_probe swatch 6
report atlas map=$found_map
await atlas

# play NAME [SIGNAL]: the player on a screen with a line of the user's on
# it, SIGNAL sent from here once the check outside has seen the panel;
# afterwards its exit status, the settings, the cursor, what it left unread
# and the console map, then (once the screen it left has been read) the
# console's 16 colours as it shows them now.
play() {
  clear
  echo "a screen as found: the user's own line"
  helper=""
  if [ -n "$2" ]; then
    (await "$1-signal" && kill -"$2" "$(pidof mireway)") &
    helper=$!
  fi
  mireway
  code=$?
  [ -n "$helper" ] && wait "$helper"
  kept=no
  [ "$(stty -g)" = "$settings" ] && kept=yes
  cursor=$(console_probe cursor | tr ' ' ,)
  pending=$(console_probe pending)
  sanitizer_lines=$(cat /tmp/sanitizer.* 2>/dev/null | wc -l)
  cat /tmp/sanitizer.* >&3 2>/dev/null
  rm -f /tmp/sanitizer.*
  report "$1" exit=$code settings_kept=$kept cursor=$cursor pending=$pending map=$(console_probe map) \
    sanitizer_lines=$sanitizer_lines
  await "$1"
  clear
  console_probe swatch 1
  report "$1-colours"
  await "$1-colours"
}

play whole
play quit
play sigterm TERM
play sigsegv SEGV
# A console map of the user's own, set as setvtrgb does (no colour of it a
# VGA's): the run must leave exactly it, then the map found goes back.
themed_map=102030801010208020a0a010101090802080208080808000405060ff404040ff40ffff404040ffff40ff40ffffffd700
console_probe set-map "$themed_map"
report themed-set map=$themed_map
play themed
console_probe set-map "$found_map"
report done
poweroff -f
