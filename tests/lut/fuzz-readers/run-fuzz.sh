#!/bin/bash
# Builds the libFuzzer targets of the LUT file readers with clang and runs one.
#   tests/lut/fuzz-readers/run-fuzz.sh text|dcp [seconds]   (default 60; the release check is 3600)
# The seed corpus is corpus-text or corpus-dcp; the third-party fixtures of
# ../shared/data are added as read-only seed folders when present.
# With REPLAY=1 it only replays the seeds once and exits.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz-readers}"
which="${1:?say text or dcp}"
seconds="${2:-60}"
shared="${VANTOREL_SHARED_DATA:-$root/../shared/data}"
case "$which" in
  text) target=lut_text_readers_fuzz; seeds=("$here/corpus-text"); extra=("$shared/ocio" "$shared/colour/iridas_cube" "$shared/colour/resolve_cube") ;;
  dcp) target=dcp_reader_fuzz; seeds=("$here/corpus-dcp"); extra=("$shared/rawtherapee-dcp" "$shared/imbraw2dng") ;;
  *) echo "say text or dcp" >&2; exit 2 ;;
esac
for d in "${extra[@]}"; do [ -d "$d" ] && seeds+=("$d"); done
source "$root/tests/fuzz-common.sh"
run_libfuzzer "$here" "$build" "$target" "$seconds" "$build/corpus-$which" -max_len=1200000 -- "${seeds[@]}"
