import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import {
  accepted, buildFrame, bcdToFreq, framable, freqToBcd, hex, id19, id1d, keysTransmitter, lengthOk, parseCivAddr, poRaw, ritBytes,
  ritFromBytes, sMeterRaw, staleKey, isSetCommand, txpFromRaw, txpToRaw,
} from "./civ";

const h = (s: string) => s.split(" ").filter(Boolean).map((x) => parseInt(x, 16));

test("codec: frequencies, levels, meters, RIT and identities", () => {
  const cases: Array<[string, unknown, unknown]> = [
    ["freqToBcd 0", freqToBcd(0), h("00 00 00 00 00")],
    ["freqToBcd 54 MHz", freqToBcd(54_000_000), h("00 00 00 54 00")],
    ["freqToBcd 7.074 MHz", freqToBcd(7_074_000), h("00 40 07 07 00")],
    ["freqToBcd 14.074 MHz", freqToBcd(14_074_000), h("00 40 07 14 00")],
    ["freqToBcd rounds", freqToBcd(14_074_000.6), h("01 40 07 14 00")],
    ["freqToBcd NaN", freqToBcd(NaN), null],
    ["bcdToFreq", bcdToFreq(h("00 40 07 14 00")), 14_074_000],
    ["bcdToFreq nibble above 9", bcdToFreq(h("0A 40 07 14 00")), null],
    ["bcdToFreq short", bcdToFreq(h("00 40 07")), null],
    ["level 0 %", txpToRaw(0), h("00 00")],
    ["level 100 %", txpToRaw(100), h("02 55")],
    ["level 50 %", txpToRaw(50), h("01 28")],
    ["level 5 %", txpToRaw(5), h("00 13")],
    ["level above 100 % clamps", txpToRaw(140), h("02 55")],
    ["level NaN", txpToRaw(NaN), null],
    ["reply 02 5F", txpFromRaw(h("02 5F")), 100],
    ["reply 01 C7", txpFromRaw(h("01 C7")), 89],
    ["reply 00 00", txpFromRaw(h("00 00")), 0],
    ["reply 01 28", txpFromRaw(h("01 28")), 50],
    ["reply one byte", txpFromRaw(h("01")), null],
    ["S-meter 00 62", sMeterRaw(h("FE FE E0 88 15 02 00 62 FD")), 98],
    ["S-meter 01 0C", sMeterRaw(h("FE FE E0 88 15 02 01 0C FD")), 268],
    ["S-meter 02 5F", sMeterRaw(h("FE FE E0 88 15 02 02 5F FD")), 607],
    ["Po two bytes", poRaw(h("FE FE E0 88 15 11 01 0C FD")), 268],
    ["Po three bytes: last two", poRaw(h("FE FE E0 88 15 11 00 02 5F FD")), 607],
    ["Po one byte", poRaw(h("FE FE E0 88 15 11 62 FD")), 0x62],
    ["RIT +1000", ritBytes(1000), h("00 10 00")],
    ["RIT -10", ritBytes(-10), h("10 00 01")],
    ["RIT -250", ritBytes(-250), h("50 02 01")],
    ["RIT clamps to 9999", ritBytes(-20000), h("99 99 01")],
    ["RIT decode +1000", ritFromBytes(h("00 10 00")), 1000],
    ["RIT decode -250", ritFromBytes(h("50 02 01")), -250],
    ["RIT decode bad nibble", ritFromBytes(h("0F 00 00")), null],
    ["id 19 70", id19(h("FE FE E0 88 19 70 FD")), 0x70],
    ["id 19 00 70", id19(h("FE FE E0 88 19 00 70 FD")), 0x70],
    ["id 1D 19 00 90", id1d(h("FE FE E0 88 1D 19 00 90 FD")), 0x90],
    ["id 1D 19 short", id1d(h("FE FE E0 88 1D 19 00 FD")), null],
    ["hex", hex([0xfe, 0x0a, 0x1c]), "FE 0A 1C"],
  ];
  for (const [name, got, want] of cases) assert.deepEqual(got, want, name);
});

test("codec: which frames count", () => {
  const cases: Array<[string, boolean]> = [
    ["FE FE 88 E0 03 FD", false], // echo of a read
    ["FE FE E0 88 FB FD", true],
    ["FE FE 00 88 00 00 40 07 14 00 FD", true], // broadcast transceive report
    ["FE FE E0 88 FD", false], // no command
    ["FE FE 70 E0 FB FD", false],
  ];
  for (const [f, want] of cases) assert.equal(accepted(h(f)), want, f);
});

