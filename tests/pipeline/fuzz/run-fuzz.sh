#!/bin/bash
# Builds a libFuzzer target of the pipeline's readers with clang and runs it:
# params (curves, sections, controller values; the default), chain (the
# effect chain's stream and text element) or preset (the preset streams and
# the .lux text).
#   tests/pipeline/fuzz/run-fuzz.sh [params|chain|preset] [seconds]      (default 60)
# With REPLAY=1 it only replays the seed corpus once and exits.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz-params}"
which=params
case "${1:-}" in params|chain|preset) which="$1"; shift ;; esac
case "$which" in
  params) target=params_readers_fuzz; seeds="$here/corpus"; work="$build/corpus" ;;
  chain) target=chain_readers_fuzz; seeds="$here/corpus-chain"; work="$build/corpus-chain" ;;
  preset) target=preset_readers_fuzz; seeds="$here/corpus-preset"; work="$build/corpus-preset" ;;
esac
source "$root/tests/fuzz-common.sh"
run_libfuzzer "$here" "$build" "$target" "${1:-60}" "$work" -- "$seeds"
