#!/usr/bin/env bash
# Lists the routines defined in the program's libraries that the program
# itself never calls: a behaviour built and tested but never run by the
# started program. Reads a build of the program made without inlining and
# with one section per function and per datum, linked with unused sections
# dropped (`make reach`): what the linker dropped is what nothing the program
# runs reaches (a class's table of virtual routines, too, stays only when
# something kept makes an object of the class). Fails unless each such routine stands on the list of exceptions
# (scripts/unused-routines.allow, one demangled name a line, under a
# "## reason" line or with its reason after " # "), and fails on an exception that no longer applies, so
# the list stays short.
#
# Routines defined in headers are seen apart: the reach build compiles every
# header of the layers into one file that keeps all their inline routines,
# and --headers lists those of them the program never calls (templates stay
# unseen; nothing here instantiates them). The list is not checked yet.
#
#   scripts/unused-routines.sh <source folder> <reach build folder>
#   scripts/unused-routines.sh --list <reach build folder>   prints them all
#   scripts/unused-routines.sh --headers <reach build folder>
set -euo pipefail

# The program's own symbols that the linker kept (names as they stand).
kept_symbols() {
  local exe
  for exe in "$1/vantorel" "$1/vantorel_make_look_bundle"; do
    if [ -x "$exe" ]; then nm --defined-only --no-sort "$exe" | awk '$2 ~ /^[TtWw]$/ { print $3 }'; fi
  done
}

if [ "${1:-}" = --headers ]; then
  reach="${2:?usage: unused-routines.sh --headers <reach build folder>}"
  objects=$(find "$reach/CMakeFiles" -path '*vantorel_reach_headers.dir*' -name '*.o' 2>/dev/null | sort)
  if [ ! -x "$reach/vantorel" ] || [ -z "$objects" ]; then
    echo "SKIP: no reach build with its headers file in $reach (make reach makes it)"
    exit 77
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # Where a routine's body lies tells the program's headers (reached through
  # the layers' include folders) from the system's.
  # shellcheck disable=SC2086
  nm -l --defined-only --no-sort $objects |
    awk '$2 ~ /^[TtWw]$/ && $3 ~ /^_Z/ && $4 ~ /\/layer-headers\/vantorel_/ { print $3 }' | sort -u >"$work/defined"
  kept_symbols "$reach" | sort -u >"$work/kept"
  # Moc's translation helper comes with every class that has a meta-object.
  comm -23 "$work/defined" "$work/kept" | c++filt | grep -Ev '::tr\(char const\*, char const\*, int\)$' | sort -u
  exit 0
fi

list_only=0
if [ "${1:-}" = --list ]; then
  list_only=1
  reach="${2:?usage: unused-routines.sh --list <reach build folder>}"
else
  root="${1:?usage: unused-routines.sh <source folder> <reach build folder>}"
  reach="${2:?usage: unused-routines.sh <source folder> <reach build folder>}"
fi
program="$reach/vantorel"
if [ ! -x "$program" ]; then
  echo "SKIP: no reach build of the program in $reach (make reach makes it)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The routines the libraries define out of line: strong text symbols of
# functions written in the program's own .cpp files. Moc's generated members
# of every class are kept by the class's tables whenever the class is used,
# so a dropped one only repeats that its class is unused.
libs=$(find "$reach" -maxdepth 1 -name 'libvantorel_*.a' | sort)
[ -n "$libs" ] || { echo "no libraries in $reach" >&2; exit 2; }
# shellcheck disable=SC2086
nm --defined-only --no-sort $libs 2>/dev/null |
  awk '$2 == "T" { print $3 }' | sort -u >"$work/defined.mangled"
# What the program keeps, and the build-time tool that grades and exports
# the bundled looks with the program's own code. Names are compared
# demangled: a constructor or destructor kept in one of its variants is
# kept.
kept_symbols "$reach" | c++filt | sort -u >"$work/kept"
c++filt <"$work/defined.mangled" | sort -u >"$work/defined"
comm -23 "$work/defined" "$work/kept" |
  grep -Ev '::(qt_metacall|qt_metacast|metaObject|qt_static_metacall)\(' |
  grep -Ev '^(_GLOBAL__|__static_initialization)' | sort -u >"$work/unused"

if [ $list_only = 1 ]; then
  cat "$work/unused"
  exit 0
fi

allow="$root/scripts/unused-routines.allow"
touch "$work/allowed"
if [ -f "$allow" ]; then
  # A "## reason" line gives the reason of the names under it, up to the
  # next; a name may instead carry its own after " # ".
  awk '/^##[[:space:]]/ { reason = 1; next } /^[[:space:]]*(#|$)/ { next }
       { if (!reason && $0 !~ /[[:space:]]#[[:space:]]/) print "UNEXPLAINED " $0; else print }' "$allow" >"$work/entries"
  grep -v '^UNEXPLAINED ' "$work/entries" | sed 's/[[:space:]]\+#[[:space:]].*$//; s/[[:space:]]*$//' | sort -u >"$work/allowed"
  unexplained=$(grep '^UNEXPLAINED ' "$work/entries" | sed 's/^UNEXPLAINED //' || true)
  if [ -n "$unexplained" ]; then
    echo "These exceptions give no reason (a \"## reason\" line above them, or \" # \" and why):"
    echo "$unexplained"
    exit 1
  fi
fi

status=0
new=$(comm -23 "$work/unused" "$work/allowed")
if [ -n "$new" ]; then
  echo "The program never calls these routines (only tests do, or nothing does)."
  echo "Have the program call them where its menus, keys, switches or settings should,"
  echo "remove them, or list them in scripts/unused-routines.allow with the reason:"
  echo "$new"
  status=1
fi
stale=$(comm -13 "$work/unused" "$work/allowed")
if [ -n "$stale" ]; then
  echo "These exceptions no longer apply (the program calls them, or they are gone); take them off the list:"
  echo "$stale"
  status=1
fi
[ $status = 0 ] && echo "Every routine of the program's libraries is called by the program, or listed with its reason."
exit $status
