#!/bin/bash
# Builds the libFuzzer target of the curve-file readers with clang and runs it.
#   tests/io/fuzz-curves/run-fuzz.sh [seconds]      (default 60)
# The .acv files of ../shared/data/instakit are added as read-only seeds when
# present. With REPLAY=1 it only replays the seeds once and exits.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz-curves}"
shared="${VANTOREL_SHARED_DATA:-$root/../shared/data}"
seeds=("$here/corpus")
[ -d "$shared/instakit" ] && seeds+=("$shared/instakit")
source "$root/tests/fuzz-common.sh"
run_libfuzzer "$here" "$build" curve_readers_fuzz "${1:-60}" "$build/corpus" -timeout=10 -max_len=65536 -- "${seeds[@]}"
