#!/usr/bin/env python3
"""Fails on a switch of the program's classes that only the tests ever turn:
a member flag declared in a header of src/ with a default (a bool, or a
scoped enum's value), that some test sets to another value while nothing in
src/ ever does. Behaviour behind such a flag is built and tested, but the
started program never runs it.

A flag counts as set by the program when src/ assigns it anything but its
default (a literal of the other value or any expression, also through |=, &=,
^=, std::exchange, a member initialiser or a designated initialiser), or
takes its address or a pointer to it as a member (a binding table, a
reference handed to a setter). Names are compared without their class: a
name the program sets in one class counts as set in all. A test sets it when
it assigns it through an object ("x.Flag = true", "p->Flag = true",
"{.Flag = true}").

Exceptions stand in scripts/test-only-flags.allow, one name a line, under a
"## reason" line or with its reason after " # "; an exception that no longer
applies fails too, so the list stays short.

  test-only-flags.py <source folder>     checks the tree
  test-only-flags.py --self-check [source folder]
                                         plants a flag only a test sets in a
                                         copy and checks that it is found, and
                                         that it passes once the program sets it
"""
import re
import shutil
import sys
import tempfile
from pathlib import Path

CODE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}
IDENT = r"[A-Za-z_]\w*"

# Comments, string and character literals go; a raw string's delimiter is
# honoured so that its body cannot open a comment.
TOKENS = re.compile(
    r'R"(?P<delim>[^(\s]{0,16})\((?:.|\n)*?\)(?P=delim)"'
    r'|"(?:[^"\\\n]|\\.)*"'
    r"|'(?:[^'\\\n]|\\.)*'"
    r"|//[^\n]*"
    r"|/\*(?:.|\n)*?\*/")


def strip(text):
    def blank(m):
        s = m.group(0)
        if s.startswith("/"):
            return "\n" * s.count("\n") if s.startswith("/*") else ""
        return '""'
    return TOKENS.sub(blank, text)


def sources(root, folder):
    base = root / folder
    if not base.is_dir():
        return []
    return sorted(p for p in base.rglob("*") if p.suffix in CODE_SUFFIXES and p.is_file())


# A member declaration inside a class body: indented, one or more names with
# their defaults, the line ending with the semicolon.
BOOL_DECL = re.compile(
    rf"^[ \t]+(?:static[ \t]+)?(?:inline[ \t]+)?(?:mutable[ \t]+)?bool[ \t]+"
    rf"(?P<list>{IDENT}[ \t]*(?:=[ \t]*(?:true|false)|\{{[ \t]*(?:true|false)?[ \t]*\}})"
    rf"(?:[ \t]*,[ \t]*{IDENT}[ \t]*(?:=[ \t]*(?:true|false)|\{{[ \t]*(?:true|false)?[ \t]*\}}))*)[ \t]*;[ \t]*$",
    re.M)
BOOL_ITEM = re.compile(rf"(?P<name>{IDENT})[ \t]*(?:=[ \t]*(?P<eq>true|false)|\{{[ \t]*(?P<br>true|false)?[ \t]*\}})")
ENUM_DECL = re.compile(
    rf"^[ \t]+(?:static[ \t]+)?(?:inline[ \t]+)?(?:mutable[ \t]+)?(?P<type>{IDENT})[ \t]+(?P<name>{IDENT})[ \t]*"
    rf"(?:=[ \t]*|\{{[ \t]*)(?P<value>(?P=type)::{IDENT})[ \t]*\}}?[ \t]*;[ \t]*$",
    re.M)


