#!/usr/bin/env bash
# A command-line job writes the same files from a shell without a display
# (no DISPLAY, WAYLAND_DISPLAY nor QT_QPA_PLATFORM) as on a desktop with a
# window manager: the README's job on the demo image and, where the shared
# samples are, a chart match on a photo of a chart. Each job runs in a
# settings folder of its own, twice (the second start takes what the first
# one kept), and must end with status 0 and byte-identical files. A job that
# cannot do its work (a photo that is not there) ends on both with status 1
# and says why on standard error, no box waiting for a hand; no job may take
# two minutes.
# Usage: job-on-and-off-a-desktop-test.sh <source dir> <program> <demo image> <scratch folder> [chart photo]
set -euo pipefail

source_dir=$1
program=$2
demo=$3
scratch=$4
chart=${5:-}

for tool in Xvfb openbox xdotool xprop wmctrl; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed (scripts/install-deps.sh installs it)" >&2
    exit 77
  fi
done
rm -rf "$scratch"
mkdir -p "$scratch"

# Runs the job named by the arguments after the first three: where (desktop
# or shell), which start, and the exit status it must end with; with the
# settings of that place, "@OUT@" in an argument standing for the place's
# output folder.
run_job() {
  local where=$1 start=$2 expected=$3
  shift 3
  local home="$scratch/$where" out="$scratch/$where/out$start"
  mkdir -p "$home/config" "$home/state" "$out"
  local args=()
  for a in "$@"; do args+=("${a//@OUT@/$out}"); done
  local status=0
  if [ "$where" = desktop ]; then
    env XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state" \
      bash "$source_dir/tests/app/desktop/on-a-desktop.sh" 1920x1080 timeout -k 10 120 "$program" "${args[@]}" \
      >"$out/said.txt" 2>&1 || status=$?
  else
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state" \
      timeout -k 10 120 "$program" "${args[@]}" >"$out/said.txt" 2>&1 || status=$?
  fi
  if [ "$status" -ne "$expected" ]; then
    echo "the job ($where, start $start) ended with $status, not $expected (124: it did not end):" >&2
    cat "$out/said.txt" >&2
    exit 1
  fi
}

compare_job() {
  local name=$1
  shift
  rm -rf "$scratch/desktop" "$scratch/shell"
  for start in 1 2; do
    run_job desktop "$start" 0 "$@"
    run_job shell "$start" 0 "$@"
    for file in grade.cube graded.tif; do
      local a="$scratch/desktop/out$start/$file" b="$scratch/shell/out$start/$file"
      if [ ! -s "$a" ] || [ ! -s "$b" ]; then
        echo "$name, start $start: $file was not written on both" >&2
        exit 1
      fi
      if ! cmp -s "$a" "$b"; then
        echo "$name, start $start: $file differs without a display" >&2
        exit 1
      fi
    done
    echo "$name, start $start: the same files on a desktop and without a display"
  done
}

# A job that fails: the same status and reason on both.
compare_failure() {
  local name=$1 said=$2
  shift 2
  rm -rf "$scratch/desktop" "$scratch/shell"
  for where in desktop shell; do
    run_job "$where" 1 1 "$@"
    local expected="${said//@OUT@/$scratch/$where/out1}"
    if ! grep -qF "$expected" "$scratch/$where/out1/said.txt"; then
      echo "$name ($where) did not say \"$expected\":" >&2
      cat "$scratch/$where/out1/said.txt" >&2
      exit 1
    fi
  done
  echo "$name: status 1 and the reason on standard error, on a desktop and without a display"
}

compare_failure "a missing photo" "@OUT@/missing.tif not found" "@OUT@/missing.tif" \
  "/Action:ExportLut:@OUT@/grade.cube" /Quit
compare_job "the README's job" "$demo" /LUTSIZE:33 /Action:SetSaturation:140 /Action:SetTemperature:8 \
  "/Action:ExportLut:@OUT@/grade.cube" "/Save:@OUT@/graded.tif" /Quit
if [ -n "$chart" ] && [ -f "$chart" ]; then
  # The centres of patches 1, 6, 19 and 24 of the card on the photo.
  compare_job "a chart match" "$chart" /CHART:0 /CHARTXY:233,171,231,276,170,169,169,274 /ChartMatchMode:6 \
    "/Action:ExportLut:@OUT@/grade.cube" "/Save:@OUT@/graded.tif" /Quit
fi
