import assert from "node:assert/strict";
import { beforeEach, test } from "node:test";
import { gmDbm, gmFmtDbm, meterRec, meterRunning, meterSet, meterStep, resetMeters, setMeterClock, sReading } from "./meter";

let now = 0;
let frames = 0;

beforeEach(() => {
  resetMeters();
  now = 1000;
  frames = 0;
  setMeterClock(() => now, () => void frames++);
});

test("S reading: raw → position, text and dBm", () => {
  const cases: Array<[number, number, string, string]> = [
    [0, 0, "S0", "-127dBm"],
    [29, 0, "S0", "-127dBm"],
    [40, 0, "S0", "-127dBm"],
    [98, 22.1, "S4", "-103dBm"],
    [285, 49.8, "S9", "-073dBm"],
    [310, 54.0, "S9+5", "-068dBm"],
    [607, 100, "S9+60", "-013dBm"],
    [700, 100, "S9+77", "+004dBm"],
    [-5, 0, "S0", "-127dBm"],
    [NaN, 0, "S0", "-127dBm"],
  ];
  for (const [raw, pct, text, dbm] of cases) {
    const r = sReading(raw);
    assert.equal(r.pct.toFixed(1), pct.toFixed(1), `raw ${raw}`);
    assert.equal(r.text, text, `raw ${raw}`);
    assert.equal(gmFmtDbm(gmDbm(r)), dbm, `raw ${raw}`);
  }
});

test("meter: the display follows 1 − e^(−t/τ), at most one step per 38 ms, dt capped at 100 ms", () => {
  meterSet("meterFill", 100);
  assert.equal(frames, 1);
  now += 20;
  meterStep(now); // too early: waits for the next frame
  assert.equal(meterRec("meterFill")!.d, 0);
  now += 20;
  meterStep(now);
  assert.ok(Math.abs(meterRec("meterFill")!.d - 100 * (1 - Math.exp(-40 / 70))) < 1e-9);
  now += 40;
  meterStep(now);
  assert.ok(Math.abs(meterRec("meterFill")!.d - 100 * (1 - Math.exp(-80 / 70))) < 1e-9);
  const d = meterRec("meterFill")!.d;
  now += 5000; // a stalled tab: one step of 100 ms, not of 5 s
  meterStep(now);
  assert.ok(Math.abs(meterRec("meterFill")!.d - (d + (100 - d) * (1 - Math.exp(-100 / 70)))) < 1e-9);
});

test("meter: peak held 1.2 s, then falling 30 %/s; the animation stops at rest", () => {
  meterSet("cwLevelFill", 80); // rise 20 ms, fall 120 ms
  for (let i = 0; i < 10; i++) meterStep((now += 40));
  const m = meterRec("cwLevelFill")!;
  assert.ok(m.d > 79.9);
  meterSet("cwLevelFill", 0);
  const peakAt = m.pt;
  const peak = m.p;
  while (now + 40 - peakAt <= 1200) {
    meterStep((now += 40));
    assert.equal(m.p, peak, `held at ${now - peakAt} ms`);
  }
  const before = m.p;
  meterStep((now += 40));
  assert.ok(Math.abs(before - m.p - 0.03 * 40) < 1e-9, `falls ${before - m.p} in 40 ms`);
  for (let i = 0; i < 200 && meterRunning(); i++) meterStep((now += 40));
  assert.equal(meterRunning(), false);
  assert.ok(m.d < 0.05 && m.p < m.d + 0.05);
  const n = frames;
  meterSet("cwLevelFill", 20);
  assert.equal(frames, n + 1, "meterSet starts it again");
});

test("meter: a non-finite value sets 0, targets clamp to 0…100", () => {
  meterSet("voLevelFill", 50);
  meterSet("voLevelFill", NaN);
  assert.equal(meterRec("voLevelFill")!.t, 0);
  meterSet("voLevelFill", 250);
  assert.equal(meterRec("voLevelFill")!.t, 100);
  meterSet("voLevelFill", -3);
  assert.equal(meterRec("voLevelFill")!.t, 0);
});