def declared_flags(root):
    """Name -> (set of default texts, first place declared)."""
    flags = {}
    for path in sources(root, "src"):
        if path.suffix not in {".h", ".hpp"}:
            continue
        text = strip(path.read_text(errors="replace"))
        for m in BOOL_DECL.finditer(text):
            line = text.count("\n", 0, m.start()) + 1
            for item in BOOL_ITEM.finditer(m.group("list")):
                default = item.group("eq") or item.group("br") or "false"
                entry = flags.setdefault(item.group("name"), (set(), f"{path.relative_to(root)}:{line}"))
                entry[0].add(default)
        for m in ENUM_DECL.finditer(text):
            line = text.count("\n", 0, m.start()) + 1
            entry = flags.setdefault(m.group("name"), (set(), f"{path.relative_to(root)}:{line}"))
            entry[0].add(m.group("value"))
    return flags


def normalised(value):
    value = value.strip()
    while value.startswith("(") and value.endswith(")"):
        value = value[1:-1].strip()
    return value


class ProgramWrites:
    """What src/ writes into names: each name with the values it is given,
    and the names it writes in ways that give no value to compare."""

    def __init__(self, text):
        self.values = {}
        self.unknown = set()
        path = r"(?:[\w\]\)]+\s*(?:\.|->)\s*)*"
        # Assignments; "==", "<=", ">=" and "!=" are none.
        for m in re.finditer(rf"({IDENT})\s*=(?!=)\s*([^;,)}}\n]+)", text):
            self.values.setdefault(m.group(1), set()).add(normalised(m.group(2)))
        for m in re.finditer(rf"({IDENT})\s*(?:\|=|&=|\^=)", text):
            self.unknown.add(m.group(1))
        # A member initialiser or a braced initialiser in a constructor's list.
        for m in re.finditer(rf"[:,]\s*({IDENT})\s*[({{]([^(){{}}]*)[)}}]", text):
            arg = normalised(m.group(2))
            if arg:
                self.values.setdefault(m.group(1), set()).add(arg)
        # Handed on to be written: std::exchange, its address, a pointer to it
        # as a member of its class.
        for m in re.finditer(rf"\bexchange\s*\(\s*{path}({IDENT})\s*,", text):
            self.unknown.add(m.group(1))
        for m in re.finditer(rf"&\s*(?:[\w\]\)]+\s*(?:\.|->|::)\s*)*({IDENT})\b(?!\s*[(\w])", text):
            self.unknown.add(m.group(1))

    def sets(self, name, defaults):
        """Whether the program gives the flag anything but its default."""
        return name in self.unknown or bool(self.values.get(name, set()) - defaults)


def tests_set(text):
    """Name -> lines where this text (of tests/) assigns a value to a member through an object."""
    found = {}
    for m in re.finditer(rf"(?:\.|->)\s*({IDENT})\s*=(?!=)\s*([^;,)}}\n]+)", text):
        found.setdefault(m.group(1), []).append((text.count("\n", 0, m.start()) + 1, normalised(m.group(2))))
    return found


def read_allow(path):
    """(names, names without a reason)."""
    names, unexplained = set(), []
    if not path.is_file():
        return names, unexplained
    reason = False
    for raw in path.read_text().splitlines():
        line = raw.strip()
        if re.match(r"^##\s", raw):
            reason = True
            continue
        if not line or line.startswith("#"):
            continue
        own = re.search(r"\s#\s", line)
        name = line[:own.start()].strip() if own else line
        if not reason and not own:
            unexplained.append(name)
        names.add(name)
    return names, unexplained


