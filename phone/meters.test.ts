import assert from "node:assert/strict";
import { test } from "node:test";
import { sLit } from "./meters";

test("S bar: 18 segments up to S9 at 49.8, then 6 arrows up to 100", () => {
  const cases: Array<[number, number, number]> = [
    [0, 0, 0],
    [49.8, 18, 0],
    [60, 18, 1],
    [100, 18, 6],
    [24.9, 9, 0],
    [1.3, 0, 0],
    [1.4, 1, 0],
    [150, 18, 6],
    [-5, 0, 0],
    [NaN, 0, 0],
  ];
  for (const [pct, segs, arrows] of cases) assert.deepEqual(sLit(pct), { segs, arrows }, String(pct));
});
