#!/usr/bin/env bash
# Screenshots of every window and dialog for the documentation: the program
# runs under a virtual X server with a window manager, its main window
# maximised and then as the window manager opens it, on a photograph, and
# walks its windows (each page of the main
# window, the analyzer, the history, the look manager, the image window, the
# batch window and every dialog; src/app/WindowTour.cpp), each captured with
# the whole screen as <nn>-<name>.png. It does so on a screen of each size
# of SCREENSHOT_SIZES (default "1366x768 1920x1080 3840x2160", the small, the
# common and the large screen; the desktop gives no scale, so the program
# chooses its own), the pictures of each in <output>/<width>x<height>/ (the
# window maximised) and <output>/<width>x<height>-as-opened/; a single size
# and window (SCREENSHOT_SIZE, or a list of one, with SCREENSHOT_WINDOWS)
# writes them into <output> itself. Without a photo the script draws a scene of its own (sky, land,
# sun and a 24-patch colour chart), and a warmer copy of it is the colour
# match's reference image, so that the pictures carry nothing of anyone
# else's. scripts/install-deps.sh installs
# the tools. SCREENSHOT_DISPLAY picks the X display number (else the first
# free one from 90).
#
# Usage: scripts/screenshots.sh <program> [photo] [output folder]
set -euo pipefail

