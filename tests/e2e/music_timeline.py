#!/usr/bin/env python3
"""Tells what music a captured WAV holds, in order.

usage: music_timeline.py WAV PITCH...
Cuts the capture into windows of 2048 frames and names each by its pitch
(rising zero crossings), the nearest of the given PITCHes within 25 Hz;
silent windows and windows of no listed pitch (effects, changes) are left
out. Music starts at full volume: a window of a pitch quieter than 80 % of
the loudness of that pitch's first windows is named "fade". Runs of one name print once, so a capture of a tone that fades
into another prints e.g. "440 fade 520"; runs shorter than MIN_RUN windows
(an effect sound over the music) are left out. ALSA's file output takes the sound
as fast as the game makes it, not in real time, so the order of what is
heard is what can be checked, not when.
"""
import struct
import sys

WINDOW = 2048
SILENT_RMS = 300
MIN_RUN = 5
FULL_WINDOWS = 9


def windows(path):
    data = open(path, "rb").read()
    pos = 12
    start, channels, rate = 44, 2, 44100
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if tag == b"fmt ":
            _, channels, rate = struct.unpack("<HHI", data[pos + 8:pos + 16])
        if tag == b"data":
            start = pos + 8
            break
        pos += 8 + size
    frame = channels * 2
    count = (len(data) - start) // frame
    mono = [struct.unpack_from("<h", data, start + i * frame)[0] for i in range(count)]
    for at in range(0, count - WINDOW + 1, WINDOW):
        w = mono[at:at + WINDOW]
        rms = (sum(v * v for v in w) / WINDOW) ** 0.5
        crossings = sum(1 for i in range(1, WINDOW) if w[i - 1] < 0 <= w[i])
        yield rms, crossings * rate / WINDOW


def main():
    path, pitches = sys.argv[1], [float(p) for p in sys.argv[2:]]
    named = []
    for rms, hz in windows(path):
        if rms < SILENT_RMS:
            continue
        near = min(pitches, key=lambda p: abs(p - hz))
        if abs(near - hz) <= 25:
            named.append((near, rms))
    loudness = {}
    for pitch in pitches:
        first = sorted([rms for p, rms in named if p == pitch][:FULL_WINDOWS])
        if first:
            loudness[pitch] = first[len(first) // 2]
    runs = []
    for pitch, rms in named:
        name = "fade" if rms < 0.8 * loudness[pitch] else "%d" % pitch
        if runs and runs[-1][0] == name:
            runs[-1][1] += 1
        else:
            runs.append([name, 1])
    names = []
    for name, length in runs:
        if length >= MIN_RUN and (not names or names[-1] != name):
            names.append(name)
    print(" ".join(names))


if __name__ == "__main__":
    main()
