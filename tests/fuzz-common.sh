# Sourced by the run-fuzz.sh scripts of the stand-alone libFuzzer builds.
#   run_libfuzzer <cmake source dir> <build dir> <target> <seconds> <scratch corpus> \
#                 [libFuzzer option...] -- <seed folder>...
# Builds <target> with clang and fuzzes it for <seconds>, growing the scratch
# corpus from the seeds. With REPLAY=1 it only replays the seeds once.
run_libfuzzer() {
  local source="$1" build="$2" target="$3" seconds="$4" work="$5"
  shift 5
  local options=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  if ! command -v clang++ >/dev/null; then
    echo "clang++ not found: the libFuzzer targets need clang" >&2
    exit 2
  fi
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build "$build" --target "$target"
  if [ "${REPLAY:-0}" = 1 ]; then
    exec "$build/$target" -runs=0 "$@"
  fi
  mkdir -p "$work"
  exec "$build/$target" -max_total_time="$seconds" -rss_limit_mb=4096 "${options[@]}" "$work" "$@"
}
