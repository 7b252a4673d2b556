#!/usr/bin/env bash
# Blocks of cells through the real X clipboard, with real keys under a bare X server: a 2 x 2
# block copies as tab-separated text and as an HTML table; tab-separated text pasted at a cell
# fills its cells, none holding a TAB; Ctrl+Z takes the whole paste back. Exits 77 (skipped)
# without Xvfb, xdotool or xclip.
# Usage: clipboard_blocks.sh PULSEDEX
set -uo pipefail
pulsedex=$1
command -v xclip >/dev/null || { echo "skipped: xclip is not installed"; exit 77; }
source "$(dirname "$0")/bare_x.sh"
clip() { xclip -selection clipboard -o "$@"; }
# Saves through Ctrl+Shift+S and its dialog under a new name each time; prints the file's table rows.
saved=0
save() {
  saved=$((saved + 1))
  key ctrl+shift+s
  wait_for_save_dialog
  xdotool type --delay 20 "$work/s$saved.dtx"
  key Return
  for _ in $(seq 100); do [[ -s $work/s$saved.dtx ]] && break; sleep 0.2; done
  [[ -s $work/s$saved.dtx ]] || fail "nothing saved"
  sleep 0.3
}

"$pulsedex" >"$work/log" 2>&1 &
app_pid=$!
xdotool search --sync --onlyvisible --name "Pulsedex" >/dev/null || fail "no window"
sleep 0.8

# Comments: a b / c d typed, then the block selected with Shift and the arrows and copied.
key ctrl+Tab; key ctrl+Tab
key a; key Tab; key b; key Down; key d; key shift+Tab; key c
key shift+Up; key shift+Right
key ctrl+c
alive "copying"
[[ $(clip) == $'a\tb\nc\td' ]] || fail "copied text: $(clip | od -c | head -3)"
targets=$(clip -t TARGETS)
grep -qx 'text/plain' <<<"$targets" || grep -q '^text/plain' <<<"$targets" ||
  fail "no text/plain among: $targets"
grep -qx 'text/html' <<<"$targets" || fail "no text/html among: $targets"
clip -t text/html | grep -q '<td>c</td><td>d</td>' || fail "html: $(clip -t text/html)"

# Signals: "1 TAB 2 / 3 TAB 4" pasted at the first state cell of the growth row.
printf '1\t2\n3\t4' | xclip -selection clipboard -i
key ctrl+shift+Tab; key ctrl+shift+Tab
key Down; key Right; key Right
key ctrl+v
alive "pasting"
save
grep -q $'\t' "$work/s1.dtx" && fail "a TAB was saved"
# The signal rows of the file: name, then the type and the state letters.
sed -n '/^Signals data:/,/^Timings data:/p' "$work/s1.dtx" | tr -d '\r' >"$work/rows"
grep -qx '  12 *' "$work/rows" || fail "first pasted row: $(cat -A "$work/rows")"
grep -qx '  34 *' "$work/rows" || fail "second pasted row: $(cat -A "$work/rows")"
key ctrl+z
save
# Back to the header, the time row and the growth row alone.
sed -n '/^Signals data:/{n;p}' "$work/s2.dtx" | tr -d '\r' >"$work/size"
[[ $(cat "$work/size") == "3 23" ]] || fail "the paste was not undone in one step: $(cat "$work/size")"
echo "ok"
