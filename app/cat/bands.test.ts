import assert from "node:assert/strict";
import { test } from "node:test";
import {
  BANDS, bandEntry, bandLabel, bandOf, bandTitle, fmtHz, fmtLevel, gridStep, KnobAngle, parseMHz, pbLit, pbPreset, pbText,
  pickFromMemory, snapTo, WheelSum, type PbKind,
} from "./bands";

test("band plan: order with CB last, inclusive edges, labels and titles", () => {
  assert.deepEqual(BANDS.map((b) => b.name), ["160", "80", "60", "40", "30", "20", "17", "15", "12", "10", "11"]);
  const cases: Array<[number, string | undefined]> = [
    [1_810_000, "160"], [2_000_000, "160"], [1_809_999, undefined], [14_350_000, "20"], [27_265_000, "11"], [29_700_000, "10"], [29_700_001, undefined],
  ];
  for (const [hz, want] of cases) assert.equal(bandOf(hz)?.name, want, String(hz));
  assert.equal(bandLabel(BANDS[10]!), "11 m CB");
  assert.equal(bandLabel(BANDS[0]!), "160 m");
  assert.equal(bandTitle(BANDS[0]!), "1.810–2.000 MHz");
});

test("grid steps: floor going up, ceil going down, off the grid plainly", () => {
  const cases: Array<[number, number, number, boolean, number]> = [
    [14_074_320, 1, 500, true, 14_074_500],
    [14_074_320, -1, 500, true, 14_074_000],
    [14_074_320, 1, 500, false, 14_074_820],
    [14_074_500, 1, 500, true, 14_075_000],
    [14_074_500, -1, 500, true, 14_074_000],
    [14_074_320, 3, 500, true, 14_075_500],
    [14_074_320, -3, 500, true, 14_073_000],
    [14_074_320, 0, 500, true, 14_074_320],
    [6_071_000, 1, 5000, true, 6_075_000], // a broadcast grid of 5 kHz
  ];
  for (const [f, n, g, on, want] of cases) assert.equal(gridStep(f, n, g, on), want, `${f} ${n}×${g} ${on}`);
  assert.equal(snapTo(14_074_260, 100), 14_074_300);
});

test("frequency entry: plain positive decimals, MHz/kHz/Hz by size", () => {
  const cases: Array<[string, number | null]> = [
    ["7074", 7_074_000], ["14,074", 14_074_000], ["14.0745", 14_074_500], [" 14 074 ", 14_074_000], ["14074000", 14_074_000],
    ["", null], ["abc", null], ["-5", null], ["0", null], ["1e9", null], ["Infinity", null], ["14,,07", null], ["0x10", null],
  ];
  for (const [text, want] of cases) assert.equal(parseMHz(text), want, JSON.stringify(text));
});

test("texts: fmtHz and fmtLevel", () => {
  assert.equal(fmtHz(14_074_000), "14.074.000");
  assert.equal(fmtHz(7_000_050), "7.000.050");
  assert.equal(fmtHz(null), "—");
  assert.equal(fmtLevel(5, true), "1 W");
  assert.equal(fmtLevel(50, true), "10 W");
  assert.equal(fmtLevel(100, true), "20 W");
  assert.equal(fmtLevel(37), "37");
});

test("band memory: sound entries only; the view pick falls back to the standard frequency", () => {
  const b20 = BANDS[5]!;
  const std = { f: 14_200_000, m: 1, d: false };
  const entries: Array<[unknown, typeof std]> = [
    [{ "20": { f: 14_074_000, m: 1, d: true } }, { f: 14_074_000, m: 1, d: true }],
    [null, std], ["x", std], [[1], std], [{ "20": 5 }, std],
    [{ "20": { f: 7_074_000, m: 1, d: true } }, std], [{ "20": { f: "14074000", m: 1 } }, std],
    [{ "20": { f: 14_074_000, m: 9, d: true } }, std], [{ "20": { f: NaN, m: 1 } }, std],
  ];
  for (const [stored, want] of entries) assert.deepEqual(bandEntry(stored, b20), want, JSON.stringify(stored));

  const mem = { ssb: { "20": 14_250_000, "40": 14_250_000 } };
  const picks: Array<[unknown, string, number, number, boolean]> = [
    [{}, "20", 7_100_000, 14_200_000, false], // nothing remembered
    [mem, "40", 14_074_000, 7_150_000, false], // outside the band
    [mem, "20", 14_074_000, 14_200_000, false], // the band tuned now
    [mem, "20", 7_100_000, 14_250_000, true],
  ];
  for (const [m, band, now, f, remembered] of picks) {
    const std = band === "20" ? 14_200_000 : 7_150_000;
    assert.deepEqual(pickFromMemory(m, "ssb", band, std, now), { f, remembered }, `${band} from ${now}`);
  }
});

