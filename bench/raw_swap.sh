#!/usr/bin/env bash
# The raw road's swap round trip against a plain write and read of the same
# 144 MB in the same folder; prints the ratio (at most 1.5 is the aim).
# Run after `make bench`.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin="$here/../build-bench/bench/raw_swap_bench"
json=$("$bin" --benchmark_min_time=2 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json)
python3 - "$json" <<'PY'
import json, sys
runs = {b["run_name"]: b["real_time"] for b in json.loads(sys.argv[1])["benchmarks"] if b["aggregate_name"] == "median"}
ours, plain = runs["BM_RawSwapRoad"], runs["BM_PlainWriteAndRead"]
print(f"swap road {ours:.1f} ms, plain write and read {plain:.1f} ms, ratio {ours / plain:.2f}")
PY
