#!/usr/bin/env python3
"""Draws the program icon (a television with a quill across its screen) and writes it as a
Windows .ico with 16, 24, 32, 48 and 64 pixel images (32-bit BGRA bitmaps with AND masks).

    python3 resources/make_quillon_icon.py resources/quillon.ico
"""
import math
import struct
import sys

SUPER = 4  # supersampling per axis


def inside_round_rect(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def quill_distance(x, y):
    """Signed distance-like value to a feather from (0.22, 0.78) to (0.80, 0.20): negative inside."""
    ax, ay, bx, by = 0.24, 0.74, 0.80, 0.20
    dx, dy = bx - ax, by - ay
    length = math.hypot(dx, dy)
    t = ((x - ax) * dx + (y - ay) * dy) / (length * length)
    if t < 0 or t > 1:
        return 1.0
    px, py = ax + t * dx, ay + t * dy
    d = math.hypot(x - px, y - py)
    width = 0.012 + 0.085 * math.sin(math.pi * min(1.0, t * 1.15)) * (t ** 0.6)
    return d - width


def shade(x, y):
    """Colour (r, g, b, a) at a point of the unit square."""
    # Stand.
    if 0.40 <= x <= 0.60 and 0.80 <= y <= 0.88:
        return (70, 70, 78, 255)
    if inside_round_rect(x, y, 0.28, 0.86, 0.72, 0.93, 0.03):
        return (55, 55, 62, 255)
    # Cabinet and screen.
    if not inside_round_rect(x, y, 0.06, 0.14, 0.94, 0.82, 0.10):
        return (0, 0, 0, 0)
    if not inside_round_rect(x, y, 0.13, 0.21, 0.87, 0.75, 0.05):
        g = int(40 + 30 * (1 - y))
        return (g, g, g + 8, 255)
    q = quill_distance(x, y)
    if q < 0:
        # Feather: white with a darker shaft along the middle.
        return (250, 246, 232, 255) if q < -0.012 else (200, 180, 140, 255)
    t = (y - 0.21) / 0.54
    return (int(20 + 20 * t), int(90 + 60 * (1 - t)), int(190 + 50 * (1 - t)), 255)


def render(size):
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SUPER):
                for sx in range(SUPER):
                    r, g, b, a = shade((px + (sx + 0.5) / SUPER) / size, (py + (sy + 0.5) / SUPER) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SUPER * SUPER
            alpha = acc[3] / n
            if acc[3]:
                row.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(alpha)))
            else:
                row.append((0, 0, 0, 0))
        pixels.append(row)
    return pixels


def dib(size):
    pixels = render(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for row in reversed(pixels):  # bottom-up
        for r, g, b, a in row:
            colour += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(colour) + bytes(mask)


def main(path):
    sizes = [16, 24, 32, 48, 64]
    images = [dib(s) for s in sizes]
    out = bytearray(struct.pack("<HHH", 0, 1, len(sizes)))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "quillon.ico")
