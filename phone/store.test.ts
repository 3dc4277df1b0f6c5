import assert from "node:assert/strict";
import { afterEach, test } from "node:test";
import { save, storedStep, storedVol, storedWfHi } from "./store";

const g = globalThis as unknown as { localStorage?: unknown };
afterEach(() => delete g.localStorage);

function storage(items: Record<string, string>): void {
  g.localStorage = {
    getItem: (k: string) => (k in items ? items[k] : null),
    setItem: (k: string, v: string) => void (items[k] = v),
  };
}

test("stored volume and step: values outside their set give the defaults", () => {
  const cases: Array<[vol: string | undefined, step: string | undefined, wantVol: number, wantStep: number]> = [
    [undefined, undefined, 50, 100],
    ["0", "10", 0, 10],
    ["100", "10000", 100, 10000],
    ["101", "250", 50, 100],
    ["", "", 50, 100],
    ["-1", "1e3", 50, 100],
    ["7.5", " 500", 50, 100],
    ["abc", "5000", 50, 5000],
  ];
  for (const [vol, step, wantVol, wantStep] of cases) {
    const items: Record<string, string> = {};
    if (vol !== undefined) items["ravikr-vol2"] = vol;
    if (step !== undefined) items["ravikr-step"] = step;
    storage(items);
    assert.equal(storedVol(), wantVol, `vol ${vol}`);
    assert.equal(storedStep(), wantStep, `step ${step}`);
  }
});

test("a storage that throws, as in private browsing, gives defaults and swallows writes", () => {
  g.localStorage = {
    getItem: () => {
      throw new Error("SecurityError");
    },
    setItem: () => {
      throw new Error("QuotaExceededError");
    },
  };
  assert.equal(storedVol(), 50);
  assert.equal(storedStep(), 100);
  assert.equal(storedWfHi(), false);
  assert.doesNotThrow(() => save("ravikr-step", "10"));
  delete g.localStorage; // no storage at all
  assert.equal(storedVol(), 50);
});
