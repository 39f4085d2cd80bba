#!/bin/bash
# Builds the libFuzzer target of a LUT file's preset with clang and runs it.
#   tests/app/fuzz/run-fuzz.sh [seconds]      (default 60)
# With REPLAY=1 it only replays the seed corpus once and exits.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz-lut-preset}"
source "$root/tests/fuzz-common.sh"
run_libfuzzer "$here" "$build" lut_preset_fuzz "${1:-60}" "$build/corpus" -- "$here/corpus-lut-preset"
