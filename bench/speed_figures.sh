#!/bin/bash
# The speed figures of the edit road and the engine in one run, each with
# the machine's load beside it, for comparing against their goals on a
# quiet machine:
# - a knob step to its painted frame (p50, p95) at 33 and 65 levels, for a
#   1920 x 1080 and a 24-megapixel work image, on 8 image workers and on
#   one, with the view 1920 x 1080 and with the window maximised on a
#   3840 x 2160 screen at scale 2 (road_bench BM_KnobStepToPaintedFrame,
#   scale:1 and scale:2), and the GUI thread's longest
#   stall during a drag of 100 steps at 65 levels (BM_DragStall);
# - the compile of the every-unit preset on one worker and on eight
#   (presetcalculator_bench BM_CompileScaling);
# - LUT apply against OpenColorIO and ffmpeg (compare-lut-apply.sh);
# - the command-line job against ocioconvert (cli_vs_ocioconvert.sh).
#
#   bench/speed_figures.sh [rounds for the command line, 5]
#
# BENCH_BUILD_DIR names a build configured with -DVANTOREL_BUILD_BENCH=ON
# (build by default); its benchmarks and the program must be built.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build}"
export BENCH_BUILD_DIR="$build" BENCH_NO_BUILD=1
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="default.warning=false"
load() { printf '(%s cores, load %s)' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"; }

echo "== Knob step to painted frame $(load)"
"$build/bench/road_bench" --benchmark_filter='KnobStepToPaintedFrame|DragStall' --benchmark_format=console \
  2>/dev/null | grep -E 'BM_|Benchmark'
echo "   goals at 8 workers: p95 < 25 ms at 33 levels, < 40 ms at 65; gui_stall < 50 ms at 65 levels"
echo "   $(load)"

echo "== Compile of the every-unit preset $(load)"
"$build/bench/presetcalculator_bench" --benchmark_filter='CompileScaling' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true 2>/dev/null | awk '/_median/ { print; split($1, a, "/"); t[a[2] "/" a[3]] = $2 }
  END { for (l in t) if (l ~ /workers:1/) { m = l; sub(/workers:1/, "workers:8", m);
          if (m in t) printf "   %s: 8 workers %.2f x faster than one (goal 5 at 65 levels)\n", l, t[l] / t[m] } }'
echo "   $(load)"

echo "== LUT apply"
"$root/bench/compare-lut-apply.sh" 33 6000 4000

echo "== Command-line job"
"$root/bench/cli_vs_ocioconvert.sh" "${1:-5}"
