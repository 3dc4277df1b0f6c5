import assert from "node:assert/strict";
import { test } from "node:test";
import { CEIL_KNEE, CEIL_MAX, ceilingCurve, chainParams, eqMove, parseEq } from "./chain";

test("stored equalizer: unknown profile ignored, own clamped to ±12, bad values 0, wrong count zeros", () => {
  const cases: Array<[unknown, string, number[]]> = [
    [{ prof: "dx", own: [1, 2, 3, 4, 5] }, "dx", [1, 2, 3, 4, 5]],
    [{ prof: "laut", own: [20, -20, "3", null, NaN] }, "flach", [12, -12, 0, 0, 0]],
    [{ prof: "own", own: [1, 2, 3] }, "own", [0, 0, 0, 0, 0]],
    [{ prof: "toString", own: "x" }, "flach", [0, 0, 0, 0, 0]],
    [[1, 2], "flach", [0, 0, 0, 0, 0]],
    [null, "flach", [0, 0, 0, 0, 0]],
  ];
  for (const [v, prof, own] of cases) assert.deepEqual(parseEq(v), { prof, own }, JSON.stringify(v));
});

test("moving a band under a fixed profile copies it into Eigenes first", () => {
  assert.deepEqual(eqMove({ prof: "dx", own: [0, 0, 0, 0, 0] }, 2, 5), { prof: "own", own: [-6, -2, 5, 6, 8] });
  assert.deepEqual(eqMove({ prof: "own", own: [1, 1, 1, 1, 1] }, 0, 30), { prof: "own", own: [12, 1, 1, 1, 1] });
});

test("settings: compressor threshold, ratio and make-up from the percentage; filter edges", () => {
  assert.deepEqual(chainParams({ gainDb: 0, compPct: 0, filter: false, eq: [] }), { gain: 1, threshold: -6, ratio: 1, makeup: 1, hp: 40, lp: 12000, eq: [] });
  const p = chainParams({ gainDb: -20, compPct: 100, filter: true, eq: [] });
  assert.equal(p.threshold, -36);
  assert.equal(p.ratio, 8);
  assert.ok(Math.abs(p.makeup - 10 ** 0.6) < 1e-12 && Math.abs(p.gain - 0.1) < 1e-12);
  assert.equal(p.hp, 300);
  assert.equal(p.lp, 2700);
});

test("ceiling curve: identity to −3 dBFS, monotone, odd, never above −1 dBFS", () => {
  const c = ceilingCurve(4097);
  for (let i = 0; i < c.length; i++) {
    const x = (2 * i) / (c.length - 1) - 1;
    if (Math.abs(x) <= CEIL_KNEE) assert.ok(Math.abs(c[i] - x) < 1e-6);
    assert.ok(Math.abs(c[i]) < CEIL_MAX);
    if (i) assert.ok(c[i] >= c[i - 1]);
    assert.ok(c[i] === -c[c.length - 1 - i]);
  }
});
