import assert from "node:assert/strict";
import { test } from "node:test";
import { freqDigits, freqText, swipeFreq } from "./freq";

test("frequency display: points before the last five and two digits, at least six digits", () => {
  const cases: Array<[number, string]> = [
    [0, "-.---.--"],
    [14_074_000, "14.074.00"],
    [7_000_000, "7.000.00"],
    [475_000, "0.475.00"],
    [100_000, "0.100.00"],
    [53_999_990, "53.999.99"],
    [14_074_004, "14.074.00"],
    [14_074_006, "14.074.01"],
  ];
  for (const [f, text] of cases) assert.equal(freqText(f), text, String(f));
});

test("each digit knows its place value in Hz", () => {
  const places = freqDigits(14_074_000).filter((d) => d.place).map((d) => [d.ch, d.place]);
  assert.deepEqual(places, [
    ["1", 10_000_000],
    ["4", 1_000_000],
    ["0", 100_000],
    ["7", 10_000],
    ["4", 1_000],
    ["0", 100],
    ["0", 10],
  ]);
  assert.ok(freqDigits(0).every((d) => d.place === 0), "the empty display has no digits to swipe");
});

test("digit swipe: one unit per full 22 px, clamped to 100 kHz … 54 MHz", () => {
  const cases: Array<[f0: number, place: number, dy: number, want: number]> = [
    [14_074_000, 1000, 50, 14_076_000],
    [14_074_000, 1000, 21, 14_074_000],
    [14_074_000, 1000, 22, 14_075_000],
    [14_074_000, 1000, -50, 14_072_000],
    [14_074_000, 10, -44, 14_073_980],
    [53_500_000, 1_000_000, 66, 54_000_000],
    [300_000, 100_000, -88, 100_000],
  ];
  for (const [f0, place, dy, want] of cases) assert.equal(swipeFreq(f0, place, dy), want, `${f0} ${place} ${dy}`);
});
