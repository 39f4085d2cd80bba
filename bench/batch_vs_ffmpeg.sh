#!/usr/bin/env bash
# Converts 20 12-megapixel PNGs with a 33-point .cube to LZW TIFFs twice: by
# the batch run's per-file conversion (no pause between files) and by a loop
# of ffmpeg's lut3d filter with tetrahedral interpolation. Prints both times
# and their ratio (ours within ffmpeg's time is the aim) and the largest
# difference between the two outputs in 8-bit code values (at most 1).
# Run after `make bench`; needs ffmpeg and ImageMagick.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin="$here/../build-bench/bench/batch_convert_bench"
work="${TMPDIR:-/tmp}/vantorel-batch-bench"
mkdir -p "$work/in" "$work/ffmpeg"
rm -rf "$work/ours" "$work/ffmpeg"/*

if [ "$(ls "$work/in" | wc -l)" -ne 20 ]; then
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=4000x3000:rate=1" -frames:v 20 -pix_fmt rgb24 "$work/in/img%02d.png"
fi
python3 - "$work/lut.cube" <<'PY'
import math, sys
n = 33
with open(sys.argv[1], "w") as f:
    f.write("LUT_3D_SIZE 33\n")
    for b in range(n):
        for g in range(n):
            for r in range(n):
                x, y, z = r / (n - 1), g / (n - 1), b / (n - 1)
                f.write("%.6f %.6f %.6f\n" % (x ** 0.8 * 0.9 + 0.1 * y, y * y * 0.7 + 0.3 * math.sqrt(z), 1 - 0.8 * z))
PY

start=$(date +%s.%N)
VANTOREL_BATCH_BENCH_DIR="$work" "$bin" >/dev/null
ours=$(echo "$(date +%s.%N) - $start" | bc)

start=$(date +%s.%N)
for f in "$work"/in/*.png; do
  ffmpeg -v error -y -i "$f" -vf "lut3d=file=$work/lut.cube:interp=tetrahedral" -compression_algo lzw \
    "$work/ffmpeg/$(basename "${f%.png}").tif"
done
theirs=$(echo "$(date +%s.%N) - $start" | bc)

worst=0
for f in "$work"/ours/*.tif; do
  pae=$(compare -metric PAE "$f" "$work/ffmpeg/$(basename "$f")" null: 2>&1 | sed -E 's/.*\((.*)\).*/\1/' || true)
  worst=$(python3 -c "print(max($worst, round($pae * 255, 3)))")
done
python3 -c "print(f'ours {$ours:.2f} s, ffmpeg loop {$theirs:.2f} s, ratio {$ours / $theirs:.2f}; largest difference {$worst} code values')"
