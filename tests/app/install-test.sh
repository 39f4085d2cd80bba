#!/usr/bin/env bash
# An install into a scratch prefix: the program lands in bin/ and the looks
# the build made in share/vantorel/Presets/, the folder the look manager
# takes for its home when the program runs from bin/ (the same bytes as
# beside the built program).
# Usage: install-test.sh <build dir> <built Presets folder> <scratch folder>
set -euo pipefail

build=$1
bundle=$2
scratch=$3

rm -rf "$scratch"
cmake --install "$build" --prefix "$scratch" >/dev/null
test -x "$scratch/bin/vantorel" || { echo "no program in $scratch/bin" >&2; exit 1; }
installed="$scratch/share/vantorel/Presets"
test -d "$installed" || { echo "no $installed" >&2; exit 1; }
ls "$bundle"/*.cube >/dev/null 2>&1 || { echo "no looks in $bundle" >&2; exit 1; }
diff -r "$bundle" "$installed"
echo "installed $(ls "$installed" | wc -l) looks in $installed"
rm -rf "$scratch"
