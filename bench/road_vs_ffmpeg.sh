#!/bin/bash
# The window's render pass of a 1920 x 1080 16-bit view (road_bench) against
# ffmpeg's lut3d filter (interp=tetrahedral) on a frame of the same size and
# a 33-level LUT, both on 8 threads; ffmpeg's filter time only (the run
# without the filter is subtracted). Prints milliseconds per frame and our
# ratio (below 1: we are faster). Our pass also does the monitor transform
# and paints the viewer's bitmap, which ffmpeg does not.
#
#   bench/road_vs_ffmpeg.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/bench/ffmpeg-filter-time.sh"
W=1920
H=1080
build="${BENCH_BUILD_DIR:-$root/build-bench}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if ! command -v ffmpeg >/dev/null; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -o DPkg::Lock::Timeout=600 >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends \
    -o DPkg::Lock::Timeout=600 ffmpeg >/dev/null
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVANTOREL_BUILD_BENCH=ON -DVANTOREL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target lut_compare road_bench >/dev/null
"$build/bench/lut_compare" --make-cube "$work/lut.cube" 33
"$build/bench/lut_compare" --make-image "$work/img.raw" "$W" "$H"

ours=$(QT_QPA_PLATFORM=offscreen "$build/bench/road_bench" --benchmark_filter=RenderPass \
  --benchmark_format=csv 2>/dev/null | awk -F, '/RenderPass/ { print $3 }')

ffmpeg_ms=$(ffmpeg_lut3d_ms "$work/img.raw" "$W" "$H" 40 8 "$work/lut.cube")
printf '%dx%d 16-bit frame, 33^3 LUT, 8 threads, ms per frame\n' "$W" "$H"
printf '  %-40s %8.2f (target 20)\n' "Vantorel render pass (road_bench)" "$ours"
printf '  %-40s %8.2f\n' "ffmpeg lut3d tetrahedral (filter only)" "$ffmpeg_ms"
awk -v o="$ours" -v f="$ffmpeg_ms" 'BEGIN { printf "  ratio ours / ffmpeg: %.2f\n", o / f }'
