#!/bin/bash
# The ICC and DCP exports at 65 levels on one worker thread and on eight, in
# rounds that take turns (so a change of the machine's load falls on both):
# the medians of wall time and of the CPU time of all the process's threads,
# the speed-up, and CPU on eight threads over CPU on one (what the split
# costs; 1.0 is free), beside what one export's CPU grows to when eight
# one-thread exports run at once (the machine's own price of keeping every
# core busy). The machine's load is printed before and after.
#
#   bench/profile_export_scaling.sh [rounds]      (default 5)
#
# BENCH_BUILD_DIR names the build (default build-bench, made here); a build
# made with -DVANTOREL_BUILD_BENCH=ON serves too.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-5}"
build="${BENCH_BUILD_DIR:-$root/build-bench}"
if [ ! -x "$build/bench/profile_export_bench" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVANTOREL_BUILD_BENCH=ON -DVANTOREL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target profile_export_bench >/dev/null
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for round in $(seq "$rounds"); do
  for threads in 1 8; do
    "$build/bench/profile_export_bench" \
      --benchmark_filter="(BM_Icc/abstract|BM_Icc/display|BM_Dcp)/levels:65/threads:$threads/" \
      --benchmark_min_time=0.01 --benchmark_format=json >"$work/$round-$threads.json" 2>/dev/null
  done
done
# The machine's own price of a full load: eight one-thread exports at once,
# each in its own process (nothing shared, nothing waited on). Their CPU
# over that of one export alone is what any work pays here when it keeps
# every core busy (cores that share their pipelines or their memory with
# each other run slower together); the 8-thread export is compared with it.
mkdir -p "$work/full"
for copy in $(seq 8); do
  "$build/bench/profile_export_bench" \
    --benchmark_filter="(BM_Icc/abstract|BM_Icc/display|BM_Dcp)/levels:65/threads:1/" \
    --benchmark_min_time=0.01 --benchmark_format=json >"$work/full/$copy.json" 2>/dev/null &
done
wait
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$work" <<'PY'
import glob, json, re, statistics, sys
def read(paths):
    runs = {}
    for path in sorted(paths):
        for b in json.load(open(path))["benchmarks"]:
            if b.get("error_occurred"):
                print(f"{b['name']}: {b.get('error_message', 'failed')}")
                continue
            m = re.match(r"BM_(\w+?)(?:/(\w+))?/levels:(\d+)/threads:(\d+)/", b["name"])
            case = m.group(1) + (" " + m.group(2) if m.group(2) else "") + " " + m.group(3)
            runs.setdefault((case, int(m.group(4))), []).append((b["real_time"], b["cpu_time"]))
    return runs
runs = read(glob.glob(sys.argv[1] + "/*.json"))
full = read(glob.glob(sys.argv[1] + "/full/*.json"))
print(f"{'export':<18}{'wall 1':>9}{'wall 8':>9}{'speed-up':>10}{'CPU 1':>9}{'CPU 8':>9}{'CPU 8/1':>9}"
      f"{'8 at once':>11}{'machine':>9}")
for case in sorted({c for c, _ in runs}):
    if (case, 1) not in runs or (case, 8) not in runs:
        continue
    w1, c1 = (statistics.median(v) for v in zip(*runs[(case, 1)]))
    w8, c8 = (statistics.median(v) for v in zip(*runs[(case, 8)]))
    line = f"{case:<18}{w1:>7.0f}ms{w8:>7.0f}ms{w1 / w8:>9.2f}x{c1:>7.0f}ms{c8:>7.0f}ms{c8 / c1:>9.2f}"
    if (case, 1) in full:
        cf = statistics.mean(c for _, c in full[(case, 1)])
        line += f"{cf:>9.0f}ms{cf / c1:>9.2f}"
    print(line)
print("CPU 8/1: the 8-thread export's CPU over one thread's. 8 at once: the mean CPU of one export")
print("while eight one-thread exports run at once; machine: that over one export alone.")
PY
