#!/usr/bin/env bash
# Runs a test program on a Wayland compositor of its own: weston, drawing
# into a window of a virtual X screen (its X11 backend: the headless backend
# offers no seat, so no keyboard and no keymap), with the X server's
# keyboard as its own. The test's hand types through the X server; the
# compositor hands the keys on to the program as to any Wayland client, with
# its keymap. The X server's layout starts German while the environment
# names a US one: only the compositor's keymap leads to the German keys.
#
# Usage: tests/app/keyboard/on-a-wayland-compositor.sh <width>x<height> <program> [args...]
set -euo pipefail

size=${1:?usage: on-a-wayland-compositor.sh <width>x<height> <program> [args...]}
shift
if ! [[ $size =~ ^([0-9]+)x([0-9]+)$ ]]; then
  echo "on-a-wayland-compositor: '$size' is not a size like 1920x1080" >&2
  exit 2
fi
width=${BASH_REMATCH[1]}
height=${BASH_REMATCH[2]}
for tool in Xvfb weston xdotool setxkbmap; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "on-a-wayland-compositor: $tool is missing; scripts/install-deps.sh installs it" >&2
    exit 1
  fi
done

source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/scratch-and-jobs.sh"

# The X server picks a free display and writes its number once it listens;
# it keeps its keyboard layout when its last client goes.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
display=""
for _ in $(seq 100); do
  display=$(tr -dc '0-9' <"$work/display" 2>/dev/null || true)
  [ -n "$display" ] && break
  sleep 0.1
done
if [ -z "$display" ]; then
  echo "on-a-wayland-compositor: the X server did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"
setxkbmap de

# The compositor's socket lives in a runtime folder of its own; the program
# finds it by its full path.
runtime="$work/runtime"
mkdir -m 700 "$runtime"
XDG_RUNTIME_DIR="$runtime" weston --backend=x11-backend.so --shell=kiosk-shell.so --socket=vantorel-keys \
  --width="$width" --height="$height" --idle-time=0 >"$work/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do
  [ -S "$runtime/vantorel-keys" ] && break
  sleep 0.1
done
if ! [ -S "$runtime/vantorel-keys" ]; then
  echo "on-a-wayland-compositor: the compositor did not start" >&2
  cat "$work/weston.log" >&2
  exit 1
fi
# Without a window manager the X server gives the keyboard to the window
# under the pointer: the compositor's.
xdotool mousemove $((width / 2)) $((height / 2))

export VANTOREL_TEST_X_DISPLAY="$DISPLAY" WAYLAND_DISPLAY="$runtime/vantorel-keys" XKB_DEFAULT_LAYOUT=us
unset DISPLAY QT_QPA_PLATFORM QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS XKB_DEFAULT_VARIANT XKB_DEFAULT_OPTIONS
"$@"
