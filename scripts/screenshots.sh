#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes the README's screenshots under Xvfb: the main window with a small diagram typed into its
# tables, and the built diagram. Needs xvfb (xvfb-run) and imagemagick (import).
#
#   scripts/screenshots.sh [BUILD_DIR]    (default: build-gui; builds the driver if needed)
#
# The driver (tests/app/screenshot_driver.cpp) is the real main window, typed into with
# simulated keys and clicks; it prints "ready NAME" at each stage and waits for a line.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-gui}
driver=$build/tests/app/pulsedex_screenshot_driver
out=$root/docs

if [[ -z ${PULSEDEX_IN_XVFB:-} ]]; then
  if [[ ! -x $driver ]]; then
    [[ -f $build/build.ninja ]] || cmake -S "$root" -B "$build" -G Ninja
    cmake --build "$build" --target pulsedex_screenshot_driver
  fi
  # No window manager, a 24-bit screen just large enough for the window at its place.
  PULSEDEX_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x720x24" "$0" "$build"
fi

mkdir -p "$out"
export QT_QPA_PLATFORM=xcb
coproc DRIVER { "$driver" 2>/dev/null; }

take() {  # take NAME FILE: wait for the driver's stage, shoot the window's part of the screen
  local word name geometry
  read -r word name geometry <&"${DRIVER[0]}"
  if [[ $word != ready || $name != "$1" ]]; then
    echo "screenshots: driver said '$word $name', not 'ready $1'" >&2
    exit 1
  fi
  # Without a window manager the window has no frame: cut its rectangle out of the screen.
  import -window root -crop "$geometry" +repage "$2"
  echo >&"${DRIVER[1]}"
  echo "wrote $2"
}

take main-window "$out/main-window.png"
take diagram "$out/diagram.png"
wait "$DRIVER_PID" 2>/dev/null || true
