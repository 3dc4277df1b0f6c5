#!/usr/bin/env python3
"""Reads WSJT-X network messages field by field, after the published NetworkMessage layout
(Qt data stream, big-endian, schema 2). One hex datagram per input line; one JSON object per
output line. Fails on an unknown type, a short datagram or bytes left over.
Usage: wsjtx_read.py < datagrams.hex
"""
import json
import struct
import sys

MAGIC = 0xADBCCBDA


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("datagram ends inside a field at byte %d" % self.at)
        b = self.data[self.at:self.at + n]
        self.at += n
        return b

    def u8(self):
        return self.take(1)[0]

    def boolean(self):
        v = self.u8()
        if v > 1:
            raise ValueError("bool byte %d" % v)
        return v == 1

    def u32(self):
        return struct.unpack(">I", self.take(4))[0]

    def i32(self):
        return struct.unpack(">i", self.take(4))[0]

    def u64(self):
        return struct.unpack(">Q", self.take(8))[0]

    def f64(self):
        return struct.unpack(">d", self.take(8))[0]

    def utf8(self):
        n = self.u32()
        if n == 0xFFFFFFFF:  # a null QByteArray
            return None
        return self.take(n).decode("utf-8")  # strict: invalid UTF-8 fails


LAYOUTS = {
    0: [("max_schema", "u32"), ("version", "utf8"), ("revision", "utf8")],
    1: [("dial", "u64"), ("mode", "utf8"), ("dx_call", "utf8"), ("report", "utf8"), ("tx_mode", "utf8"),
        ("tx_enabled", "boolean"), ("transmitting", "boolean"), ("decoding", "boolean"), ("rx_df", "u32"),
        ("tx_df", "u32"), ("de_call", "utf8"), ("de_grid", "utf8"), ("dx_grid", "utf8"),
        ("tx_watchdog", "boolean"), ("sub_mode", "utf8"), ("fast_mode", "boolean"), ("special_op", "u8"),
        ("freq_tolerance", "u32"), ("tr_period", "u32"), ("config_name", "utf8"), ("tx_message", "utf8")],
    2: [("new", "boolean"), ("time", "u32"), ("snr", "i32"), ("dt", "f64"), ("df", "u32"), ("mode", "utf8"),
        ("message", "utf8"), ("low_confidence", "boolean"), ("off_air", "boolean")],
}


def read(data):
    r = Reader(data)
    if r.u32() != MAGIC:
        raise ValueError("bad magic")
    out = {"schema": r.u32(), "type": r.u32(), "id": r.utf8()}
    if out["type"] not in LAYOUTS:
        raise ValueError("unknown message type %d" % out["type"])
    for name, kind in LAYOUTS[out["type"]]:
        out[name] = getattr(r, kind)()
    if r.at != len(data):
        raise ValueError("%d bytes left over" % (len(data) - r.at))
    return out


def main():
    for n, line in enumerate(sys.stdin, 1):
        line = line.strip()
        if not line:
            continue
        try:
            print(json.dumps(read(bytes.fromhex(line)), ensure_ascii=False, sort_keys=True))
        except (ValueError, UnicodeDecodeError) as e:
            print("datagram %d: %s" % (n, e), file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