test("codec: length rules of the catalogue", () => {
  const cases: Array<[string, boolean]> = [
    ["FE FE E0 88 03 00 40 07 14 00 FD", true],
    ["FE FE E0 88 03 00 40 07 14 FD", false],
    ["FE FE E0 88 25 00 00 40 07 14 00 FD", true],
    ["FE FE E0 88 25 00 00 40 07 14 FD", false],
    ["FE FE E0 88 0F 01 FD", true],
    ["FE FE E0 88 0F 01 00 FD", false],
    ["FE FE E0 88 11 20 FD", true],
    ["FE FE E0 88 11 FD", false],
    ["FE FE E0 88 16 02 01 FD", true],
    ["FE FE E0 88 16 02 01 00 FD", false],
    ["FE FE E0 88 16 02 FD", false],
    ["FE FE E0 88 14 01 01 28 FD", true],
    ["FE FE E0 88 14 01 01 FD", false],
    ["FE FE E0 88 15 02 00 62 FD", true],
    ["FE FE E0 88 15 02 00 FD", false],
    ["FE FE E0 88 15 11 62 FD", true],
    ["FE FE E0 88 1C 00 01 FD", true],
    ["FE FE E0 88 1C 00 FD", false],
    ["FE FE E0 88 21 00 50 02 01 FD", true],
    ["FE FE E0 88 21 00 50 02 FD", false],
    ["FE FE E0 88 26 00 01 01 01 FD", true],
    ["FE FE E0 88 26 00 01 01 FD", false],
    ["FE FE E0 88 1D 19 00 90 FD", true],
    ["FE FE E0 88 19 70 FD", true],
    ["FE FE E0 88 FB FD", true],
    ["FE FE E0 88 FA FD", true],
  ];
  for (const [f, want] of cases) assert.equal(lengthOk(h(f)), want, f);
});

test("codec: the keying rule, framable commands and the stale-guard keys", () => {
  const keying: Array<[string, boolean]> = [
    ["1C 00 01", true],
    ["1C 00 01 FF", true],
    ["1C 00 02", true],
    ["1C 00 00", false],
    ["1C 00", false],
    ["1C 01 02", true],
    ["1C 01 02 00", true],
    ["1C 01 03", true],
    ["1C 01 00", false],
    ["1C 01 01", false],
    ["1C 01", false],
    ["03", false],
    ["14 0A 02 55", false],
  ];
  for (const [c, want] of keying) assert.equal(keysTransmitter(h(c)), want, c);
  assert.equal(framable([]), false);
  assert.equal(framable(h("FD FE FE 88 E0 1C 00 01")), false);
  assert.equal(framable(h("1C 00 01 FD")), false);
  assert.equal(framable([0x1c, 256]), false);
  assert.equal(framable(h("1C 00 01")), true);
  const stale: Array<[string, boolean, string | null]> = [
    ["14 01 01 28", true, "14 01"],
    ["14 01", false, "14 01"],
    ["11 00", true, "11"],
    ["11", false, "11"],
    ["16 02 01", true, "16 02"],
    ["21 01 01", true, "21 01"],
    ["1C 01 01", true, "1C 01"],
    ["1C 00 01", true, null],
    ["05 00 40 07 14 00", false, null],
  ];
  for (const [c, set, key] of stale) {
    assert.equal(isSetCommand(h(c)), set, c);
    assert.equal(staleKey(h(c)), key, c);
  }
});

test("codec: the stored CI-V address", () => {
  const cases: Array<[string | null, number]> = [
    [null, 0x88],
    ["70", 0x70],
    ["88", 0x88],
    ["0x70", 0x70],
    ["0", 0x88],
    ["E0", 0x88],
    ["FE", 0x88],
    ["FD", 0x88],
    ["zz", 0x88],
    ["123", 0x88],
    ["DF", 0xdf],
  ];
  for (const [text, want] of cases) assert.equal(parseCivAddr(text), want, String(text));
});

// hamlib's rigctl (IC-7000 model, address 88) as the reference, recorded by scripts/cat/rigctl-dump.py.
const FIXTURE = JSON.parse(readFileSync(join(dirname(fileURLToPath(import.meta.url)), "../../scripts/cat/rigctl-frames.json"), "utf8")) as {
  actions: Record<string, { rigctl: string; frames: string[]; differs?: string }>;
};

