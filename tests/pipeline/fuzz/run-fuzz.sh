#!/bin/bash
# Builds the libFuzzer target of the curve, section and controller-value
# readers with clang and runs it.
#   tests/pipeline/fuzz/run-fuzz.sh [seconds]      (default 60)
# With REPLAY=1 it only replays the seed corpus once and exits.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz-params}"
source "$root/tests/fuzz-common.sh"
run_libfuzzer "$here" "$build" params_readers_fuzz "${1:-60}" "$build/corpus" -- "$here/corpus"
