import assert from "node:assert/strict";
import { test } from "node:test";
import { dataSideband, recalledTuning, rememberTuning, validTuning } from "./tuning";

test("data sideband: LSB below 10 MHz except the 60 m band", () => {
  const cases: Array<[number, string]> = [
    [7074000, "L-D"],
    [5357000, "U-D"],
    [5351500, "U-D"],
    [5366500, "U-D"],
    [5366501, "L-D"],
    [9999999, "L-D"],
    [10000000, "U-D"],
    [14074000, "U-D"],
  ];
  for (const [hz, want] of cases) assert.equal(dataSideband(hz), want, String(hz));
});

test("a remembered tuning reaches the set only when every field is sound", () => {
  const cases: Array<[unknown, boolean]> = [
    [{ f: 14074000, m: 1, d: true }, true],
    [{ f: 7100000, m: 0, d: false }, true],
    [{ f: 9999999999, m: 2, d: false }, true],
    [{ f: 10000000000, m: 1, d: true }, false], // eleven digits
    [{ f: 0, m: 1, d: true }, false],
    [{ f: -7074000, m: 1, d: true }, false],
    [{ f: Infinity, m: 1, d: true }, false],
    [{ f: "14074000", m: 1, d: true }, false],
    [{ f: 14074000, m: 4, d: true }, false], // no mode the application sets
    [{ f: 14074000, m: 1, d: 1 }, false],
    [{ f: 14074000, m: 1 }, false],
    [[14074000, 1, true], false],
    [null, false],
  ];
  for (const [rec, want] of cases) assert.equal(validTuning(rec), want, JSON.stringify(rec));
});

test("the memory keeps views with a tuning of their own and never the console", () => {
  let mem = rememberTuning({}, "ft8", { f: 14074000.4, m: 1, d: true });
  mem = rememberTuning(mem, "console", { f: 7000000, m: 0, d: false });
  assert.deepEqual(mem, { ft8: { f: 14074000, m: 1, d: true } });
  assert.deepEqual(recalledTuning(mem, "ft8"), { f: 14074000, m: 1, d: true });
  assert.equal(recalledTuning({ ft8: { f: "x" } }, "ft8"), null);
  assert.equal(recalledTuning("corrupt", "ft8"), null);
});
