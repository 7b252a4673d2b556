#!/usr/bin/env bash
# The preview follows typing: a diagram of twenty signals opened with the preview shown, one state
# typed into an empty cell with real key events, and the preview's part of the screen changes
# without a build. Prints how long after the key the first changed screenshot was begun (a
# figure for the record, not a check). Exits 77 (skipped) without Xvfb or xdotool.
# Usage: preview_typing.sh PULSEDEX
set -uo pipefail
pulsedex=$1
source "$(dirname "$0")/bare_x.sh"
command -v import >/dev/null && command -v compare >/dev/null ||
  { echo "skipped: ImageMagick is not installed"; exit 77; }

# Twenty single signals over twenty times, each with a change at its first and fifth time.
python3 - "$work/twenty.dtx" <<'PY'
import sys
times = list(range(0, 200, 10))
cols, rows = 3 + len(times) + 1, 2 + 20 + 1
lines = [";Pulsedex data file", "Common data", "2", "190", "10", "", "Signals data:",
         f"{rows} {cols}", "".join(f"{t} " for t in times)]
for i in range(20):
    states = ["1" if i % 2 else "0", " ", " ", " ", "0" if i % 2 else "1"]
    states += [" "] * (cols - 3 - len(states))
    lines += [f"s{i}", "S " + "".join(states)]
lines += ["", "Timings data:", "2", "Comments data:", "2"]
open(sys.argv[1], "wb").write(("\r\n".join(lines) + "\r\n").encode("cp1251"))
PY
mkdir -p "$XDG_CONFIG_HOME/pulsedex"
printf '[preview]\nshown=true\n' >"$XDG_CONFIG_HOME/pulsedex/pulsedex.conf"

"$pulsedex" "$work/twenty.dtx" >"$work/log" 2>&1 &
app_pid=$!
window=$(xdotool search --sync --onlyvisible --name "Pulsedex" | head -1)
[[ -n $window ]] || fail "no window"
sleep 1.5
alive "starting"
eval "$(xdotool getwindowgeometry --shell "$window")"
# The right half of the page, where the preview stands beside the tables.
region="$((WIDTH / 2 - 20))x$((HEIGHT - 80))+$((X + WIDTH / 2 + 10))+$((Y + 60))"
shot() { import -window root -crop "$region" +repage "$1"; }
shot "$work/before.png"

# From the "Время" cell: down to the first signal, right to its sixth time, which is empty.
key Down; key Right Right Right Right Right Right Right
shot "$work/moved.png"
start=$(date +%s%N)
xdotool key --clearmodifiers shift+x
changed=''
for i in $(seq 100); do
  begun=$(date +%s%N)
  shot "$work/after.png"
  diff=$(compare -metric AE "$work/moved.png" "$work/after.png" null: 2>&1 | cut -d' ' -f1)
  if [[ $diff != 0 ]]; then changed=$(((begun - start) / 1000000)); break; fi
  sleep 0.05
done
alive "typing"
[[ -n $changed ]] || fail "the preview did not change after typing"
echo "preview changed in the screenshot begun ${changed} ms after the key ($diff pixels)"
echo "ok"