def check(root, out=sys.stdout):
    root = Path(root)
    flags = declared_flags(root)
    if not flags:
        print(f"no flags declared under {root / 'src'}", file=sys.stderr)
        return 2
    program = "\n".join(strip(p.read_text(errors="replace")) for p in sources(root, "src"))
    test_texts = [(p, strip(p.read_text(errors="replace"))) for p in sources(root, "tests")]
    allow_path = root / "scripts" / "test-only-flags.allow"
    allowed, unexplained = read_allow(allow_path)
    if unexplained:
        print('These exceptions give no reason (a "## reason" line above them, or " # " and why):', file=out)
        for n in unexplained:
            print(n, file=out)
        return 1
    writes = ProgramWrites(program)
    assigned = [(path, tests_set(text)) for path, text in test_texts]
    only_tests = {}
    for name, (defaults, where) in sorted(flags.items()):
        places = [f"{path.relative_to(root)}:{line}" for path, found in assigned
                  for line, value in found.get(name, []) if value not in defaults]
        if places and not writes.sets(name, defaults):
            only_tests[name] = (where, places)
    status = 0
    new = sorted(set(only_tests) - allowed)
    if new:
        print("Only the tests ever turn these switches of the program's classes; the started program never", file=out)
        print("runs what they switch on. Have the program set them where its menus, keys, switches or", file=out)
        print("settings should, or list them in scripts/test-only-flags.allow with the reason:", file=out)
        for name in new:
            where, places = only_tests[name]
            more = f" and {len(places) - 1} more" if len(places) > 1 else ""
            print(f"{name}  (declared {where}; set by {places[0]}{more})", file=out)
        status = 1
    stale = sorted(allowed - set(only_tests))
    if stale:
        print("These exceptions no longer apply (the program sets them, or no test does); take them off the list:",
              file=out)
        for name in stale:
            print(name, file=out)
        status = 1
    if status == 0:
        print(f"Every switch a test turns ({len(flags)} declared) is also turned by the program, or listed with its "
              "reason.", file=out)
    return status


PLANTED_HEADER = """#pragma once
// Planted by the self-check.
struct TPlantedSwitches {
  bool PlantedOnlyTestsTurnIt = false;
  int32_t Other = 0;
};
"""
PLANTED_TEST = """#include "pipeline/PlantedSwitches.h"
TEST(Planted, Switch) {
  TPlantedSwitches s;
  s.PlantedOnlyTestsTurnIt = true;
}
"""
PLANTED_PROGRAM = """#include "pipeline/PlantedSwitches.h"
void TurnPlanted(TPlantedSwitches& s, int32_t v) { s.PlantedOnlyTestsTurnIt = v > 2; }
"""


def self_check(root):
    root = Path(root)
    with tempfile.TemporaryDirectory() as tmp:
        copy = Path(tmp)
        for folder in ("src", "tests"):
            shutil.copytree(root / folder, copy / folder,
                            ignore=lambda d, names: [n for n in names
                                                     if not (Path(d, n).is_dir() or Path(n).suffix in CODE_SUFFIXES)])
        (copy / "scripts").mkdir()
        if (root / "scripts" / "test-only-flags.allow").is_file():
            shutil.copy(root / "scripts" / "test-only-flags.allow", copy / "scripts")
        sink = open("/dev/null", "w")
        if check(copy, sink) != 0:
            print("self-check: the copy of the tree does not pass to begin with", file=sys.stderr)
            return 1
        (copy / "src" / "pipeline" / "PlantedSwitches.h").write_text(PLANTED_HEADER)
        (copy / "tests" / "pipeline" / "PlantedSwitches_test.cpp").write_text(PLANTED_TEST)
        report = tempfile.TemporaryFile("w+")
        if check(copy, report) != 1:
            print("self-check: a flag that only a test sets went unseen", file=sys.stderr)
            return 1
        report.seek(0)
        if "PlantedOnlyTestsTurnIt" not in report.read():
            print("self-check: the planted flag is not named in the failure", file=sys.stderr)
            return 1
        (copy / "src" / "pipeline" / "PlantedSwitches.cpp").write_text(PLANTED_PROGRAM)
        if check(copy, sink) != 0:
            print("self-check: a flag the program sets from a value still fails", file=sys.stderr)
            return 1
    print("self-check: a flag only a test sets is found, and passes once the program sets it")
    return 0


def main(argv):
    if len(argv) >= 2 and argv[1] == "--self-check":
        return self_check(argv[2] if len(argv) > 2 else Path(__file__).resolve().parent.parent)
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    return check(argv[1])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