// Our command for each recorded action.
const OURS: Record<string, number[]> = {
  "set frequency 14074000": [0x05, ...freqToBcd(14_074_000)!],
  "get frequency": [0x03],
  "set mode LSB": [0x06, 0x00, 0x01],
  "set mode USB": [0x06, 0x01, 0x01],
  "set mode CW": [0x06, 0x03, 0x01],
  "set mode CW-R": [0x06, 0x07, 0x01],
  "set mode AM": [0x06, 0x02, 0x01],
  "set mode FM": [0x06, 0x05, 0x01],
  "set data mode USB (U-D)": [0x26, 0x00, 0x01, 0x01, 0x01],
  "set data mode LSB (L-D)": [0x26, 0x00, 0x00, 0x01, 0x01],
  "get mode": [0x04],
  "PTT on": [0x1c, 0x00, 0x01],
  "PTT off": [0x1c, 0x00, 0x00],
  "get PTT": [0x1c, 0x00],
  "tuner on": [0x1c, 0x01, 0x01],
  "tuner off": [0x1c, 0x01, 0x00],
  "tuning run": [0x1c, 0x01, 0x02],
  "S-meter": [0x15, 0x02],
  "power meter": [0x15, 0x11],
  "AF volume 50 %": [0x14, 0x01, ...txpToRaw(50)!],
  "squelch 50 %": [0x14, 0x03, ...txpToRaw(50)!],
  "RF power 100 %": [0x14, 0x0a, ...txpToRaw(100)!],
  "RF power 50 %": [0x14, 0x0a, ...txpToRaw(50)!],
  // the same raw level: 20 WPM is a third of the set's 6–48 WPM scale, 600 Hz the middle of 300–900 Hz
  "CW speed 20 WPM": [0x14, 0x0c, ...txpToRaw((100 * (20 - 6)) / (48 - 6))!],
  "CW pitch 600 Hz": [0x14, 0x09, ...txpToRaw(50)!],
  "noise blanker on": [0x16, 0x22, 0x01],
  "noise blanker off": [0x16, 0x22, 0x00],
  "preamp on": [0x16, 0x02, 0x01],
  "attenuator on": [0x11, 0x00],
  "AGC medium": [0x16, 0x12, 0x02],
  "AGC slow": [0x16, 0x12, 0x03],
  "dial lock on": [0x16, 0x50, 0x01],
  "dial lock off": [0x16, 0x50, 0x00],
  "VFO A": [0x07, 0x00],
  "VFO B": [0x07, 0x01],
  "exchange VFO A and B": [0x07, 0xb0],
  "split on": [0x0f, 0x01],
  "split off": [0x0f, 0x00],
  "RIT -250 Hz": [0x21, 0x00, ...ritBytes(-250)!],
  "RIT on": [0x21, 0x01, 0x01],
};

// Where we differ on purpose, our frame written out.
const DIFFERING: Record<string, string> = {
  "set mode LSB": "FE FE 88 E0 06 00 01 FD",
  "set mode USB": "FE FE 88 E0 06 01 01 FD",
  "set mode CW": "FE FE 88 E0 06 03 01 FD",
  "set mode CW-R": "FE FE 88 E0 06 07 01 FD",
  "set mode AM": "FE FE 88 E0 06 02 01 FD",
  "set mode FM": "FE FE 88 E0 06 05 01 FD",
  "set data mode USB (U-D)": "FE FE 88 E0 26 00 01 01 01 FD",
  "set data mode LSB (L-D)": "FE FE 88 E0 26 00 00 01 01 FD",
  "tuner on": "FE FE 88 E0 1C 01 01 FD",
  "tuner off": "FE FE 88 E0 1C 01 00 FD",
  "AF volume 50 %": "FE FE 88 E0 14 01 01 28 FD",
  "squelch 50 %": "FE FE 88 E0 14 03 01 28 FD",
  "RF power 50 %": "FE FE 88 E0 14 0A 01 28 FD",
  "attenuator on": "FE FE 88 E0 11 00 FD",
  "RIT -250 Hz": "FE FE 88 E0 21 00 50 02 01 FD",
  "RIT on": "FE FE 88 E0 21 01 01 FD",
};

test("codec: our frame for every action rigctl was recorded doing", () => {
  const names = Object.keys(FIXTURE.actions);
  assert.deepEqual(names.filter((n) => !(n in OURS)), [], "actions without our frame");
  assert.deepEqual(names.filter((n) => FIXTURE.actions[n]!.differs).sort(), Object.keys(DIFFERING).sort());
  for (const [name, a] of Object.entries(FIXTURE.actions)) {
    const ours = hex(buildFrame(0x88, OURS[name]!));
    if (a.differs) {
      assert.equal(ours, DIFFERING[name], name);
      assert.ok(!a.frames.includes(ours), `${name}: hamlib now sends our frame, drop the note`);
    } else {
      assert.ok(a.frames.includes(ours), `${name}: ${ours} not in ${a.frames.join(" | ")}`);
    }
  }
});
