#!/usr/bin/env bash
# Real key and mouse events under a bare X server: F5 builds from inside a cell editor, a
# signal whose stretches all fail shows one box, and a click on the first row of the problems
# panel puts what is typed next into that row's cell. Exits 77 (skipped) without Xvfb or xdotool.
# Usage: problems_and_build_key.sh PULSEDEX EXAMPLE.dtx [SCREENSHOT_FOLDER]
set -uo pipefail
pulsedex=$1 example=$2 shots=${3:-}
source "$(dirname "$0")/bare_x.sh"
shot() { [[ -n $shots ]] && command -v import >/dev/null && import -window root "$shots/$1.png"; }
boxes() { xdotool search --onlyvisible --name '^pulsedex$' 2>/dev/null | wc -l; }

"$pulsedex" "$example" >"$work/log" 2>&1 &
app_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "$(basename "$example")" | head -1)
[[ -n $window ]] || fail "no window"
sleep 0.8

# The cell editor has the focus at start, on the time row's label. The first signal's type is
# deleted there, and F5 pressed in the editor builds: each of the signal's stretches fails.
key Down Right
key Delete
key F5
for _ in $(seq 50); do (($(boxes) > 0)) && break; sleep 0.1; done
shot box
(($(boxes) == 1)) || fail "F5 in the cell editor showed $(boxes) boxes, not one"
key Return
sleep 0.5
(($(boxes) == 0)) || fail "a second box followed the first"
alive "the build"
shot panel

# The panel opened below the tables. Its list is the white block just above the status bar:
# found in a screenshot's column near the window's right edge, where no text reaches.
command -v convert >/dev/null || { echo "skipped: ImageMagick is not installed"; exit 77; }
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root "$work/screen.png"
list_top=$(convert "$work/screen.png" -crop "1x$HEIGHT+$((X + WIDTH - 4))+$Y" txt:- |
  awk -F'[,: ]+' 'NR > 1 { white = ($0 ~ /#FFFFFF/) } NR > 1 { y = $2 }
    NR > 1 && white { top = (last_white == y - 1) ? top : y; last_white = y; block = top }
    END { print block }')
[[ -n $list_top ]] || fail "no list found on the screen"
xdotool mousemove $((X + 120)) $((Y + list_top + 6)) click 1
sleep 0.5
xdotool type Z
sleep 0.3
shot typed
save_data_as "$work/saved.dtx"
alive "saving"
# The type went, and the first signal's first state column (the place of the first problem) took
# the letter.
expected=$(sed -n 11p "$example" | sed 's/^S\(.\)./ \1Z/')
[[ $(sed -n 11p "$work/saved.dtx") == "$expected" ]] ||
  fail "the letter went elsewhere: $(sed -n 11p "$work/saved.dtx" | cat -A)"
diff <(sed 11d "$example") <(sed 11d "$work/saved.dtx") >/dev/null || fail "other lines changed"
echo "ok"
