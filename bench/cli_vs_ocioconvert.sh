#!/bin/bash
# The command-line job (open a 16-bit TIFF, grade it, export the grade as a
# 33-level .cube, save the graded 16-bit TIFF, quit) against OpenColorIO's
# ocioconvert applying the same exported .cube to the same photo, on photos
# of 1, 6 and 24 megapixels. The program runs as from a user's shell without
# a display (no DISPLAY, WAYLAND_DISPLAY nor QT_QPA_PLATFORM), with a
# settings folder of its own that a first run has written (the window size
# it kept among them), as every later run of a script finds it. Rounds are
# interleaved (every contender once per photo in each round, in an order
# that turns from round to round); prints the median wall time and the
# median peak memory (GNU time) of each, our ratios, and the peak against
# the decoded photo (16-bit RGB).
#
#   bench/cli_vs_ocioconvert.sh [rounds]        (5 rounds by default)
#
# VANTOREL_OTHER=<program> runs another build of the program (an older
# commit, say) as a third contender in the same rounds. BENCH_BUILD_DIR
# names the build folder (build-bench); BENCH_NO_BUILD=1 uses it as it is.
# Installs opencolorio-tools and time when they are missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-5}"
build="${BENCH_BUILD_DIR:-$root/build-bench}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

install_missing() {
  local missing=()
  command -v ocioconvert >/dev/null || missing+=(opencolorio-tools)
  [ -x /usr/bin/time ] || missing+=(time)
  [ ${#missing[@]} -eq 0 ] && return
  local sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -o DPkg::Lock::Timeout=600 >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${missing[@]}" >/dev/null
}
install_missing

if [ -z "${BENCH_NO_BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVANTOREL_BUILD_BENCH=ON -DVANTOREL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target vantorel lut_compare >/dev/null
fi
ours="$build/vantorel"

# A user's shell without a display; settings and state of the bench's own.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export QT_LOGGING_RULES="default.warning=false"
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

sizes=("1 1224 816" "6 3000 2000" "24 6000 4000")
for s in "${sizes[@]}"; do
  read -r mp w h <<<"$s"
  "$build/bench/lut_compare" --make-photo "$work/photo$mp.tif" "$w" "$h"
done

# The grade: saturation up, a little warmer.
job_args() {
  echo "$1" /LUTSIZE:33 /Action:SetSaturation:140 /Action:SetTemperature:8 "/Action:ExportLut:$2" "/Save:$3" /Quit
}
# The LUT ocioconvert applies is the one the job exports; this first run
# also writes the settings every timed run starts with.
# shellcheck disable=SC2046
"$ours" $(job_args "$work/photo1.tif" "$work/grade.cube" "$work/first.tif") >/dev/null
[ -s "$XDG_CONFIG_HOME/Vantorel/registry.json" ] || { echo "the first run wrote no settings" >&2; exit 1; }

contenders=(ours ocio)
[ -n "${VANTOREL_OTHER:-}" ] && contenders+=(other)

# One run under GNU time: appends "wall_seconds peak_kb cpu_seconds" (user
# plus system) to the contender's list for the photo.
run_one() {
  local who="$1" mp="$2" out="$work/out-$1-$2"
  case "$who" in
    ours | other)
      local program="$ours"
      [ "$who" = other ] && program="$VANTOREL_OTHER"
      # shellcheck disable=SC2046
      /usr/bin/time -o "$work/t" -f "%e %M %U %S" "$program" $(job_args "$work/photo$mp.tif" "$out.cube" "$out.tif") \
        >/dev/null 2>&1
      ;;
    ocio)
      /usr/bin/time -o "$work/t" -f "%e %M %U %S" ocioconvert --lut "$work/grade.cube" "$work/photo$mp.tif" "$out.tif" \
        >/dev/null 2>&1
      ;;
  esac
  tail -1 "$work/t" | awk '{ print $1, $2, $3 + $4 }' >>"$work/$who-$mp.txt"
}

for ((r = 0; r < rounds; ++r)); do
  for s in "${sizes[@]}"; do
    read -r mp _ _ <<<"$s"
    n=${#contenders[@]}
    for ((k = 0; k < n; ++k)); do run_one "${contenders[$(((k + r) % n))]}" "$mp"; done
  done
done

# Median of a column (1 wall, 2 peak, 3 CPU) of a contender's runs on a photo.
median() {
  awk -v c="$3" '{ print $c }' "$work/$1-$2.txt" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

printf 'Command-line job against ocioconvert, medians of %d interleaved rounds (%s)\n' "$rounds" \
  "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %-10s %9s %9s %9s %8s %12s\n' photo who "wall s" "CPU s" "peak MB" "x ocio" "x decoded"
for s in "${sizes[@]}"; do
  read -r mp w h <<<"$s"
  ocio_wall=$(median ocio "$mp" 1)
  decoded_mb=$(awk -v w="$w" -v h="$h" 'BEGIN { print w * h * 6 / 1048576 }')
  for who in "${contenders[@]}"; do
    wall=$(median "$who" "$mp" 1)
    peak=$(median "$who" "$mp" 2)
    cpu=$(median "$who" "$mp" 3)
    awk -v p="${mp} MP" -v who="$who" -v wall="$wall" -v cpu="$cpu" -v peak="$peak" -v o="$ocio_wall" \
      -v d="$decoded_mb" 'BEGIN { printf "%-6s %-10s %9.2f %9.2f %9.0f %8.2f %12.2f\n", p, who, wall, cpu, peak / 1024,
        wall / o, peak / 1024 / d }'
  done
done
echo "Goals: ours <= 1.0 x ocio at 1 MP and <= 0.9 x at 24 MP; peak <= 2.5 x the decoded photo at 24 MP."
