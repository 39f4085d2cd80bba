#!/bin/sh
# Runs one benchmark of two build trees in turn, so that a change and the
# commit before it are measured in the same run under the same load:
#
#   bench/side_by_side.sh BEFORE_BUILD AFTER_BUILD BENCH [FILTER] [ROUNDS]
#
# e.g. bench/side_by_side.sh /tmp/base/build build knobstep_bench
#      bench/side_by_side.sh /tmp/base/build build presetcalculator_bench BM_CompileScaling 3
# Prints the medians of each round (the benchmarks repeat themselves three
# times a round).
set -eu
if [ $# -lt 3 ]; then
  echo "usage: $0 BEFORE_BUILD AFTER_BUILD BENCH [FILTER] [ROUNDS]" >&2
  exit 2
fi
before=$1
after=$2
bench=$3
filter=${4:-.}
rounds=${5:-2}
for tree in "$before" "$after"; do
  if [ ! -x "$tree/bench/$bench" ]; then
    echo "no $tree/bench/$bench (configure with -DVANTOREL_BUILD_BENCH=ON and build it)" >&2
    exit 1
  fi
done
round=1
while [ "$round" -le "$rounds" ]; do
  for tree in "$before" "$after"; do
    label=after
    [ "$tree" = "$before" ] && label=before
    "$tree/bench/$bench" --benchmark_filter="$filter" --benchmark_repetitions=3 \
      --benchmark_report_aggregates_only=true 2>/dev/null |
      awk -v r="$round" -v l="$label" '/_median/ { printf "round %s %-6s %s\n", r, l, $0 }'
  done
  round=$((round + 1))
done
