#!/usr/bin/env bash
# The profile LUT against its peers on the synthetic camera of
# bench/ProfileLUTCamera.h: the same 24, 140 and 312 pairs fitted by
# OpenCV's colour correction model (mcc module of libopencv-contrib-dev,
# 3x3 and 4x3 matrices after its default gamma 2.2 linearisation) and, when
# ArgyllCMS is installed, by a colprof cLUT input profile (L*a*b* table,
# absolute intent so that the references are not rescaled to the white
# patch) applied through Little CMS. Every model predicts 2000 held-out
# colours of the same camera; the script prints the mean and 95th
# percentile Delta E 2000 inside and outside the sources' hull, and the
# ratios ours/peer (below 1: ours is closer).
#
# Usage: bench/profilelut_vs_peers.sh [build folder with the benchmarks]
# (default build-bench; made with `make bench` when absent). Neither peer is
# needed by the program's build: a missing peer is skipped with a note.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
compare="$build/bench/profilelut_compare"
if [[ ! -x "$compare" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --target profilelut_compare -j 3 >/dev/null
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

peers=()
if [[ -f /usr/include/opencv4/opencv2/mcc/ccm.hpp ]]; then
  g++ -std=c++17 -O2 -I/usr/include/opencv4 "$root/bench/peers/ccm_peer.cpp" -o "$work/ccm_peer" \
    -lopencv_mcc -lopencv_core -lopencv_imgproc
  peers+=(ccm3x3 ccm4x3)
else
  echo "note: libopencv-contrib-dev is not installed; the OpenCV matrix models are skipped"
fi
if command -v colprof >/dev/null; then
  peers+=(colprof)
else
  echo "note: ArgyllCMS (argyll) is not installed; the colprof cLUT profile is skipped"
fi

# Prints "mean p95" for one region of a score listing.
region() { awk -v r="$1" '$1 == r { printf "%s %s", $3, $4 }' "$2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

for smoothing in smoothed unsmoothed; do
  echo
  echo "Profile LUT $smoothing (33 levels), Delta E 2000 on 2000 held-out colours"
  printf "%-6s %-8s %-8s %8s %8s %8s %8s %10s %10s\n" pairs peer region "ours" "ours95" "peer" "peer95" "mean o/p" "p95 o/p"
  for count in 24 140 312; do
    dir="$work/$count-$smoothing"
    mkdir -p "$dir"
    "$compare" export "$dir" "$count" "$smoothing"
    "$compare" score "$dir" "$dir/ours.txt" >"$dir/ours.score"
    if [[ " ${peers[*]} " == *" ccm3x3 "* ]]; then
      "$work/ccm_peer" "$dir"
      for m in ccm3x3 ccm4x3; do "$compare" score "$dir" "$dir/$m.txt" >"$dir/$m.score"; done
    fi
    if [[ " ${peers[*]} " == *" colprof "* ]]; then
      (cd "$dir" && colprof -qm -al -ua train >colprof.log 2>&1)
      "$compare" icc "$dir" "$dir/train.icc" >"$dir/colprof.score"
    fi
    for peer in "${peers[@]}"; do
      for r in inside outside; do
        read -r om o95 <<<"$(region "$r" "$dir/ours.score")"
        read -r pm p95 <<<"$(region "$r" "$dir/$peer.score")"
        printf "%-6s %-8s %-8s %8.3f %8.3f %8.3f %8.3f %10s %10s\n" "$count" "$peer" "$r" "$om" "$o95" "$pm" "$p95" \
          "$(ratio "$om" "$pm")" "$(ratio "$o95" "$p95")"
      done
    done
  done
done
