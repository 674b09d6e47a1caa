#!/usr/bin/env python3
"""Draws the suite's small images (window icon, logo, window buttons, the
style sheet's arrows and check mark).

Run from this folder: python3 make_images.py. Pure standard library: each
image is a function of the pixel position, written as an RGBA PNG.
"""
import math
import struct
import zlib

ORANGE = (212, 118, 28, 255)
WHITE = (235, 235, 235, 255)
CLEAR = (0, 0, 0, 0)
# The dark style's text colour and its darkest background.
LIGHT = (230, 230, 230, 255)
DARK = (23, 24, 26, 255)


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(pixel(x + 0.5, y + 0.5)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def near_segment(px, py, ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy)) <= width / 2


def gear(x, y, cx, cy, radius, teeth):
    """A gear wheel outline: ring with square teeth and a hub hole."""
    r = math.hypot(x - cx, y - cy)
    a = math.atan2(y - cy, x - cx)
    tooth = math.cos(a * teeth) > 0.3
    outer = radius * (1.0 if tooth else 0.82)
    return radius * 0.38 < r <= outer


def window_icon(x, y):
    if gear(x, y, 32, 32, 29, 8):
        return ORANGE
    if math.hypot(x - 32, y - 32) <= 6:
        return WHITE
    return CLEAR


def logo(x, y):
    # A gear at the left, three stripes (the letters' stand-in) at the right.
    if gear(x, y, 90, 90, 70, 10):
        return ORANGE
    for i, top in enumerate((50, 82, 114)):
        if 190 <= x <= 190 + (300 - 40 * i) and top <= y <= top + 18:
            return WHITE
    return CLEAR


def frame(x, y, size, inset, thick):
    return (inset <= x <= size - inset and inset <= y <= size - inset
            and (x < inset + thick or x > size - inset - thick or y < inset + thick or y > size - inset - thick))


def minimize(x, y):
    return WHITE if 16 <= x <= 80 and 70 <= y <= 80 else CLEAR


def close(x, y):
    if near_segment(x, y, 22, 22, 74, 74, 10) or near_segment(x, y, 74, 22, 22, 74, 10):
        return ORANGE
    return CLEAR


def compress(x, y):
    # Two arrows pointing inward to the centre.
    if near_segment(x, y, 10, 10, 38, 38, 8) or near_segment(x, y, 80, 80, 52, 52, 8):
        return WHITE
    if (24 <= x <= 42 and 36 <= y <= 42) or (36 <= x <= 42 and 24 <= y <= 42):
        return WHITE
    if (48 <= x <= 66 and 48 <= y <= 54) or (48 <= x <= 54 and 48 <= y <= 66):
        return WHITE
    return CLEAR


def enlarge(x, y):
    if frame(x, y, 90, 8, 8):
        return WHITE
    if near_segment(x, y, 30, 60, 60, 30, 8):
        return ORANGE
    return CLEAR


def question(x, y):
    # A question mark on an orange disc: the map editor's help button.
    if math.hypot(x - 32, y - 32) > 30:
        return CLEAR
    r = math.hypot(x - 32, y - 24)
    a = math.degrees(math.atan2(y - 24, x - 32))
    if 7 <= r <= 13 and not (90 < a < 180):
        return WHITE
    if near_segment(x, y, 32, 37, 32, 43, 6):
        return WHITE
    if math.hypot(x - 32, y - 51) <= 3.5:
        return WHITE
    return ORANGE


def arrow_up(x, y):
    # A filled triangle, point up, over the whole 10 x 6 image.
    return LIGHT if abs(x - 5) <= y * 5 / 6 else CLEAR


def arrow_down(x, y):
    return arrow_up(x, 6 - y)


def check_mark(x, y):
    # Dark on the orange of a checked box.
    if near_segment(x, y, 1.5, 5.5, 4.2, 8.2, 2.4) or near_segment(x, y, 4.2, 8.2, 8.8, 2.0, 2.4):
        return DARK
    return CLEAR


if __name__ == "__main__":
    write_png("Images/DAZ_window_icon.png", 64, 64, window_icon)
    write_png("Images/dazSuiteLogoVantixv2.png", 520, 180, logo)
    write_png("Images/icons8-minimize-window-96.png", 96, 96, minimize)
    write_png("Images/icons8-close-window-96.png", 96, 96, close)
    write_png("Images/icons8-compress-90.png", 90, 90, compress)
    write_png("Images/icons8-enlarge-90.png", 90, 90, enlarge)
    write_png("Images/question.png", 64, 64, question)
    write_png("Images/arrow-up.png", 10, 6, arrow_up)
    write_png("Images/arrow-down.png", 10, 6, arrow_down)
    write_png("Images/check-mark.png", 10, 10, check_mark)
