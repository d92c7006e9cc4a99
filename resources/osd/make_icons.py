#!/usr/bin/env python3
"""Draws the control panel's button icons (32x32 and 16x16, 32-bit with alpha) as .ico files.

The glyphs keep to the middle of the 32x32 image so that a 15x15 dialog-unit button, which
shows about 22 pixels, crops only empty margin. Run from this folder; the .ico files are
committed."""
import struct

INK = (0x20, 0x20, 0x20)


def blank(n):
    return [[None] * n for _ in range(n)]


def rect(img, x0, y0, x1, y1):
    for y in range(y0, y1):
        for x in range(x0, x1):
            img[y][x] = INK


def frame(img, x0, y0, x1, y1, t=1):
    rect(img, x0, y0, x1, y0 + t)
    rect(img, x0, y1 - t, x1, y1)
    rect(img, x0, y0, x0 + t, y1)
    rect(img, x1 - t, y0, x1, y1)


def triangle(img, direction, cx, cy, r):
    """A filled arrow head pointing in `direction` ('up', 'down', 'left', 'right')."""
    for d in range(r + 1):
        half = d
        for o in range(-half, half + 1):
            if direction == 'up':
                x, y = cx + o, cy - r // 2 + d
            elif direction == 'down':
                x, y = cx + o, cy + r // 2 - d
            elif direction == 'left':
                x, y = cx - r // 2 + d, cy + o
            else:
                x, y = cx + r // 2 - d, cy + o
            img[y][x] = INK


def cross(img, x0, y0, size, t):
    for i in range(size):
        for k in range(t):
            img[y0 + i][x0 + min(size - 1, i + k)] = INK
            img[y0 + i][x0 + size - 1 - min(size - 1, i + k)] = INK


def corners(img, x0, y0, x1, y1, arm, t):
    """Four corner brackets: the full-screen sign."""
    for (cx, cy, sx, sy) in ((x0, y0, 1, 1), (x1 - 1, y0, -1, 1), (x0, y1 - 1, 1, -1), (x1 - 1, y1 - 1, -1, -1)):
        for i in range(arm):
            for k in range(t):
                img[cy + sy * k][cx + sx * i] = INK
                img[cy + sy * i][cx + sx * k] = INK


def glyph(name, n):
    img = blank(n)
    s = n / 32.0

    def p(v):
        return int(round(v * s))

    if name == 'close':
        cross(img, p(10), p(10), p(12), max(1, p(2)))
    elif name == 'fullscreen':  # enter full screen
        corners(img, p(8), p(9), p(24), p(23), p(5), max(1, p(2)))
    elif name == 'restore_max':  # leave full screen for a maximised window
        frame(img, p(8), p(9), p(24), p(23), max(1, p(2)))
        rect(img, p(8), p(9), p(24), p(12))
    elif name == 'restore':  # leave full screen for a normal window
        frame(img, p(11), p(12), p(21), p(21), max(1, p(2)))
        rect(img, p(11), p(12), p(21), p(14))
        corners(img, p(8), p(9), p(24), p(24), p(3), 1)
    else:
        triangle(img, name, p(16), p(16), p(8))
    return img


def dib(img):
    n = len(img)
    header = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    mask = bytearray()
    stride = ((n + 31) // 32) * 4
    for y in reversed(range(n)):
        bits = 0
        row = bytearray(stride)
        for x in range(n):
            c = img[y][x]
            if c is None:
                pixels += bytes((0, 0, 0, 0))
                row[x // 8] |= 0x80 >> (x % 8)
            else:
                pixels += bytes((c[2], c[1], c[0], 255))
        mask += row
    return header + bytes(pixels) + bytes(mask)


def write_ico(path, name):
    images = [dib(glyph(name, n)) for n in (32, 16)]
    out = bytearray(struct.pack('<HHH', 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for n, data in zip((32, 16), images):
        out += struct.pack('<BBBBHHII', n, n, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    with open(path, 'wb') as f:
        f.write(out)


for file, name in (('close.ico', 'close'), ('fullscreen.ico', 'fullscreen'),
                   ('restore.ico', 'restore'), ('restore_max.ico', 'restore_max'),
                   ('left.ico', 'left'), ('right.ico', 'right'), ('up.ico', 'up'), ('down.ico', 'down')):
    write_ico(file, name)
