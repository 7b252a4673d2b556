#!/usr/bin/env bash
# The program under a bare X server (no window manager), driven by real key events: after every
# kind of modal box the window keeps working, and a file opened from the command line saves back
# byte for byte as the tool converts it. Exits 77 (skipped) without Xvfb or xdotool.
# Usage: keys_after_dialogs.sh PULSEDEX PULSEDEX_CLI EXAMPLE.dtx
set -uo pipefail
pulsedex=$1 cli=$2 example=$3
source "$(dirname "$0")/bare_x.sh"
start() {
  "$pulsedex" "$@" >"$work/log" 2>&1 &
  app_pid=$!
  xdotool search --sync --onlyvisible --name "Pulsedex" >/dev/null || fail "no window"
  sleep 0.8
}

# Typing into a cell, then each kind of modal box, each closed with Escape, then the keys.
start
key a b
for opener in ctrl+s ctrl+l F1; do
  if [[ $opener == F1 ]]; then
    # The error box: a build with an end time that is not a number.
    key Tab Tab Tab Tab Tab; key ctrl+a; xdotool type x; key Return
  else
    key "$opener"
  fi
  alive "$opener"
  key Escape
  for k in ctrl+n Escape ctrl+l Escape ctrl+s Escape Escape F5; do key "$k"; alive "$k after $opener"; done
done
kill "$app_pid"; wait "$app_pid" 2>/dev/null; app_pid=''
# The file dialogs' history stays in the program's own settings folder.
[[ -e $XDG_CONFIG_HOME/QtProject.conf ]] && fail "Qt's history file was written beside other programs'"
[[ -e $XDG_CONFIG_HOME/pulsedex/QtProject.conf ]] || fail "no history in the program's own folder"

# Opened from the command line, saved with Ctrl+Shift+S under a new name: the tool's conversion.
# A slow machine (or a sanitizer build) takes seconds for the dialog and the save: wait for each
# rather than for a fixed time.
start "$example"
save_data_as "$work/saved.dtx"
alive "saving"
"$cli" convert "$example" "$work/converted.dtx" || fail "the tool could not convert"
cmp "$work/saved.dtx" "$work/converted.dtx" || fail "the saved file differs from the conversion"
echo "ok"
