# SPDX-License-Identifier: MIT
"""Finds, in screenshots (binary PPM, 8 bits a channel) of a part of the screen at
LEFT,TOP, where a text box draws its caret or what an input method composes.

  ime_screen.py SHOT LEFT TOP caret OTHER
      the caret, from two shots of the same part while it blinks: the pixels that
      differ, one column of at least 8; prints "x top bottom" in screen pixels, or
      exits with 1 when the shots do not differ so
  ime_screen.py SHOT LEFT TOP underline X Y0 Y1
      the underline of a composition that starts at the screen's x X, in the rows
      Y0..Y1: the longest dark horizontal run starting within 2 pixels of X; prints the
      x after its end, or exits with 1
"""
import sys


def read_ppm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:  # magic, width, height, maximum, each ended by white space
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    if fields[3] != b"255":
        sys.exit("a PPM of 8 bits a channel is needed")
    return int(fields[1]), int(fields[2]), data[at + 1:]


def main():
    shot, left, top, mode = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    w, h, px = read_ppm(shot)

    def dark(x, y):
        if not (0 <= x < w and 0 <= y < h):
            return False
        o = 3 * (y * w + x)
        return px[o] + px[o + 1] + px[o + 2] < 200

    if mode == "caret":
        w2, h2, other = read_ppm(sys.argv[5])
        if (w2, h2) != (w, h):
            sys.exit(1)
        changed = [(i // 3 % w, i // 3 // w) for i in range(0, len(px), 3)
                   if px[i:i + 3] != other[i:i + 3]]
        columns = {x for x, _ in changed}
        rows = sorted(y for _, y in changed)
        if len(columns) != 1 or len(rows) < 8 or rows[-1] - rows[0] + 1 != len(rows):
            sys.exit(1)
        print(columns.pop() + left, rows[0] + top, rows[-1] + 1 + top)
        return
    x0, y0, y1 = int(sys.argv[5]) - left, int(sys.argv[6]) - top, int(sys.argv[7]) - top
    best = None
    for y in range(max(0, y0), min(h, y1 + 1)):
        for start in range(max(0, x0 - 2), min(w, x0 + 3)):
            end = start
            while dark(end, y):
                end += 1
            if end - start >= 4 and (best is None or end > best):
                best = end
    if best is None:
        sys.exit(1)
    print(best + left)


main()
