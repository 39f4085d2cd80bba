#!/usr/bin/env bash
# Runs a test program on a desktop of its own: a virtual X screen of the
# given size with a window manager that frames, moves, sizes, maximises and
# stacks windows as a user's does. The program's windows are real windows
# there; the test presses keys and drags with the mouse through the X
# server, as a user's hand does.
#
# Usage: tests/app/desktop/on-a-desktop.sh <width>x<height>[@<scale>] <program> [args...]
# (a scale draws the program's windows that many device pixels to a logical
# one, as a desktop set to scale its windows does: 2880x1620@1.5)
#
# DESKTOP_WM names the window manager: openbox (the default), xfwm4,
# metacity, i3 or kwin (KDE's, with its Breeze frames). Each answers a
# window's requests in its own order and with its own sizes; i3 tiles,
# giving a window its tile whatever it asked for. The test program reads the
# same variable to know which desktop it is on.
set -euo pipefail

size=${1:?usage: on-a-desktop.sh <width>x<height>[@<scale>] <program> [args...]}
shift
scale=""
if [[ $size =~ ^([0-9]+x[0-9]+)@([0-9]+(\.[0-9]+)?)$ ]]; then
  size=${BASH_REMATCH[1]}
  scale=${BASH_REMATCH[2]}
fi
if ! [[ $size =~ ^[0-9]+x[0-9]+$ ]]; then
  echo "on-a-desktop: '$size' is not a size like 1920x1080 or 2880x1620@1.5" >&2
  exit 2
fi
wm=${DESKTOP_WM:-openbox}
case "$wm" in
  openbox|xfwm4|metacity|i3) wm_program=$wm ;;
  kwin) wm_program=kwin_x11 ;;
  *) echo "on-a-desktop: DESKTOP_WM '$wm' is not one of openbox, xfwm4, metacity, i3, kwin" >&2; exit 2 ;;
esac
for tool in Xvfb "$wm_program" xdotool xprop wmctrl xmessage; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "on-a-desktop: $tool is missing; scripts/install-deps.sh installs it" >&2
    exit 1
  fi
done

source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/scratch-and-jobs.sh"

# The X server picks a free display and writes its number once it listens.
# A server looking for a free display while another takes or gives up the
# same one can lose its socket to the other: a server that ends gives up
# its display's number before it removes its socket, which may by then be
# the new server's. So the desktops started and ended beside this one (the
# tests run several at once) take and give up their displays one at a time.
# A server that answers nobody all the same is told apart by asking it
# something, and another is started in its place.
display_lock="${TMPDIR:-/tmp}/vantorel-desktop-display.lock"
xvfb=""
stop_x_server() {
  [ -n "$xvfb" ] || return 0
  exec 9>"$display_lock"
  flock 9
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  flock -u 9
  exec 9>&-
}
trap 'stop_x_server; cleanup' EXIT
start_x_server() {
  local attempt=$1
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" 9>&- >"$work/xvfb$attempt.log" 2>&1 &
  xvfb=$!
  pids+=("$xvfb")
  display=""
  for _ in $(seq 100); do
    display=$(tr -dc '0-9' <"$work/display" 2>/dev/null || true)
    [ -n "$display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$display" ] && xprop -display ":$display" -root _NET_SUPPORTED >/dev/null 2>&1 && return 0
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  return 1
}
started=""
exec 9>"$display_lock"
flock 9
for attempt in 1 2 3; do
  if start_x_server "$attempt"; then
    started=yes
    break
  fi
done
flock -u 9
exec 9>&-
if [ -z "$started" ]; then
  echo "on-a-desktop: the X server did not start" >&2
  cat "$work"/xvfb*.log >&2
  exit 1
fi
export DISPLAY=":$display"
# The window manager is up once it has named itself on the root window. One
# that ended before (on a loaded machine one could find no display it could
# open, its server answering a moment later) is started again.
start_window_manager() {
  case "$wm" in
    openbox) openbox >>"$work/wm.log" 2>&1 & ;;
    # xfwm4 reads its settings over a message bus: a private one of its own,
    # so the program under test sees the same environment as on any desktop.
    xfwm4) dbus-run-session -- xfwm4 --compositor=off >>"$work/wm.log" 2>&1 & ;;
    metacity) metacity --replace >>"$work/wm.log" 2>&1 & ;;
    i3)
      # A desktop of plain tiles: no bar, no start-up programs, no key
      # bindings that could take the test's keys. (Without its first line i3
      # takes the file for one of an older kind and adds the bar of its own
      # defaults.)
      printf '%s\n' '# i3 config file (v4)' 'font pango:DejaVu Sans 8' 'default_border normal' \
        'focus_on_window_activation focus' >"$work/i3.conf"
      i3 -c "$work/i3.conf" >>"$work/wm.log" 2>&1 & ;;
    # KWin keeps its settings, its message bus and its run-time files in a
    # home of its own, and composites nothing (no GPU draws here).
    kwin)
      mkdir -p "$work/kwin-home" "$work/kwin-run"
      chmod 700 "$work/kwin-run"
      HOME="$work/kwin-home" XDG_RUNTIME_DIR="$work/kwin-run" KWIN_COMPOSE=N \
        dbus-run-session -- kwin_x11 --replace >>"$work/wm.log" 2>&1 & ;;
  esac
  local manager=$!
  pids+=("$manager")
  for _ in $(seq 300); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then return 0; fi
    kill -0 "$manager" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
wm_up=""
for attempt in 1 2 3; do
  if start_window_manager; then
    wm_up=yes
    break
  fi
done
if [ -z "$wm_up" ]; then
  echo "on-a-desktop: $wm did not start on $DISPLAY" >&2
  cat "$work/wm.log" >&2
  if kill -0 "$xvfb" 2>/dev/null; then echo "(the X server runs)" >&2; else echo "(the X server has ended)" >&2; fi
  if xprop -root _NET_SUPPORTED >/dev/null 2>&1; then echo "(and answers)" >&2; else echo "(and answers nobody)" >&2; fi
  cat "$work"/xvfb*.log >&2
  exit 1
fi
# KWin lets the first Alt+F4 of a session go by, whatever window has the
# keyboard: it is spent here on a window of the desktop's own, pressed until
# that window is gone.
spend_first_close_key() {
  xmessage -name vantorel-desktop-ready "ready" >/dev/null 2>&1 &
  local message=$!
  pids+=("$message")
  local id=""
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --classname vantorel-desktop-ready 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  for _ in $(seq 50); do
    kill -0 "$message" 2>/dev/null || return 0
    [ -n "$id" ] && xdotool windowactivate --sync "$id" key alt+F4 >/dev/null 2>&1 || true
    for _ in $(seq 20); do
      kill -0 "$message" 2>/dev/null || return 0
      sleep 0.1
    done
  done
  echo "on-a-desktop: $wm never closed a window on Alt+F4" >&2
  return 1
}
if [ "$wm" = kwin ]; then spend_first_close_key; fi
export DESKTOP_WM=$wm
unset QT_QPA_PLATFORM WAYLAND_DISPLAY QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS
if [ -n "$scale" ]; then export QT_SCALE_FACTOR=$scale; fi
"$@"
