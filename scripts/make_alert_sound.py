#!/usr/bin/env python3
"""Writes the built-in alert sound, Alert.wav.

Two soft bell-like notes, the second a fourth above the first, each ringing
out under a smooth decay; the sound starts and ends at silence, so it never
clicks. Only the standard library is used and nothing is random, so every
machine writes the same file. Run from anywhere; the file goes to
src/messenger/windows/resources/.
"""

import math
import struct
import wave
from pathlib import Path

OUT = Path(__file__).resolve().parent.parent / "src" / "messenger" / "windows" / "resources"

RATE = 44100
LENGTH = 0.8  # seconds
PEAK = 0.5  # of full scale: heard in an office, never startling

# (start in seconds, frequency in Hz, loudness)
NOTES = ((0.0, 783.99, 1.0), (0.14, 1046.50, 0.9))  # G5, then C6
# (multiple of the note's frequency, loudness, how fast it dies away per second)
PARTIALS = ((1.0, 1.0, 5.0), (2.0, 0.22, 9.0), (3.0, 0.06, 14.0))
ATTACK = 0.006  # seconds: soft enough not to click, short enough to ring
FADE_OUT = 0.08  # seconds of fade at the very end


def rise(t, length):
    """0 to 1 along half a cosine, so the slope is zero at both ends."""
    if t <= 0:
        return 0.0
    if t >= length:
        return 1.0
    return 0.5 - 0.5 * math.cos(math.pi * t / length)


def sample(t):
    value = 0.0
    for start, frequency, loudness in NOTES:
        local = t - start
        if local < 0:
            continue
        for multiple, part, decay in PARTIALS:
            value += (loudness * part * rise(local, ATTACK) * math.exp(-decay * local) *
                      math.sin(2 * math.pi * frequency * multiple * local))
    return value * (1.0 - rise(t - (LENGTH - FADE_OUT), FADE_OUT))


def main():
    count = int(RATE * LENGTH)
    values = [sample(i / RATE) for i in range(count)]
    scale = PEAK / max(abs(v) for v in values)
    frames = b"".join(struct.pack("<h", round(v * scale * 32767)) for v in values)
    OUT.mkdir(parents=True, exist_ok=True)
    with wave.open(str(OUT / "Alert.wav"), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


if __name__ == "__main__":
    main()
