#!/usr/bin/env bash
# Fails when a comment in src/, tests/ or bench/ gives a programming language
# or another program as the place a rule comes from ("Delphi's div", "rounds
# like Photoshop does", "ported from the original"): a comment says what the
# rule is. Programs the code talks to or checks itself against (Photoshop
# automation, After Effects scripts, an OpenColorIO oracle, a Python-computed
# expected value) may be named for that.
#
#   comment-origins-test.sh <source dir>   scans the tree
#   comment-origins-test.sh --self-check   runs the word list over lines it
#                                          must and must not catch
set -uo pipefail

LANGUAGES='delphi|(object |free ?|turbo )?pascal|lazarus|borland|embarcadero|vcl|python|java|javascript|c#|rust|golang|matlab|perl|ruby|lua|fortran|visual basic|vb6'
PROGRAMS='photoshop|lightroom|camera raw|after effects|capture one|davinci|resolve|nuke|rawtherapee|darktable|gimp|imagemagick|opencolorio|ocio|argyll(cms)?|dcraw|libraw|freeimage|little cms|lcms|excel|windows|'"$LANGUAGES"

# Lines with a comment marker, then one of the phrasings that make an
# outside language or program the origin of a rule.
COMMENT='(//|/\*|^[[:space:]]*\*|^[[:space:]]*#)'
PATTERNS=(
  # The languages a port would come from have no business in a comment.
  "\\b(delphi|(object |free ?|turbo )?pascal|lazarus|borland|embarcadero)('s)?\\b"
  "\\b(ported|translated|transcribed|converted) from\\b"
  "\\bport of\\b"
  "\\b(the |as in the |from the )?original (program|code|source|implementation|application|software|unit|routine|version)s?\\b"
  "\\b(as|like) in (the )?original\\b"
  "\\b(as|like|unlike) (in )?($PROGRAMS)( does| did| do|,|\\.|;|:|\$)"
  "\\b(the way|same way as|just like|mimic[a-z]*|emulat[a-z]*|imitat[a-z]*|copy(ing)? of) (in )?($PROGRAMS)\\b"
  "\\b($PROGRAMS)('s|'|s') (own )?(rule|convention|semantics|behaviou?r|rounding|division|modulo|div|mod|way of)\\b"
)

JOINED=$(IFS='|'; echo "${PATTERNS[*]}")

# Prints "file:line: text" for every offending comment line of the files
# named on standard input, one a line; returns 1 when there was one.
scan() {
  local hits
  hits=$(xargs -d '\n' -r grep -HniE "$COMMENT.*($JOINED)" --)
  [ -z "$hits" ] && return 0
  printf '%s\n' "$hits"
  return 1
}

self_check() {
  local dir bad=0
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' RETURN
  local caught=(
    "// Delphi's div: truncation toward zero."
    "  int32_t x = a / b;  // as in Pascal"
    "// Rounds like Photoshop does."
    # Split so that this list does not itself read as such a comment.
    "// Ported from the orig""inal program."
    "# The same way as ImageMagick, the modulo is never negative."
    "/* Lightroom's rounding rule. */"
    " * Python's modulo: never negative."
    "// Follows the orig""inal code here."
    "// Clamps as in the orig""inal."
    "// Mimics Resolve for the log curves."
  )
  local allowed=(
    "// Creating a Color Lookup layer needs Photoshop's COM automation."
    "// Every .cube either loads and agrees with OpenColorIO."
    "// HMAC-SHA-512 under TestKey, computed with Python's hmac module."
    "// Text inside a double-quoted Lua string."
    "// UnescapeJsonString then NormalizeNFC; throws as UnescapeJsonString does."
    "// The original image stays as it was."
    "// Transfer function 6: the curves of Lightroom and Camera Raw."
    "// Writes the script to \"Vantorel.jsx\" and starts Photoshop with its path."
    "  const char* text = \"Delphi\";"
  )
  local line i=0
  for line in "${caught[@]}"; do
    printf '%s\n' "$line" >"$dir/caught$i.cpp"
    if echo "$dir/caught$i.cpp" | scan >/dev/null; then
      echo "not caught: $line"
      bad=1
    fi
    i=$((i + 1))
  done
  for line in "${allowed[@]}"; do
    printf '%s\n' "$line" >"$dir/allowed$i.cpp"
    if ! echo "$dir/allowed$i.cpp" | scan >/dev/null; then
      echo "caught but allowed: $line"
      bad=1
    fi
    i=$((i + 1))
  done
  return $bad
}

if [ "${1:-}" = "--self-check" ]; then
  self_check
  exit $?
fi

root=${1:?usage: comment-origins-test.sh <source dir> | --self-check}

if ! find "$root/src" "$root/tests" "$root/bench" -type f \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.sh' -o -name '*.py' -o -name '*.cmake' -o -name 'CMakeLists.txt' \) \
  ! -name comment-origins-test.sh | sort | scan; then
  echo "A comment above names a language or another program as the origin of a rule; say what the rule is." >&2
  exit 1
fi
