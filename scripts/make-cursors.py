#!/usr/bin/env python3
"""Draws the program's 29 mouse cursors as 32 x 32 XPM pictures into
src/controls/cursors/. Each cursor is a base figure (magnifier, marquee,
eyedropper, arrows, hand, target) with a small badge; the hot spots are kept
in src/controls/QelCursors.cpp. Run again after changing a figure."""
import math, os, sys

N = 32
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "controls", "cursors")


class Canvas:
    def __init__(self):
        self.p = [[" "] * N for _ in range(N)]

    def set(self, x, y, c):
        if 0 <= x < N and 0 <= y < N:
            self.p[y][x] = c

    def line(self, x0, y0, x1, y1, c="#", outline=True):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        pts = [(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps)) for i in range(steps + 1)]
        if outline:
            for x, y in pts:
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    if self.p[y + dy][x + dx] == " " if 0 <= x + dx < N and 0 <= y + dy < N else False:
                        self.set(x + dx, y + dy, ".")
        for x, y in pts:
            self.set(x, y, c)

    def circle(self, cx, cy, r, c="#"):
        for a in range(0, 360, 3):
            x = round(cx + r * math.cos(math.radians(a)))
            y = round(cy + r * math.sin(math.radians(a)))
            self.line(x, y, x, y, c)

    def rect(self, x0, y0, x1, y1, dotted=False):
        for x in range(x0, x1 + 1):
            for y in (y0, y1):
                self.set(x, y, "#" if not dotted or (x // 2) % 2 == 0 else ".")
        for y in range(y0, y1 + 1):
            for x in (x0, x1):
                self.set(x, y, "#" if not dotted or (y // 2) % 2 == 0 else ".")

    def plus(self, cx, cy):
        self.line(cx - 3, cy, cx + 3, cy)
        self.line(cx, cy - 3, cx, cy + 3)

    def minus(self, cx, cy):
        self.line(cx - 3, cy, cx + 3, cy)

    def xpm(self, name):
        rows = ['"%s",' % "".join(r) for r in self.p]
        rows[-1] = rows[-1][:-1]
        head = ['/* XPM */', 'static const char* %s[] = {' % name.lower(), '"32 32 3 1",', '"  c None",',
                '"# c #000000",', '". c #FFFFFF",']
        return "\n".join(head + rows + ["};", ""])


def magnifier(c):
    c.circle(12, 12, 8)
    c.line(18, 18, 27, 27)
    c.line(19, 18, 28, 27)


def marquee(c):
    c.rect(6, 6, 26, 22, dotted=True)
    c.line(0, 3, 6, 3)
    c.line(3, 0, 3, 6)


def picker(c):
    c.line(0, 31, 14, 17)
    c.line(1, 31, 15, 17)
    c.rect(14, 10, 21, 17)
    c.circle(23, 8, 5)


def arrows(c, inward, hue, horizontal):
    for (dx, dy) in ((1, 0), (-1, 0)) if horizontal else ((1, 0), (-1, 0), (0, 1), (0, -1)):
        a, b = (14, 4) if inward else (4, 14)
        c.line(16 + dx * a, 16 + dy * a, 16 + dx * b, 16 + dy * b)
        tip = 16 + dx * b, 16 + dy * b
        c.line(tip[0] - dy * 3 + dx * (3 if inward else -3), tip[1] - dx * 3 + dy * (3 if inward else -3), *tip)
        c.line(tip[0] + dy * 3 + dx * (3 if inward else -3), tip[1] + dx * 3 + dy * (3 if inward else -3), *tip)
    if hue:
        c.circle(16, 16, 2)


def hand(c, closed):
    c.rect(8, 14, 23, 27)
    for i, x in enumerate(range(9, 24, 4)):
        top = 12 if closed else 4 + (i % 2) * 2
        c.line(x, top, x, 14)
        c.line(x + 2, top, x + 2, 14)
    if not closed:
        c.line(5, 16, 8, 19)


def target(c, badge):
    c.circle(16, 16, 7)
    c.line(16, 2, 16, 12)
    c.line(16, 20, 16, 30)
    c.line(2, 16, 12, 16)
    c.line(20, 16, 30, 16)
    badge(c)


def letter(ch):
    glyphs = {"G": ["###", "#..", "#.#", "###"], "E": ["###", "##.", "#..", "###"], "C": ["###", "#..", "#..", "###"],
              "H": ["#.#", "###", "#.#", "#.#"], "S": ["###", "##.", "..#", "###"], "L": ["#..", "#..", "#..", "###"]}

    def draw(c):
        for y, row in enumerate(glyphs[ch]):
            for x, v in enumerate(row):
                c.set(25 + x * 2, 23 + y * 2, "#" if v == "#" else ".")
                c.set(26 + x * 2, 23 + y * 2, "#" if v == "#" else ".")
                c.set(25 + x * 2, 24 + y * 2, "#" if v == "#" else ".")
                c.set(26 + x * 2, 24 + y * 2, "#" if v == "#" else ".")
    return draw


def arrowhead(c):
    for i in range(12):
        c.line(0, i, i, i, outline=False)
    c.line(0, 0, 12, 12)


CURSORS = {
    "CUR3": lambda c: (c.line(16, 4, 16, 28), c.line(4, 16, 28, 16)),
    "CURZOOMIN": lambda c: (magnifier(c), c.plus(12, 12)),
    "CURZOOMOUT": lambda c: (magnifier(c), c.minus(12, 12)),
    "CURZOOMMARQUEE": lambda c: (marquee(c), c.circle(16, 14, 4)),
    "CURPICKER": picker,
    "CURPICKERPLUS": lambda c: (picker(c), c.plus(26, 25)),
    "CURPUSHOUT": lambda c: arrows(c, False, False, False),
    "CURPUSHOUTHUE": lambda c: arrows(c, False, True, False),
    "CURPUSHOUTHOR": lambda c: arrows(c, False, False, True),
    "CURPUSHIN": lambda c: arrows(c, True, False, False),
    "CURPUSHINHUE": lambda c: arrows(c, True, True, False),
    "CURPUSHINHOR": lambda c: arrows(c, True, False, True),
    "CURMARQUEE": marquee,
    "CURHANDOPEN": lambda c: hand(c, False),
    "CURHANDCLOSED": lambda c: hand(c, True),
    "CURTATSET": lambda c: target(c, lambda c: None),
    "CURTATSHIFT": lambda c: target(c, lambda c: (c.line(22, 27, 30, 27), c.line(27, 24, 30, 27), c.line(27, 30, 30, 27))),
    "CURTATSETGREY": lambda c: target(c, letter("G")),
    "CURTATSETEXACT": lambda c: target(c, letter("E")),
    "CURTATSETCOLOR": lambda c: target(c, letter("C")),
    "CURTATSETHUE": lambda c: target(c, letter("H")),
    "CURTATSETSAT": lambda c: target(c, letter("S")),
    "CURTATSETLUM": lambda c: target(c, letter("L")),
    "CURTATSHIFTHUE": lambda c: (target(c, letter("H")), c.line(20, 30, 24, 30)),
    "CURTATSHIFTSAT": lambda c: (target(c, letter("S")), c.line(20, 30, 24, 30)),
    "CURTATSHIFTLUM": lambda c: (target(c, letter("L")), c.line(20, 30, 24, 30)),
    "CURALPHAMARQUEE": lambda c: (marquee(c), c.rect(12, 11, 20, 17)),
    "CURALPHAMARQUEEPLUS": lambda c: (marquee(c), c.rect(12, 11, 20, 17), c.plus(26, 27)),
    "CURALPHAMARQUEEMINUS": lambda c: (marquee(c), c.rect(12, 11, 20, 17), c.minus(26, 27)),
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, draw in CURSORS.items():
        c = Canvas()
        draw(c)
        with open(os.path.join(OUT, name + ".xpm"), "w") as f:
            f.write(c.xpm(name))
    sys.exit(0)
