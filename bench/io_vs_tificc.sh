#!/usr/bin/env bash
# Times our sRGB -> ProPhoto conversion of a 24-megapixel 16-bit TIFF against
# Little CMS's own tificc on the same file and profile. Run after `make bench`.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin="$here/../build-bench/bench/io_bench"
tmp=$(python3 -c 'import tempfile; print(tempfile.gettempdir())')
"$bin" --benchmark_min_time=1
echo "tificc, same file and profile (whole process: its TIFF read, conversion and write):"
/usr/bin/time -f "%e s wall, %U s user" \
  tificc -t1 -w16 -o"$tmp/vantorel-bench-prophoto.icc" "$tmp/vantorel-bench-24mp.tif" "$tmp/vantorel-bench-out.tif"