program=${1:?usage: scripts/screenshots.sh <program> [photo] [output folder]}
photo=${2:-}
out=${3:-docs/screenshots}
sizes=${SCREENSHOT_SIZES:-${SCREENSHOT_SIZE:-1366x768 1920x1080 3840x2160}}
sizes=${sizes//,/ }
for size in $sizes; do
  if ! [[ $size =~ ^[0-9]+x[0-9]+$ ]]; then
    echo "screenshots: '$size' is not a size like 1920x1080" >&2
    exit 2
  fi
done

for tool in Xvfb openbox xdpyinfo convert; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "screenshots: $tool is missing; scripts/install-deps.sh installs it" >&2
    exit 1
  fi
done
program=$(realpath "$program")
# The walk through the windows is built beside the program.
shooter="$(dirname "$program")/vantorel_shoot_windows"
if [ ! -x "$shooter" ]; then
  echo "screenshots: $shooter is missing; build the target vantorel_shoot_windows" >&2
  exit 1
fi
mkdir -p "$out"
out=$(realpath "$out")

source "$(dirname "${BASH_SOURCE[0]}")/scratch-and-jobs.sh"

# Each walk gets a home of its own (see shoot): no settings of an earlier
# run, no window placement.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

if [ -z "$photo" ]; then
  photo="$work/scene.png"
  # Sky, a sun, rolling land and a colour chart lying in it: every kind of
  # colour the scopes and the pages react to. Smooth, so that the pictures
  # stay small.
  convert -size 1600x560 gradient:'#4f82c8'-'#e4ecf3' "$work/sky.png"
  convert -size 1600x520 gradient:'#6a8f3a'-'#3b5a22' \
    -fill '#87a24a' -draw 'ellipse 300,40 520,90 0,360' \
    -fill '#9b8340' -draw 'ellipse 1250,60 480,110 0,360' \
    -fill '#2f5d22' -draw 'ellipse 800,420 900,120 0,360' -blur 0x12 "$work/land.png"
  chart=()
  x0=150 y0=640 side=64 gap=8 i=0
  for rgb in 115,82,68 194,150,130 98,122,157 87,108,67 133,128,177 103,189,170 \
             214,126,44 80,91,166 193,90,99 94,60,108 157,188,64 224,163,46 \
             56,61,150 70,148,73 175,54,60 231,199,31 187,86,149 8,133,161 \
             243,243,242 200,200,200 160,160,160 122,122,121 85,85,85 52,52,52; do
    col=$((i % 6)) row=$((i / 6))
    x=$((x0 + col * (side + gap))) y=$((y0 + row * (side + gap)))
    chart+=(-fill "rgb($rgb)" -draw "rectangle $x,$y $((x + side)),$((y + side))")
    i=$((i + 1))
  done
  convert -size 1600x1000 xc:black "$work/sky.png" -geometry +0+0 -composite "$work/land.png" -geometry +0+480 \
    -composite -fill '#fff4c8' -draw 'circle 1240,190 1240,250' \
    -fill '#1c1c1c' -draw "rectangle $((x0 - 14)),$((y0 - 14)) $((x0 + 6 * (side + gap) + 6)),$((y0 + 4 * (side + gap) + 6))" \
    "${chart[@]}" -depth 8 "$photo"
fi

# The colour match compares the photo with a reference: a warmer, brighter
# copy of it.
reference="$work/reference.png"
convert "$photo" -modulate 108,115,96 -depth 8 "$reference"

# Runs the walk on a screen of Size, its pictures into Folder; the main
# window filling the screen when Maximized is yes, else as the window
# manager opens it.
shoot() {
  local size=$1 folder=$2 maximized=$3 n
  local width=${size%x*} height=${size#*x}
  local run="$work/$size-$maximized"
  mkdir -p "$run" "$folder"
  # The window as the program opens it on this screen, not as the last
  # walk left it.
  export HOME="$run/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_STATE_HOME="$HOME/.local/state" XDG_CACHE_HOME="$HOME/.cache"
  mkdir -p "$HOME"
  # A display number nobody uses, unless one is given.
  n=${SCREENSHOT_DISPLAY:-90}
  if [ -z "${SCREENSHOT_DISPLAY:-}" ]; then
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  fi
  export DISPLAY=":$n"
  Xvfb "$DISPLAY" -screen 0 "${width}x${height}x24" -nolisten tcp >"$run/xvfb.log" 2>&1 &
  local xvfb=$!
  pids+=("$xvfb")
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

  # The window manager maximises the main window or not (its title starts
  # with the program's name), never the image window, whose title starts
  # alike (openbox applies the later rule last).
  sed "s|</applications>|<application class=\"Vantorel\" type=\"normal\" title=\"Vantorel Pro*\"><maximized>$maximized</maximized></application><application title=\"Vantorel Pro image window\"><maximized>no</maximized></application></applications>|" \
    /etc/xdg/openbox/rc.xml >"$run/rc.xml"
  openbox --config-file "$run/rc.xml" >"$run/openbox.log" 2>&1 &
  local wm=$!
  pids+=("$wm")
  sleep 1

  # The pictures of an earlier run go; the walk writes its own.
  rm -f "$folder"/[0-9]*-*.png
  local code=0
  "$shooter" "$folder" "$photo" "$reference" >"$run/stdout.txt" 2>"$run/stderr.txt" || code=$?

  if [ -s "$run/stderr.txt" ]; then
    echo "screenshots: at $size the program wrote to standard error:" >&2
    cat "$run/stderr.txt" >&2
  fi
  kill "$wm" "$xvfb" 2>/dev/null || true
  wait "$wm" "$xvfb" 2>/dev/null || true
  echo "screenshots: $(ls "$folder"/*.png 2>/dev/null | wc -l) pictures at $size in $folder"
  return "$code"
}

# Each screen with the main window filling it, then as the window manager
# opens it (SCREENSHOT_WINDOWS=filling or opened picks one).
windows=${SCREENSHOT_WINDOWS:-filling opened}
status=0
count=$(( $(wc -w <<<"$sizes") * $(wc -w <<<"$windows") ))
for size in $sizes; do
  for window in $windows; do
    if [ "$count" -eq 1 ]; then folder=$out
    elif [ "$window" = filling ]; then folder=$out/$size
    else folder=$out/$size-as-opened; fi
    if [ "$window" = filling ]; then maximized=yes; else maximized=no; fi
    shoot "$size" "$folder" "$maximized" || status=$?
  done
done
exit "$status"
