#!/bin/bash
# Builds the libFuzzer target of the LUT block readers with clang and runs it.
#   tests/lut/fuzz/run-fuzz.sh [seconds]      (default 60; the release check is 3600)
# With REPLAY=1 it only replays the seed corpus once and exits.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
if ! command -v clang++ >/dev/null; then
  echo "clang++ not found: the libFuzzer target needs clang" >&2
  exit 2
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --target lut_blocks_fuzz
if [ "${REPLAY:-0}" = 1 ]; then
  exec "$build/lut_blocks_fuzz" -runs=0 "$here/corpus"
fi
work="$build/corpus"
mkdir -p "$work"
exec "$build/lut_blocks_fuzz" -max_total_time="$seconds" -rss_limit_mb=4096 -artifact_prefix="$build/" "$work" "$here/corpus"
