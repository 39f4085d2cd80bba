#!/usr/bin/env bash
# What `make run` does on a machine without a display: the program runs
# offscreen through its own command line on the demo image drawn at build
# time, grades it (more saturation, warmer), exports the grade as a 33-level
# .cube LUT, prints the LUT's path and quits.
#
# Usage: scripts/headless-run.sh <program> <demo image> <output folder>
set -euo pipefail

program=$1
demo=$2
out=$3

mkdir -p "$out"
exec "$program" "$demo" /LUTSIZE:33 \
  /Action:SetSaturation:140 /Action:SetTemperature:8 \
  "/Action:ExportLut:$out/vantorel-demo-grade.cube" /QUIT
