#!/usr/bin/env python3
"""Writes the game's sound clips to content/audio: every clip named in content/ gets a WAV of its
length, made here from tones and noise bursts (no recorded sound ships). Run it again after adding
a clip; the output is the same for the same names and lengths."""
import json, math, pathlib, random, struct, wave

RATE = 22050
ROOT = pathlib.Path(__file__).resolve().parent.parent
CONTENT = ROOT / "content"


def clips():
    found = {}
    def walk(v):
        if isinstance(v, dict):
            if isinstance(v.get("name"), str) and isinstance(v.get("length"), (int, float)) and len(v) == 2:
                found[v["name"]] = float(v["length"])
            for x in v.values():
                walk(x)
        elif isinstance(v, list):
            for x in v:
                walk(x)
    for f in sorted(CONTENT.rglob("*.json")):
        walk(json.loads(f.read_text()))
    return found


def synth(name, length):
    rnd = random.Random(name)
    n = max(1, int(length * RATE))
    out = []
    low = 0.0
    for i in range(n):
        t = i / RATE
        fade = min(1.0, (n - i) / (0.01 * RATE))  # no click at the end
        if "fire" in name or "explo" in name:
            # A noise burst through a low-pass filter, dying fast: a shot.
            low += (rnd.uniform(-1, 1) - low) * (0.5 if "fire" in name else 0.15)
            v = low * math.exp(-t * (18 if "fire" in name else 6)) * 1.6
        elif "reload" in name:
            # Two clicks: the magazine out and in.
            v = 0.0
            for at in (0.15 * length, 0.7 * length):
                d = t - at
                if 0 <= d < 0.03:
                    v += rnd.uniform(-1, 1) * math.exp(-d * 150)
        elif "swing" in name or "knife" in name:
            low += (rnd.uniform(-1, 1) - low) * (0.1 + 0.6 * t / length)
            v = low * math.sin(math.pi * t / length)
        elif "hit" in name:
            f = 180 if "metal" not in name else 900
            v = (0.6 * math.sin(2 * math.pi * f * t) + 0.4 * rnd.uniform(-1, 1)) * math.exp(-t * 25)
        else:
            # Anything else: a short falling tone.
            f = 660 * math.exp(-t * 2)
            v = 0.5 * math.sin(2 * math.pi * f * t) * math.exp(-t * 4)
        out.append(max(-1.0, min(1.0, v * fade)))
    return out


def main():
    target = CONTENT / "audio"
    target.mkdir(exist_ok=True)
    for name, length in sorted(clips().items()):
        samples = synth(name, length)
        with wave.open(str(target / f"{name}.wav"), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(b"".join(struct.pack("<h", int(s * 32000)) for s in samples))
        print(f"{name}.wav  {length:.2f} s")


if __name__ == "__main__":
    main()
