#!/usr/bin/env bash
# The picture save dialog as a user meets it: the real file dialog under a bare X server, driven
# by key events. A name typed without an extension with the PNG entry chosen is saved as a PNG
# under the name with ".png" added; a name typed with ".svg" while that entry is still chosen is
# saved as SVG. Both are what the tool draws. Exits 77 (skipped) without Xvfb or xdotool.
# Usage: picture_dialog.sh PULSEDEX PULSEDEX_CLI EXAMPLE.dtx
set -uo pipefail
pulsedex=$1 cli=$2 example=$3
source "$(dirname "$0")/bare_x.sh"
# "Файл → Сохранить диаграмму" through the menu bar's keys (from the first entry, Up wraps to
# "Выход", then "Предварительный просмотр", "Печать...", "Экспорт", then it); waits for the dialog.
save_picture_dialog() {
  key alt; key Down; key Up Up Up Up Up; key Return
  wait_for_save_dialog
}

(cd "$work" && exec "$pulsedex" "$example") >"$work/log" 2>&1 &
app_pid=$!
xdotool search --sync --onlyvisible --name "Pulsedex" >/dev/null || fail "no window"
sleep 0.8
# "Диаграмма → Построить диаграмму".
key alt; key Right; key Right; key Right; key Down; key Return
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
