#!/usr/bin/env python3
"""Records the CI-V frames hamlib's rigctl sends for each CAT action, as the reference for our codec.

rigctl runs the IC-7000 model (address 88) against a pty; the other end is a stand-in set that echoes
every frame like a single-wire CI-V bus and answers FB or a plausible reply. Each action's frames are
recorded alone: the script waits for the line to go quiet before and after it.

Run once (needs Debian's libhamlib-utils); writes scripts/cat/rigctl-frames.json:
    python3 scripts/cat/rigctl-dump.py
"""
import json
import os
import pty
import select
import subprocess
import sys
import time
import tty

MODEL = "3060"  # IC-7000 in `rigctl -l`
ADDR = 0x88
QUIET_S = 0.6

# action -> rigctl command line
ACTIONS = [
    ("set frequency 14074000", "F 14074000"),
    ("get frequency", "f"),
    ("set mode LSB", "M LSB 0"),
    ("set mode USB", "M USB 0"),
    ("set mode CW", "M CW 0"),
    ("set mode CW-R", "M CWR 0"),
    ("set mode AM", "M AM 0"),
    ("set mode FM", "M FM 0"),
    ("set data mode USB (U-D)", "M PKTUSB 0"),
    ("set data mode LSB (L-D)", "M PKTLSB 0"),
    ("get mode", "m"),
    ("PTT on", "T 1"),
    ("PTT off", "T 0"),
    ("get PTT", "t"),
    ("tuner on", "U TUNER 1"),
    ("tuner off", "U TUNER 0"),
    ("tuning run", "G TUNE"),
    ("S-meter", "l STRENGTH"),
    ("power meter", "l RFPOWER_METER"),
    ("AF volume 50 %", "L AF 0.5"),
    ("squelch 50 %", "L SQL 0.5"),
    ("RF power 100 %", "L RFPOWER 1"),
    ("RF power 50 %", "L RFPOWER 0.5"),
    ("CW speed 20 WPM", "L KEYSPD 20"),
    ("CW pitch 600 Hz", "L CWPITCH 600"),
    ("noise blanker on", "U NB 1"),
    ("noise blanker off", "U NB 0"),
    ("preamp on", "L PREAMP 10"),
    ("attenuator on", "L ATT 12"),
    ("AGC medium", "L AGC 5"),
    ("AGC slow", "L AGC 3"),
    ("dial lock on", "U LOCK 1"),
    ("dial lock off", "U LOCK 0"),
    ("VFO A", "V VFOA"),
    ("VFO B", "V VFOB"),
    ("exchange VFO A and B", "G XCHG"),
    ("split on", "S 1 VFOB"),
    ("split off", "S 0 VFOA"),
    ("RIT -250 Hz", "J -250"),
    ("RIT on", "U RIT 1"),
]

# Where our frame for an action deliberately differs from hamlib's, and why.
DIFFERS = {
    "set mode LSB": "we send 06 mm with the fixed filter byte 01; hamlib sends 06 mm and sets the filter width with 1A 03",
    "set mode USB": "we send 06 mm with the fixed filter byte 01; hamlib sends 06 mm and sets the filter width with 1A 03",
    "set mode CW": "we send 06 mm with the fixed filter byte 01; hamlib sends 06 mm and sets the filter width with 1A 03",
    "set mode CW-R": "we send 06 mm with the fixed filter byte 01; hamlib sends 06 mm alone",
    "set mode AM": "we send 06 mm with the fixed filter byte 01; hamlib sends 06 mm and sets the filter width with 1A 03",
    "set mode FM": "we send 06 mm with the fixed filter byte 01; hamlib sends 06 mm alone",
    "set data mode USB (U-D)": "this set takes data mode as 26 00 mm 01 01; hamlib's IC-7000 model has no data mode and sends plain USB",
    "set data mode LSB (L-D)": "this set takes data mode as 26 00 mm 01 01; hamlib's IC-7000 model has no data mode and sends plain LSB",
    "tuner on": "hamlib's IC-7000 model has no tuner switch; the set takes 1C 01 01",
    "tuner off": "hamlib's IC-7000 model has no tuner switch; the set takes 1C 01 00",
    "AF volume 50 %": "we round 50 % of 255 to 128 (01 28); hamlib truncates to 127 (01 27)",
    "squelch 50 %": "we round 50 % of 255 to 128 (01 28); hamlib truncates to 127 (01 27)",
    "RF power 50 %": "we round 50 % of 255 to 128 (01 28); hamlib truncates to 127 (01 27)",
    "attenuator on": "this set flips the attenuator with 11 00 whatever the data byte; hamlib sends the dB value (11 12)",
    "RIT -250 Hz": "hamlib's IC-7000 model has no RIT; we send the Icom form 21 00 with three RIT bytes",
    "RIT on": "hamlib's IC-7000 model has no RIT; we send the Icom form 21 01 01",
}