test("filter presets: passband, text and lighting per kind", () => {
  const cases: Array<[PbKind | null, number, [number, number] | null, string]> = [
    ["cw", 300, [450, 750], "Filter 450–750 Hz (0,30 kHz)"],
    ["cw", 1500, [100, 1350], "Filter 100–1350 Hz (1,25 kHz)"],
    ["cw", 2700, [100, 1950], "Filter 100–1950 Hz (1,85 kHz)"],
    ["cw", 3000, [100, 2100], "Filter 100–2100 Hz (2,00 kHz)"],
    ["ssb", 300, [1350, 1650], "Filter 1350–1650 Hz (0,30 kHz)"],
    ["ssb", 1500, [300, 1800], "Filter 300–1800 Hz (1,50 kHz)"],
    ["ssb", 2700, [300, 3000], "Filter 300–3000 Hz (2,70 kHz)"],
    ["ssb", 3000, [200, 3200], "Filter 200–3200 Hz (3,00 kHz)"],
    [null, 2700, [300, 3000], ""],
  ];
  for (const [kind, w, want, text] of cases) {
    const pb = pbPreset(w, kind)!;
    assert.deepEqual([pb.lo, pb.hi], want, `${kind} ${w}`);
    assert.equal(pbText(pb, kind), text, `${kind} ${w}`);
  }
  for (const w of [300, 1500, 2700, 3000]) assert.equal(pbPreset(w, "am"), null);
  assert.equal(pbText({ lo: 100, hi: 4500 }, "am"), "Filter 9 kHz (±4,5 kHz)");
  assert.equal(pbText({ lo: 100, hi: 3000 }, "am"), "Filter 6 kHz (±3 kHz)");
  // the CW "1,5k" preset is clipped at 100 Hz, so its 1250 Hz width still lights it
  assert.equal(pbLit(1500, { lo: 100, hi: 1350 }, "cw"), true);
  assert.equal(pbLit(1500, { lo: 100, hi: 1350 }, "ssb"), false);
  assert.equal(pbLit(2700, { lo: 300, hi: 2985 }, "ssb"), true);
  assert.equal(pbLit(2700, { lo: 300, hi: 2970 }, "ssb"), false);
});

test("wheel: pixels from lines and pages, one step per 100, at most 10 per event, remainder toward zero", () => {
  const w = new WheelSum();
  const rows: Array<[number, number, number, number]> = [
    // deltaY, mode, steps (up is positive), rest
    [-60, 0, 0, 60],
    [-60, 0, 1, 20],
    [150, 0, -1, -30], // 20 − 150 = −130: one down, keeps −30
    [-1, 1, 0, 3], // one line up: 33 px
    [-3, 1, 1, 2],
    [1, 2, -3, -98], // a page down: 400 px
    [-40, 2, 10, 2], // 16 000 px: ten steps, the rest of the whole steps dropped
  ];
  for (const [dy, mode, steps, rest] of rows) {
    assert.equal(w.add(dy, mode), steps, `${dy}/${mode}`);
    assert.equal(w.rest, rest, `${dy}/${mode} rest`);
  }
  const v = new WheelSum();
  assert.equal(v.add(150, 0), -1);
  assert.equal(v.rest, -50);
});

test("knob: one step per 8° of accumulated angle, small across the ±180° seam", () => {
  const k = new KnobAngle();
  k.start(170);
  assert.equal(k.move(178), 1);
  assert.equal(k.move(-176), 0); // 178 → −176 is +6°, not −354°
  assert.equal(k.move(-174), 1); // +2° more: 8° gathered
  assert.equal(k.move(-190), -2);
  k.start(0);
  assert.equal(k.move(7), 0);
  assert.equal(k.move(-9), -1); // −16° from +7°: one step down, −1° kept
});
