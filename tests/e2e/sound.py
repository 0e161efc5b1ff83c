#!/usr/bin/env python3
"""Finds a sound in the WAV the game's ALSA output was captured to.

usage: sound.py WAV FROM_BYTE LOW_HZ HIGH_HZ
Prints the largest share (0..1) of a window's energy that lies between LOW_HZ
and HIGH_HZ, over the windows from byte FROM_BYTE of the file to its end
(silent windows are skipped). A tone of that pitch gives a share near 1.
"""
import math
import struct
import sys

WINDOW = 2048


def read_wav(path):
    data = open(path, "rb").read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", "not a WAV file"
    pos, channels, rate, bits, start = 12, 2, 44100, 16, 44
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if tag == b"fmt ":
            _, channels, rate, _, _, bits = struct.unpack("<HHIIHH", data[pos + 8:pos + 24])
        if tag == b"data":
            start = pos + 8
            break
        pos += 8 + size
    return data, start, channels, rate, bits


def band_share(samples, rate, low, high):
    n = len(samples)
    energy = sum(s * s for s in samples)
    if energy < n * 100.0 ** 2:  # quieter than about -50 dB: nothing plays
        return 0.0
    band = 0.0
    for k in range(int(low * n / rate), int(math.ceil(high * n / rate)) + 1):
        w = 2 * math.pi * k / n
        coeff = 2 * math.cos(w)
        s1 = s2 = 0.0
        for x in samples:
            s1, s2 = x + coeff * s1 - s2, s1
        band += s1 * s1 + s2 * s2 - coeff * s1 * s2
    return min(1.0, 2 * band / (n * energy))


def main():
    path, from_byte, low, high = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
    data, start, channels, rate, bits = read_wav(path)
    assert bits == 16, "expected 16-bit samples"
    frame = channels * 2
    begin = max(start, start + (from_byte - start) // frame * frame) if from_byte > start else start
    count = (len(data) - begin) // frame
    mono = [sum(struct.unpack_from("<%dh" % channels, data, begin + i * frame)) / channels for i in range(count)]
    best = 0.0
    for offset in range(0, len(mono) - WINDOW + 1, WINDOW // 2):
        best = max(best, band_share(mono[offset:offset + WINDOW], rate, low, high))
    print("%.3f" % best)


if __name__ == "__main__":
    main()
