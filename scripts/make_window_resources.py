#!/usr/bin/env python3
"""Draws the built-in tray icons and writes the alert sound.

The program uses files of these names from its data folder when they are
there, and these built-in ones otherwise. Run from anywhere; the files go to
src/messenger/windows/resources/. Only the standard library is used, so the
output is the same on every machine.
"""

import math
import struct
import wave
from pathlib import Path

OUT = Path(__file__).resolve().parent.parent / "src" / "messenger" / "windows" / "resources"

SIZES = (16, 24, 32, 48)
SUPERSAMPLE = 4

BLUE = (38, 92, 168)
GREY = (120, 124, 130)
WHITE = (255, 255, 255)
RED = (214, 48, 39)
AMBER = (240, 160, 20)


def rounded_square(x, y):
    """Inside a square of side 1 with rounded corners."""
    r = 0.2
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and 0 <= x <= 1 and 0 <= y <= 1


def envelope(x, y):
    """WHITE for the envelope's paper, the background colour for its flap lines."""
    left, right, top, bottom = 0.2, 0.8, 0.3, 0.72
    if not (left <= x <= right and top <= y <= bottom):
        return None
    # The flap: two lines from the top corners to the middle.
    mid_y = 0.54
    t = (x - left) / (right - left)
    flap_y = top + (mid_y - top) * (1 - abs(2 * t - 1))
    return "line" if abs(y - flap_y) < 0.045 else "paper"


def badge(x, y, cx=0.78, cy=0.22, r=0.2):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def pixel(kind, x, y):
    """Colour (r, g, b, a) of the point (x, y) of the unit square, or None."""
    background = GREY if kind == "running" else BLUE
    colour = None
    if rounded_square(x, y):
        colour = background
        part = envelope(x, y)
        if part == "paper":
            colour = WHITE
        elif part == "line":
            colour = background
    if kind == "new" and badge(x, y):
        # A red dot in a white ring, so it stands out on any panel colour.
        colour = RED if badge(x, y, r=0.14) else WHITE
    if kind == "running" and badge(x, y):
        colour = AMBER
        # An exclamation mark on the badge.
        if abs(x - 0.78) < 0.035 and (0.1 <= y <= 0.25 or 0.29 <= y <= 0.34):
            colour = WHITE
    return colour


def draw(kind, size):
    """Rows top to bottom of (r, g, b, a), anti-aliased by supersampling."""
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = []
        for px in range(size):
            total = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    c = pixel(kind, (px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    if c is not None:
                        total[0] += c[0]
                        total[1] += c[1]
                        total[2] += c[2]
                        total[3] += 1
            covered = total[3]
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((total[0] // covered, total[1] // covered, total[2] // covered,
                            255 * covered // (n * n)))
        rows.append(row)
    return rows


def ico(kind):
    """An icon file of several sizes, each a 32-bit bitmap with an empty mask."""
    images = []
    for size in SIZES:
        rows = draw(kind, size)
        header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
        pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
        mask_row = ((size + 31) // 32) * 4
        mask = bytes(mask_row * size)
        images.append((size, header + pixels + mask))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    data = b""
    for size, image in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image),
                               offset + len(data))
        data += image
    return directory + entries + data


def write_alert(path):
    """Two short rising notes with a soft decay: noticeable, not shrill."""
    rate = 22050
    notes = ((880.0, 0.13), (1318.5, 0.22))
    samples = []
    for frequency, seconds in notes:
        count = int(rate * seconds)
        for i in range(count):
            t = i / rate
            attack = min(1.0, i / (rate * 0.005))
            decay = math.exp(-t * 9.0)
            value = 0.45 * attack * decay * (math.sin(2 * math.pi * frequency * t) +
                                             0.25 * math.sin(4 * math.pi * frequency * t))
            samples.append(int(max(-1.0, min(1.0, value)) * 32767))
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(b"".join(struct.pack("<h", s) for s in samples))


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for name, kind in (("taskbar1.ico", "normal"), ("taskbar2.ico", "new"),
                       ("taskbar3.ico", "running")):
        (OUT / name).write_bytes(ico(kind))
    write_alert(OUT / "Alert.wav")


if __name__ == "__main__":
    main()
