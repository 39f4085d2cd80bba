#!/usr/bin/env bash
# The `make run` command line without a display: the program must exit 0,
# print the path of the LUT it exported, the file must exist, and OpenColorIO
# must read it and map a mid colour to a more saturated one (the demo grade
# raises saturation).
# Usage: headless-run-test.sh <source dir> <program> <demo image> <scratch folder>
set -euo pipefail

source_dir=$1
program=$2
demo=$3
scratch=$4

if ! command -v ociochecklut >/dev/null 2>&1; then
  echo "ociochecklut (opencolorio-tools) is not installed" >&2
  exit 77
fi
rm -rf "$scratch"
mkdir -p "$scratch/config" "$scratch/state" "$scratch/temp"
# A settings, log and temporary folder of its own, and no display.
export XDG_CONFIG_HOME="$scratch/config" XDG_STATE_HOME="$scratch/state" TEMP="$scratch/temp"
unset DISPLAY WAYLAND_DISPLAY

set +e
output=$(bash "$source_dir/scripts/headless-run.sh" "$program" "$demo" "$scratch/out")
status=$?
set -e
echo "$output"
if [ "$status" -ne 0 ]; then
  echo "the program exited with $status" >&2
  exit 1
fi
lut=$(printf '%s\n' "$output" | tail -n 1)
if [ ! -s "$lut" ]; then
  echo "the printed path '$lut' is not a file" >&2
  exit 1
fi
case "$lut" in
  "$scratch/out/"*) ;;
  *) echo "the printed path '$lut' is not the one asked for" >&2; exit 1 ;;
esac

# Saturation as (max - min) / max of the colour before and after the LUT.
mid="0.55 0.45 0.35"
mapped=$(ociochecklut "$lut" $mid | grep -Eo '[-0-9.eE+]+[[:space:]]+[-0-9.eE+]+[[:space:]]+[-0-9.eE+]+[[:space:]]*$' | tail -n 1)
if [ -z "$mapped" ]; then
  echo "ociochecklut did not map the colour:" >&2
  ociochecklut "$lut" $mid >&2 || true
  exit 1
fi
echo "mid colour $mid -> $mapped"
awk -v a="$mid" -v b="$mapped" 'function sat(t,   v, n, mx, mn, i) {
    n = split(t, v, " "); mx = v[1]; mn = v[1]
    for (i = 2; i <= n; i++) { if (v[i] > mx) mx = v[i]; if (v[i] < mn) mn = v[i] }
    return mx > 0 ? (mx - mn) / mx : 0 }
  BEGIN { s0 = sat(a); s1 = sat(b); printf "saturation %.4f -> %.4f\n", s0, s1; exit !(s1 > s0 + 0.02) }'
