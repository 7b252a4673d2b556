# Sourced by the scripts here: a bare X server of its own (no window manager) in a fresh work
# folder, the program's settings kept there, and the helpers the scripts drive the program with.
# Skips (exit 77) without Xvfb or xdotool. Leaves `work`, `app_pid` (for the script to set) and
# DISPLAY; both processes and the folder go when the script exits.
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

# A display number of its own, so that parallel runs do not meet.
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
# Waits for the file written to $1 (a save puts it in place whole), failing after 30 s.
wait_for_file() {
  for _ in $(seq 150); do [[ -s $1 ]] && return 0; sleep 0.2; done
  fail "nothing written to $1"
}
# Waits for the real file dialog "Сохранить как" and gives it a moment to take keys.
wait_for_save_dialog() {
  timeout 30 xdotool search --sync --onlyvisible --name "Сохранить как" >/dev/null ||
    fail "no save dialog"
  sleep 0.5
}
# "Сохранить данные как..." (Ctrl+Shift+S) to the path $1, typed into the dialog; waits for the file.
save_data_as() {
  key ctrl+shift+s
  wait_for_save_dialog
  xdotool type --delay 20 "$1"
  key Return
  wait_for_file "$1"
}
