#!/usr/bin/env bash
# The desktop habits with the real program, real dialogs and real key events under a bare X
# server: Ctrl+S writes the file at hand without a dialog, Ctrl+Shift+S asks, saving over another
# file asks and Enter (Нет) keeps it, a new diagram with changes is "Без имени*", "Копировать"
# offers SVG and PDF beside the bitmap, F1 opens the help, and the window's place and the recent
# file come back after a restart. Exits 77 (skipped) without Xvfb, xdotool or xclip.
# Usage: desktop_habits.sh PULSEDEX PULSEDEX_CLI EXAMPLE.dtx
set -uo pipefail
pulsedex=$1 cli=$2 example=$3
command -v xclip >/dev/null || { echo "skipped: xclip is not installed"; exit 77; }
source "$(dirname "$0")/bare_x.sh"
start() {
  "$pulsedex" "$@" >>"$work/log" 2>&1 &
  app_pid=$!
  window=$(xdotool search --sync --onlyvisible --name "Pulsedex - " | head -1)
  [[ -n $window ]] || fail "no window"
  sleep 0.8
}
caption() { xdotool getwindowname "$window"; }
dialog_shown() { xdotool search --onlyvisible --name "Сохранить как" >/dev/null 2>&1; }
wait_until() {
  for _ in $(seq 150); do eval "$1" && return 0; sleep 0.2; done
  fail "$2"
}
# "Диаграмма" (past "Правка" and "Вид") → "Построить диаграмму" or, one further down, "Копировать".
diagram_menu() { key alt; key Right Right Right; key Down; for _ in $(seq "$1"); do key Down; done; key Return; }

cp "$example" "$work/a.dtx"
start "$work/a.dtx"

# An edit (the first signal's name), then Ctrl+S: the loaded file changes and no dialog opens.
key Down; xdotool type Q
[[ $(caption) == "a.dtx* - Pulsedex - "* ]] || fail "no change marked: $(caption)"
before=$(md5sum <"$work/a.dtx")
key ctrl+s
wait_until '[[ $(md5sum <"$work/a.dtx") != "$before" ]]' "Ctrl+S did not write a.dtx"
dialog_shown && fail "Ctrl+S opened a dialog"
[[ $(caption) == "a.dtx - Pulsedex - "* ]] || fail "still marked after saving: $(caption)"

# Ctrl+Shift+S asks; over another file the question comes, and Enter (Нет) keeps the file.
echo "keep" >"$work/b.dtx"
key ctrl+shift+s
wait_until dialog_shown "Ctrl+Shift+S showed no dialog"
sleep 0.5
xdotool type --delay 20 "$work/b.dtx"
key Return
sleep 1
alive "the question"
key Return
sleep 0.5
[[ $(cat "$work/b.dtx") == keep ]] || fail "b.dtx was replaced although Нет was chosen"
alive "after Нет"

# The clipboard: the bitmap and both vector pictures; the SVG is the tool's.
diagram_menu 0
diagram_menu 1
targets=$(xclip -selection clipboard -t TARGETS -o) || fail "nothing on the clipboard"
for type in image/png image/svg+xml application/pdf; do
  grep -qx "$type" <<<"$targets" || fail "the clipboard lacks $type: $targets"
done
xclip -selection clipboard -t image/svg+xml -o >"$work/pasted.svg"
"$cli" render "$work/a.dtx" "$work/tool.svg" || fail "the tool could not render"
cmp "$work/pasted.svg" "$work/tool.svg" || fail "the pasted SVG is not the diagram"
xclip -selection clipboard -t application/pdf -o >"$work/pasted.pdf"
[[ $(head -c 4 "$work/pasted.pdf") == "%PDF" ]] || fail "the pasted PDF is no PDF"

# The window's place and size, and the recent file, after "Выход" and a new start.
xdotool windowsize "$window" 900 640; xdotool windowmove "$window" 70 50
sleep 0.5
geometry=$(xdotool getwindowgeometry "$window" | tail -2)
key alt; key Down; key Up; key Return  # "Файл → Выход", the last entry
wait_until '! kill -0 "$app_pid" 2>/dev/null' "Выход did not end the program"
start
[[ $(xdotool getwindowgeometry "$window" | tail -2) == "$geometry" ]] ||
  fail "the window came back at $(xdotool getwindowgeometry "$window" | tail -2), not $geometry"
grep -q "a.dtx" "$XDG_CONFIG_HOME/pulsedex/pulsedex.conf" || fail "a.dtx is not a recent file"

# A new diagram with an edit: "Без имени*".
[[ $(caption) == "Pulsedex - Построение временных диаграмм" ]] || fail "start caption: $(caption)"
key Down; xdotool type Q
[[ $(caption) == "Без имени* - Pulsedex - Построение временных диаграмм" ]] ||
  fail "new diagram caption: $(caption)"

# F1: the help.
key F1
xdotool search --sync --onlyvisible --name "Справка" >/dev/null || fail "F1 opened no help"
alive "help"
echo "ok"
