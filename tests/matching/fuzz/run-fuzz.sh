#!/bin/bash
# Builds the libFuzzer target of the chart file reader with clang and runs it.
#   tests/matching/fuzz/run-fuzz.sh [seconds]      (default 60)
# With REPLAY=1 it only replays the seed corpus once and exits.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz-charts}"
source "$root/tests/fuzz-common.sh"
run_libfuzzer "$here" "$build" chart_files_fuzz "${1:-60}" "$build/corpus-charts" -- "$here/corpus-charts"
