#!/usr/bin/env bash
# Runs a test program on a Wayland compositor of its own, inside the X
# desktop that tests/app/desktop/on-a-desktop.sh makes: weston's X11 backend
# draws the compositor in a window there and takes the X server's keyboard
# as its own (weston's headless backend offers no seat, so no keyboard and
# no keymap). The test's hand types through the X server; the compositor
# hands the keys on to the program as to any Wayland client, with its
# keymap. The X server's layout starts German while the environment names a
# US one: only the compositor's keymap leads to the German keys.
#
# Usage: tests/app/desktop/on-a-desktop.sh <width>x<height> \
#          bash tests/app/keyboard/on-a-wayland-compositor.sh <program> [args...]
set -euo pipefail

if [ -z "${DISPLAY:-}" ]; then
  echo "on-a-wayland-compositor: run it on the X desktop tests/app/desktop/on-a-desktop.sh makes" >&2
  exit 2
fi
# Without a compositor there is no Wayland to run on: the test is skipped,
# saying why (CTest reads 77 as skipped). Every other tool missing fails.
if ! command -v weston >/dev/null 2>&1; then
  echo "on-a-wayland-compositor: skipped, weston is missing; scripts/install-deps.sh installs it" >&2
  exit 77
fi
for tool in xdotool xdpyinfo setxkbmap; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "on-a-wayland-compositor: $tool is missing; scripts/install-deps.sh installs it" >&2
    exit 1
  fi
done

source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/scratch-and-jobs.sh"

setxkbmap de
# The compositor's window fills the screen but for the window manager's
# frame; its socket lives in a runtime folder of its own, where the program
# finds it by its full path.
read -r width height < <(xdpyinfo | sed -n 's/^ *dimensions: *\([0-9]*\)x\([0-9]*\) .*/\1 \2/p')
runtime="$work/runtime"
mkdir -m 700 "$runtime"
XDG_RUNTIME_DIR="$runtime" weston --backend=x11-backend.so --shell=kiosk-shell.so --socket=vantorel-keys \
  --width=$((width - 40)) --height=$((height - 80)) --idle-time=0 >"$work/weston.log" 2>&1 &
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
# The window manager gives the compositor's window the keyboard. The
# window is found by its class: weston names it only in _NET_WM_NAME, which
# xdotool's name search does not read.
xdotool search --sync --classname '^weston' windowactivate --sync

export VANTOREL_TEST_X_DISPLAY="$DISPLAY" WAYLAND_DISPLAY="$runtime/vantorel-keys" XKB_DEFAULT_LAYOUT=us
unset DISPLAY XKB_DEFAULT_VARIANT XKB_DEFAULT_OPTIONS
"$@"
