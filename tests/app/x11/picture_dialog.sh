#!/usr/bin/env bash
# The picture save dialog as a user meets it: the real file dialog under a bare X server, driven
# by key events. A name typed without an extension with the PNG entry chosen is saved as a PNG
# under the name with ".png" added; a name typed with ".svg" while that entry is still chosen is
# saved as SVG. Both are what the tool draws. Exits 77 (skipped) without Xvfb or xdotool.
# Usage: picture_dialog.sh PULSEDEX PULSEDEX_CLI EXAMPLE.dtx
set -uo pipefail
pulsedex=$1 cli=$2 example=$3
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid='' app_pid=''
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work

fail() { echo "FAIL: $*"; exit 1; }
alive() { kill -0 "$app_pid" 2>/dev/null || fail "the program died ($1)"; }
key() { xdotool key --clearmodifiers "$@"; sleep 0.4; }
wait_for_file() {
  for _ in $(seq 150); do [[ -s $1 ]] && return 0; sleep 0.2; done
  fail "nothing written to $1"
}
# "Файл → Сохранить диаграмму" through the menu bar's keys; waits for the dialog.
save_picture_dialog() {
  key alt; key Down; key Down Down Down; key Return
  timeout 30 xdotool search --sync --onlyvisible --name "Сохранить как" >/dev/null ||
    fail "no save dialog"
  sleep 0.5
}

(cd "$work" && exec "$pulsedex" "$example") >"$work/log" 2>&1 &
app_pid=$!
xdotool search --sync --onlyvisible --name "Pulsedex" >/dev/null || fail "no window"
sleep 0.8
# "Диаграмма → Построить диаграмму".
key alt; key Right; key Right; key Down; key Return
sleep 0.5
alive "building"

# A name without an extension, then the PNG entry of the file types below it.
save_picture_dialog
xdotool type --delay 20 "$work/spi"
key Tab; key p; key Return
wait_for_file "$work/spi.png"
alive "saving spi"
[[ -e $work/spi ]] && fail "saved without the entry's extension"
"$cli" render "$example" "$work/tool.png" || fail "the tool could not render"
cmp "$work/spi.png" "$work/tool.png" || fail "spi.png is not the PNG the tool writes"

# The PNG entry is still chosen; the typed extension decides.
save_picture_dialog
key ctrl+a
xdotool type --delay 20 "$work/vec.svg"
key Return
wait_for_file "$work/vec.svg"
alive "saving vec.svg"
"$cli" render "$example" "$work/tool.svg" || fail "the tool could not render"
cmp "$work/vec.svg" "$work/tool.svg" || fail "vec.svg is not the SVG the tool writes"
echo "ok"
