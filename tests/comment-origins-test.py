#!/usr/bin/env python3
"""Fails when a comment in src/, tests/ or bench/ gives a programming language
or another program as the place a rule comes from ("rounds like Photoshop
does", "ported from the original"): a comment says what the rule is.
Programs the code talks to or checks itself against (Photoshop automation,
After Effects scripts, an OpenColorIO oracle) may be named for that.

The languages are kept as digests of their names, so that this check does not
itself spell them out; a comment word is looked up by its digest.

  comment-origins-test.py <source dir>   scans the tree
  comment-origins-test.py --self-check   runs the rules over lines they must
                                         and must not catch
"""
import hashlib
import re
import sys
from pathlib import Path

# First 16 hex digits of the SHA-256 of each language's name in lower case,
# one or two words long.
LANGUAGE_DIGESTS = {
    "cb9fa2a3b15a4d2e", "826ecad4ae11c819", "86762084aa51dfa0", "24c2c209a253acfc",
    "24500e59d13ca96a", "3e57ebc94d1729be", "280b42295be466b7", "3c4a48696c3057ad",
    "4cd73ff57702ad97", "71d24c6e87247029", "11a4a60b518bf249", "38a0963a6364b09a",
    "eda71746c01c3f46", "951a4d36e0a9018b", "521fe5c9ece1aa1f", "d754ed9f64ac293b",
    "2552a9843c49f92b", "f0c929a9e723bc62", "b9138194ffe9e7c8", "dc436b329f4da6c8",
    "99c632369210a007", "15e093524435d32b", "b3a498e5f659d5d0",
}
# The digests of the languages that are never named in a comment at all, even
# without an origin phrasing (the ones most often given as where a rule came from).
ALWAYS_DIGESTS = {
    "cb9fa2a3b15a4d2e", "826ecad4ae11c819", "86762084aa51dfa0", "24c2c209a253acfc",
    "24500e59d13ca96a", "3e57ebc94d1729be", "280b42295be466b7", "3c4a48696c3057ad",
    "4cd73ff57702ad97",
}

PROGRAMS = ("photoshop|lightroom|camera raw|after effects|capture one|davinci|resolve|nuke|rawtherapee|"
            "darktable|gimp|imagemagick|opencolorio|ocio|argyll(cms)?|dcraw|libraw|freeimage|little cms|"
            "lcms|excel|windows|langword")

COMMENT = re.compile(r"(//|/\*|^\s*\*|^\s*#)")
PATTERNS = [
    r"\balwaysword('s)?\b",
    r"\b(ported|translated|transcribed|converted) from\b",
    r"\bport of\b",
    r"\b(the |as in the |from the )?original (program|code|source|implementation|application|software|unit|"
    r"routine|version)s?\b",
    r"\b(as|like) in (the )?original\b",
    rf"\b(as|like|unlike) (in )?({PROGRAMS})( does| did| do|,|\.|;|:|$)",
    rf"\b(the way|same way as|just like|mimic[a-z]*|emulat[a-z]*|imitat[a-z]*|copy(ing)? of) (in )?({PROGRAMS})\b",
    rf"\b({PROGRAMS})('s|'|s') (own )?(rule|convention|semantics|behaviou?r|rounding|division|modulo|div|mod|"
    r"way of)\b",
]
RULES = re.compile("|".join(f"(?:{p})" for p in PATTERNS), re.IGNORECASE)
WORD = re.compile(r"[a-z0-9#+]+")


def digest(text):
    return hashlib.sha256(text.encode()).hexdigest()[:16]


def masked(line, languages, always):
    """The line in lower case with every language name (one or two words)
    replaced by a stand-in word the rules know."""
    text = line.lower()
    spans = [(m.start(), m.end(), m.group()) for m in WORD.finditer(text)]
    out, pos, i = [], 0, 0
    while i < len(spans):
        start, end, word = spans[i]
        pair = None
        if i + 1 < len(spans) and text[end:spans[i + 1][0]] == " ":
            pair = word + " " + spans[i + 1][2]
        for candidate, last in ((pair, i + 1), (word, i)):
            if candidate and digest(candidate) in languages:
                out.append(text[pos:start])
                out.append("alwaysword" if digest(candidate) in always else "langword")
                pos = spans[last][1]
                i = last
                break
        i += 1
    out.append(text[pos:])
    return "".join(out)


def offends(line, languages=LANGUAGE_DIGESTS, always=ALWAYS_DIGESTS):
    return bool(COMMENT.search(line)) and bool(RULES.search(masked(line, languages, always)))


def scan(files):
    hits = []
    for path in files:
        try:
            lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
        except OSError:
            continue
        hits += [f"{path}:{n}: {line}" for n, line in enumerate(lines, 1) if offends(line)]
    return hits


def self_check():
    # A made-up language stands in for the real ones, whose names stay out of
    # this file; the real digests are exercised by the tree scan.
    made_up = digest("zorblang")
    languages, always = LANGUAGE_DIGESTS | {made_up}, ALWAYS_DIGESTS | {made_up}
    caught = [
        "// Zorblang's div: truncation toward zero.",
        "  int32_t x = a / b;  // as in Zorblang",
        "// Rounds like Photoshop does.",
        "// Ported from the orig" "inal program.",
        "# The same way as ImageMagick, the modulo is never negative.",
        "/* Lightroom's rounding rule. */",
        "// Follows the orig" "inal code here.",
        "// Clamps as in the orig" "inal.",
        "// Mimics Resolve for the log curves.",
    ]
    allowed = [
        "// Creating a Color Lookup layer needs Photoshop's COM automation.",
        "// Every .cube either loads and agrees with OpenColorIO.",
        "// UnescapeJsonString then NormalizeNFC; throws as UnescapeJsonString does.",
        "// The original image stays as it was.",
        "// Transfer function 6: the curves of Lightroom and Camera Raw.",
        "// Writes the script to \"Vantorel.jsx\" and starts Photoshop with its path.",
        "  const char* text = \"Zorblang\";",
        "// Zorbl and langs are not the made-up word.",
    ]
    bad = [f"not caught: {l}" for l in caught if not offends(l, languages, always)]
    bad += [f"caught but allowed: {l}" for l in allowed if offends(l, languages, always)]
    print("\n".join(bad) if bad else "self-check: the rules catch what they should and only that")
    return 1 if bad else 0


def main(argv):
    if len(argv) > 1 and argv[1] == "--self-check":
        return self_check()
    if len(argv) < 2:
        print("usage: comment-origins-test.py <source dir> | --self-check", file=sys.stderr)
        return 2
    root = Path(argv[1])
    suffixes = {".cpp", ".h", ".sh", ".py", ".cmake"}
    files = sorted(p for d in ("src", "tests", "bench") for p in (root / d).rglob("*")
                   if p.is_file() and (p.suffix in suffixes or p.name == "CMakeLists.txt")
                   and p.name != Path(__file__).name)
    hits = scan(files)
    if hits:
        print("\n".join(hits))
        print("A comment above names a language or another program as the origin of a rule; "
              "say what the rule is.", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
