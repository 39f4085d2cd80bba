#!/usr/bin/env bash
# Checks that the main window's own files call each other one way only: a
# file that calls a method (or a routine over the whole window) defined in
# another may not be called back, directly or round about. A call counts
# when it names the window's method bare or through the window ("form.",
# "f->", "this->", "mainForm->"); a call through a part ("Chart->X") is the part's. Prints
# the files that call each other in a loop; exits 1 when there is one.
#
#   scripts/window-call-order.sh [source folder]
#   scripts/window-call-order.sh --self-check [source folder]
#     plants a call back into the start-up file in a copy and checks that
#     the loop is found.
set -euo pipefail
if [ "${1:-}" = --self-check ]; then
  root="${2:-$(cd "$(dirname "$0")/.." && pwd)}"
  copy=$(mktemp -d)
  trap 'rm -rf "$copy"' EXIT
  mkdir -p "$copy/src/app"
  cp "$root"/src/app/*.cpp "$root"/src/app/*.h "$copy/src/app/"
  "$0" "$copy" >/dev/null || { echo "self-check: the copy of the window is not in order to begin with" >&2; exit 1; }
  printf '\nvoid TVantorelMainForm::SetToolsWidthAgain() { FormShow(); }\n' >>"$copy/src/app/VantorelMainFormLayout.cpp"
  if "$0" "$copy" >/dev/null; then
    echo "self-check: a call from the layout back into the start-up went unseen" >&2
    exit 1
  fi
  echo "self-check: a call back into the start-up is found"
  exit 0
fi
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"
[ -f src/app/VantorelMainForm.h ] || { echo "no window in $root" >&2; exit 2; }

files=()
for f in src/app/*.cpp; do
  [ "$f" = src/app/main.cpp ] || files+=("$f")
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What each file defines: the window's methods, and the routines whose first
# parameter is the window.
for f in "${files[@]}"; do
  { grep -o 'TVantorelMainForm::[A-Za-z_][A-Za-z_0-9]*[[:space:]]*(' "$f" || true; } |
    sed 's/TVantorelMainForm:://; s/[[:space:]]*($//' | sed "s|\$| $f|"
  { grep -E '^[A-Za-z_][^;(]*[[:space:]*&]([A-Za-z_][A-Za-z_0-9]*)\((const )?TVantorelMainForm&' "$f" || true; } |
    sed -E 's/^[^(]*[[:space:]*&]([A-Za-z_][A-Za-z_0-9]*)\(.*/\1/' | sed "s|\$| $f|"
done | sort -u >"$work/defs"

# The file's text without comments and string literals.
strip() {
  sed -E 's://.*$::; s/"([^"\\]|\\.)*"/""/g' "$1"
}

: >"$work/edges"
for f in "${files[@]}"; do
  # Free routines of the same name defined in this file are the ones it calls.
  { grep -E '^[A-Za-z_][A-Za-z_0-9:<>,*& ]*[[:space:]*&]([A-Za-z_][A-Za-z_0-9]*)\(' "$f" || true; } |
    { grep -v -e 'TVantorelMainForm&' -e 'TVantorelMainForm::' || true; } |
    sed -E 's/^[^(]*[[:space:]*&]([A-Za-z_][A-Za-z_0-9]*)\(.*/\1/' | sort -u >"$work/local"
  strip "$f" | { grep -oE '(^|[^A-Za-z_0-9.>:~])([A-Za-z_][A-Za-z_0-9]*[[:space:]]*(\.|->)[[:space:]]*)?[A-Za-z_][A-Za-z_0-9]*[[:space:]]*\(' || true; } |
    sed -E 's/^[^A-Za-z_]//; s/[[:space:]]*\($//; s/[[:space:]]//g' |
    awk -F'\\.|->' '
      NF == 1 { print $1; next }
      $1 == "form" || $1 == "f" || $1 == "F" || $1 == "this" || $1 == "mainForm" { print $2 }' |
    sort -u | { grep -vxFf "$work/local" || true; } | while read -r name; do
      awk -v n="$name" -v self="$f" '$1 == n && $2 != self { print self, $2 }' "$work/defs"
    done >>"$work/edges"
done
sort -u "$work/edges" -o "$work/edges"

if ! tsort "$work/edges" >/dev/null 2>"$work/loop"; then
  echo "The window's files call each other in a loop:"
  sed -E 's/^tsort: .*: input contains a loop:$/ a loop:/; s/^tsort: /    /' "$work/loop"
  echo "Calls among them (caller, callee):"
  sed 's/^/  /' "$work/edges"
  exit 1
fi
echo "The window's ${#files[@]} files call each other one way only ($(wc -l <"$work/edges") ties)"
