# Sourced by the scripts that start servers of their own: a scratch folder
# ($work) and the background jobs started into $pids, both gone when the
# script ends, however it ends.
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
