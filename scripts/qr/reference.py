#!/usr/bin/python3
"""Reference symbols for the QR encoder tests, made by Debian's python3-qrcode.

For every text of the table: the smallest version that holds it in byte mode
at level L (none past version 6), the symbol for each of the eight masks, and
the mask our scoring picks (runs, 2x2 blocks, dark share; no finder-like rule).

Run with Debian's python3:  /usr/bin/python3 scripts/qr/reference.py
It rewrites scripts/qr/reference.json.
"""
import json
import os

import qrcode
from qrcode.exceptions import DataOverflowError
from qrcode.util import MODE_8BIT_BYTE, QRData

FILL = "Ravik Connect 73 de DL0RC, QRV auf 40 m. " * 4

TEXTS = [
    FILL[:1],
    FILL[:17], FILL[:18],
    FILL[:32], FILL[:33],
    FILL[:53], FILL[:54],
    FILL[:78], FILL[:79],
    FILL[:106], FILL[:107],
    FILL[:134],
    "https://192.168.178.23:8739/#pin=123456",
    "https://192.168.178.79:8739/#pin=625601",  # masks 2 and 7 tie for the lowest score
    "ä" * 9,
    "Grüße aus Köln – Öl für 5 € je Liter, Straße übermorgen",
    "\U0001F4FB",
    "".join(chr(c) for c in range(0x20, 0x7F)),
    "PIN \ud800!",  # lone surrogate: encoded as U+FFFD
    "€" * 45,
    "x" * 135,
]


def utf8(text):
    # What the page's TextEncoder does: a lone surrogate becomes U+FFFD.
    return text.encode("utf-16-le", "surrogatepass").decode("utf-16-le", "replace").encode("utf-8")


def symbol(data, version, mask):
    qr = qrcode.QRCode(version=version, error_correction=qrcode.constants.ERROR_CORRECT_L,
                       mask_pattern=mask, border=0)
    qr.add_data(QRData(data, mode=MODE_8BIT_BYTE))
    qr.make(fit=False)
    return [[bool(m) for m in row] for row in qr.get_matrix()]


def fits(data, version):
    try:
        symbol(data, version, 0)
        return True
    except DataOverflowError:
        return False


def score(m):
    n = len(m)
    s = 0
    for lines in (m, [list(c) for c in zip(*m)]):
        for line in lines:
            run = 1
            for a, b in zip(line, line[1:]):
                if a == b:
                    run += 1
                    continue
                s += run - 2 if run >= 5 else 0
                run = 1
            s += run - 2 if run >= 5 else 0
    for y in range(n - 1):
        for x in range(n - 1):
            if m[y][x] == m[y][x + 1] == m[y + 1][x] == m[y + 1][x + 1]:
                s += 3
    dark = sum(sum(row) for row in m)
    return s + 10 * (abs(dark * 20 - n * n * 10) // (n * n))


def hexrow(row):
    bits = "".join("1" if m else "0" for m in row)
    bits += "0" * (-len(bits) % 4)
    return "%0*x" % (len(bits) // 4, int(bits, 2))


def main():
    out = []
    for text in TEXTS:
        data = utf8(text)
        version = next((v for v in range(1, 7) if fits(data, v)), None)
        head = {"text": text, "utf8": data.hex(), "version": version}
        if version is None:
            out.append("    " + json.dumps(head))
            continue
        masks = [symbol(data, version, k) for k in range(8)]
        scores = [score(m) for m in masks]
        head["mask"] = scores.index(min(scores))
        body = ",\n".join("        " + json.dumps([hexrow(r) for r in m], separators=(",", ":")) for m in masks)
        out.append("    " + json.dumps(head)[:-1] + ', "masks": [\n' + body + "\n    ]}")
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "reference.json")
    with open(path, "w", encoding="ascii") as f:
        f.write('{"rows": [\n' + ",\n".join(out) + "\n]}\n")


if __name__ == "__main__":
    main()
