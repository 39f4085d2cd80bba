#!/bin/bash
# Builds the libFuzzer target of the LUT block readers with clang and runs it.
#   tests/lut/fuzz/run-fuzz.sh [seconds]      (default 60; the release check is 3600)
# With REPLAY=1 it only replays the seed corpus once and exits.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
source "$root/tests/fuzz-common.sh"
run_libfuzzer "$here" "$build" lut_blocks_fuzz "${1:-60}" "$build/corpus" \
  -artifact_prefix="$build/" -- "$here/corpus"