# Read forms and what the stand-in answers to them (data after the command bytes).
READS = {
    (0x03,): [0x00, 0x40, 0x07, 0x14, 0x00],
    (0x04,): [0x01, 0x01],
    (0x0F,): [0x00],
    (0x11,): [0x00],
    (0x15, 0x02): [0x01, 0x20],
    (0x15, 0x11): [0x00, 0x80],
    (0x1C, 0x00): [0x00],
    (0x1C, 0x01): [0x00],
    (0x21, 0x00): [0x00, 0x00, 0x00],
    (0x21, 0x01): [0x00],
    (0x26, 0x00): [0x01, 0x00, 0x01],
    (0x19, 0x00): [0x70],
}


def hexs(b):
    return " ".join(f"{x:02X}" for x in b)


def answer(frame):
    cmd = tuple(frame[4:-1])
    if frame[2] != ADDR or frame[3] != 0xE0:
        return None
    for n in (2, 1):
        if cmd[:n] in READS and len(cmd) == n:
            return [0xFE, 0xFE, 0xE0, ADDR, *cmd, *READS[cmd[:n]], 0xFD]
    if len(cmd) == 2 and cmd[0] == 0x14:
        return [0xFE, 0xFE, 0xE0, ADDR, *cmd, 0x01, 0x28, 0xFD]
    if len(cmd) == 2 and cmd[0] in (0x16, 0x1A):
        return [0xFE, 0xFE, 0xE0, ADDR, *cmd, 0x00, 0xFD]
    return [0xFE, 0xFE, 0xE0, ADDR, 0xFB, 0xFD]


class StandIn:
    def __init__(self, fd):
        self.fd = fd
        self.buf = bytearray()
        self.frames = []

    def pump(self, until):
        """Serves the line until `until` (a time) or until it has been quiet for QUIET_S."""
        last = time.time()
        while time.time() < until:
            r, _, _ = select.select([self.fd], [], [], 0.05)
            if not r:
                if time.time() - last > QUIET_S:
                    return
                continue
            try:
                data = os.read(self.fd, 1024)
            except OSError:
                return
            last = time.time()
            self.buf += data
            while 0xFD in self.buf:
                end = self.buf.index(0xFD)
                start = self.buf.rfind(b"\xfe\xfe", 0, end)
                frame = list(self.buf[start:end + 1]) if start >= 0 else []
                del self.buf[:end + 1]
                if not frame:
                    continue
                self.frames.append(frame)
                reply = frame[:]  # the bus echo
                ans = answer(frame)
                if ans:
                    reply += ans
                os.write(self.fd, bytes(reply))


def main():
    master, slave = pty.openpty()
    tty.setraw(slave)
    path = os.ttyname(slave)
    proc = subprocess.Popen(
        ["rigctl", "-m", MODEL, "-r", path, "-s", "19200", "-c", f"0x{ADDR:02x}"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, bufsize=1,
    )
    line = StandIn(master)
    line.pump(time.time() + 5)  # start-up traffic
    out = {
        "source": subprocess.run(["rigctl", "--version"], capture_output=True, text=True).stdout.strip()
        + f", model {MODEL} (IC-7000), address {ADDR:02X}",
        "actions": {},
    }
    for name, cmd in ACTIONS:
        line.frames = []
        proc.stdin.write(cmd + "\n")
        proc.stdin.flush()
        line.pump(time.time() + 5)
        entry = {"rigctl": cmd, "frames": [hexs(f) for f in line.frames]}
        if name in DIFFERS:
            entry["differs"] = DIFFERS[name]
        out["actions"][name] = entry
        print(f"{name:28} {cmd:18} {' | '.join(hexs(f) for f in line.frames)}", file=sys.stderr)
    proc.stdin.close()
    proc.terminate()
    proc.wait(5)
    dest = os.path.join(os.path.dirname(os.path.abspath(__file__)), "rigctl-frames.json")
    with open(dest, "w", encoding="utf-8") as f:
        json.dump(out, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
