#!/usr/bin/env bash
# "Файл → Экспорт → VCD..." as a user meets it: the real file dialog under a bare X server, driven
# by key events. The name typed without an extension is saved with ".vcd" added, and the file holds
# what pulsedex-cli export-vcd writes. Exits 77 (skipped) without Xvfb or xdotool.
# Usage: export_dialog.sh PULSEDEX PULSEDEX_CLI EXAMPLE.dtx
set -uo pipefail
pulsedex=$1 cli=$2 example=$3
source "$(dirname "$0")/bare_x.sh"

(cd "$work" && exec "$pulsedex" "$example") >"$work/log" 2>&1 &
app_pid=$!
xdotool search --sync --onlyvisible --name "Pulsedex" >/dev/null || fail "no window"
sleep 0.8
# From the first entry of "Файл", Up wraps to "Выход" and goes on to "Экспорт"; its second entry.
key alt; key Down; key Up Up Up Up; key Right; key Down; key Return
timeout 30 xdotool search --sync --onlyvisible --name "Экспорт: VCD" >/dev/null ||
  fail "no export dialog"
sleep 0.5
key ctrl+a
xdotool type --delay 20 "$work/dump"
key Return
wait_for_file "$work/dump.vcd"
alive "exporting"
"$cli" export-vcd "$example" "$work/tool.vcd" 2>/dev/null || fail "the tool could not export"
cmp "$work/dump.vcd" "$work/tool.vcd" || fail "dump.vcd is not the dump the tool writes"
echo "ok"
