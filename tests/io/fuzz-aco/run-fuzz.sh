#!/bin/bash
# Builds the libFuzzer target of the .aco palette reader with clang and runs it.
#   tests/io/fuzz-aco/run-fuzz.sh [seconds]      (default 60)
# The palettes of ../shared/data are added as read-only seed folders when
# present. With REPLAY=1 it only replays the seeds once and exits.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz-aco}"
shared="${VANTOREL_SHARED_DATA:-$root/../shared/data}"
seeds=("$here/corpus")
for d in "$shared/adobe-color-swatch" "$shared/colorpalettecodable"; do [ -d "$d" ] && seeds+=("$d"); done
source "$root/tests/fuzz-common.sh"
run_libfuzzer "$here" "$build" aco_reader_fuzz "${1:-60}" "$build/corpus" -timeout=10 -max_len=20000 -- "${seeds[@]}"
