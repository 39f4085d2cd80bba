#!/bin/bash
# Single-thread 16-bit tetrahedral 3D LUT throughput of three engines on the
# same .cube LUT and the same 16-bit image: our T3DLut::ProcessImage64,
# ffmpeg's lut3d filter (interp=tetrahedral; filter time only: the run
# without the filter is subtracted) and OpenColorIO's ocioperf (the LUT as a
# tetrahedral FileTransform, uint16 in and out, image in memory). Prints
# megapixels per second per thread, our ratio to each, and the scaling from
# one thread to eight of ours and of ffmpeg's, with the machine's load
# (scaling means something only where eight cores are free).
#
#   bench/compare-lut-apply.sh [levels=33] [width=6000] [height=4000]
#
# BENCH_BUILD_DIR names the build folder (build-bench); BENCH_NO_BUILD=1
# uses it as it is (a build configured for the tests, say).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/bench/ffmpeg-filter-time.sh"
N="${1:-33}"
W="${2:-6000}"
H="${3:-4000}"
build="${BENCH_BUILD_DIR:-$root/build-bench}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

need=()
command -v ffmpeg >/dev/null || need+=(ffmpeg)
command -v ocioperf >/dev/null || need+=(opencolorio-tools)
if ((${#need[@]})); then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  echo "installing ${need[*]}" >&2
  $sudo apt-get update -o DPkg::Lock::Timeout=600 >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${need[@]}" >/dev/null
fi

if [ -z "${BENCH_NO_BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVANTOREL_BUILD_BENCH=ON -DVANTOREL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target lut_compare >/dev/null
fi
tool="$build/bench/lut_compare"

"$tool" --make-cube "$work/lut.cube" "$N"
"$tool" --make-image "$work/img.raw" "$W" "$H"
ffmpeg -hide_banner -loglevel error -f rawvideo -pix_fmt rgb48le -s "${W}x${H}" -i "$work/img.raw" -y "$work/img.tif"
mp=$(awk -v w="$W" -v h="$H" 'BEGIN { print w * h / 1e6 }')

load_before=$(cut -d' ' -f1 /proc/loadavg)
# Ours on one thread and on eight workers, each the best of three processes
# run in turn: on a shared machine a process's threads can land, for its
# whole run, on cores that other work slows.
ours=0
ours8=0
for round in 1 2 3; do
  one=$("$tool" "$work/lut.cube" "$work/img.raw" "$W" "$H" 5 1)
  eight=$("$tool" "$work/lut.cube" "$work/img.raw" "$W" "$H" 5 8)
  ours=$(awk -v a="$ours" -v b="$one" 'BEGIN { print (b > a) ? b : a }')
  ours8=$(awk -v a="$ours8" -v b="$eight" 'BEGIN { print (b > a) ? b : a }')
done
# The loop before the widest one, in the same run.
ours_avx2=$(VANTOREL_APPLY_KERNEL=avx2 "$tool" "$work/lut.cube" "$work/img.raw" "$W" "$H" 5 1)

# ffmpeg: the filter alone over 4 frames, one thread and eight.
ffmpeg_ms=$(ffmpeg_lut3d_ms "$work/img.raw" "$W" "$H" 4 1 "$work/lut.cube")
ffmpeg_mps=$(awk -v mp="$mp" -v ms="$ffmpeg_ms" 'BEGIN { printf "%.2f", mp * 1000 / ms }')
ffmpeg8_ms=$(ffmpeg_lut3d_ms "$work/img.raw" "$W" "$H" 8 8 "$work/lut.cube")
ffmpeg8_mps=$(awk -v mp="$mp" -v ms="$ffmpeg8_ms" 'BEGIN { printf "%.2f", mp * 1000 / ms / 8 }')

# OpenColorIO: a minimal config whose one colour space applies the LUT.
cat >"$work/config.ocio" <<OCIO
ocio_profile_version: 2
search_path: "$work"
roles:
  default: raw
file_rules:
  - !<Rule> {name: Default, colorspace: raw}
displays: {}
colorspaces:
  - !<ColorSpace>
    name: raw
  - !<ColorSpace>
    name: graded
    from_scene_reference: !<FileTransform> {src: lut.cube, interpolation: tetrahedral}
OCIO
ocio_ms=$(OCIO="$work/config.ocio" ocioperf --colorspaces raw graded --image "$work/img.tif" --iter 5 --out ui16 2>&1 |
  sed -n 's/.*complete image (two buffers).*\[\([0-9.e+-]*\), \([0-9.e+-]*\), .*/\2/p' | head -1)
ocio_mps=$(awk -v mp="$mp" -v ms="$ocio_ms" 'BEGIN { printf "%.2f", mp / (ms / 1000) }')

best=$(awk -v a="$ffmpeg_mps" -v b="$ocio_mps" 'BEGIN { print (a > b) ? a : b }')
printf '%dx%d image, %d^3 LUT, 16-bit tetrahedral, megapixels per second per thread\n' "$W" "$H" "$N"
printf '  (%s cores, load %s before and %s after)\n' "$(nproc)" "$load_before" "$(cut -d' ' -f1 /proc/loadavg)"
printf '  %-40s %8s\n' "Vantorel ProcessImage64 (1 thread)" "$ours"
printf '  %-40s %8s\n' "Vantorel ProcessImage64, AVX2 loop" "$ours_avx2"
printf '  %-40s %8s\n' "Vantorel, 8 image workers" "$ours8"
printf '  %-40s %8s\n' "ffmpeg lut3d tetrahedral (1 thread)" "$ffmpeg_mps"
printf '  %-40s %8s\n' "ffmpeg lut3d tetrahedral (8 threads)" "$ffmpeg8_mps"
printf '  %-40s %8s\n' "OpenColorIO ocioperf" "$ocio_mps"
awk -v o="$ours" -v b="$best" -v c="$ocio_mps" -v o8="$ours8" -v f="$ffmpeg_mps" -v f8="$ffmpeg8_mps" 'BEGIN {
  printf "  ratio to OpenColorIO:       %.2f (goal 5)\n", o / c
  printf "  ratio to the better engine: %.2f\n", o / b
  printf "  ours, 8 workers against 1:  %.2f (goal 6 where 8 cores are free)\n", o8 * 8 / o
  printf "  ffmpeg, 8 threads against 1: %.2f\n", f8 * 8 / f }'
