import assert from "node:assert/strict";
import { test } from "node:test";
import { Budget, tuneTarget, zoomOf } from "./rules";

test("knob detents land on the step's grid", () => {
  const rows: Array<[number, number, number, number]> = [
    [14_074_300, 1, 1000, 14_075_000],
    [14_074_300, -1, 1000, 14_074_000],
    [14_075_000, 2, 1000, 14_077_000],
    [14_074_300, 2, 1000, 14_076_000],
    [14_074_300, -2, 1000, 14_073_000],
    [14_074_050, 1, 250, 14_074_100], // 250 counts as 100
    [14_074_000, 1, 5000, 14_075_000],
    [14_074_005, 1, 10, 14_074_010],
    [7_000_000, -3, 10000, 6_970_000],
  ];
  for (const [f, n, step, want] of rows) assert.equal(tuneTarget(f, n, step), want, `${f} ${n} ${step}`);
  assert.equal(tuneTarget(14_000_000, 1e9, 100), 54_000_000);
  assert.equal(tuneTarget(14_000_000, -1e9, 100), 100_000);
});

test("budget: bursts of 20, 20 a second, the tuner once per 4 s", () => {
  const b = new Budget();
  let ok = 0;
  for (let i = 0; i < 2000; i++) if (b.take(1000 + i * 0.5)) ok++;
  assert.ok(ok >= 20 && ok <= 40, String(ok));
  const a = new Budget();
  assert.equal(a.take(0, true), true);
  assert.equal(a.take(3999, true), false);
  assert.equal(a.take(4000, true), true);
  assert.equal(a.take(4001), true); // other commands are not held by the tuner gap
});

test("phone zoom from its span", () => {
  assert.equal(zoomOf(192000, 48000), 4);
  assert.equal(zoomOf(192000, 1000), 16);
  assert.equal(zoomOf(192000, 500000), 1);
  assert.equal(zoomOf(192000, 0), 1);
  assert.equal(zoomOf(192000, -5), 1);
  assert.equal(zoomOf(192000, Infinity), 1);
  assert.equal(zoomOf(192000, NaN), 1);
});
