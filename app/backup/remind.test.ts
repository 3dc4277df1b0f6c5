import assert from "node:assert/strict";
import { test } from "node:test";
import { reminderDue } from "./remind";

test("reminder due: next passed or far ahead; else 14 days after the last backup or the first start", () => {
  const now = Date.UTC(2026, 5, 1);
  const d = 86_400_000;
  const rows: Array<[next: number | null, last: string | null, first: number | null, due: boolean]> = [
    [null, null, now - 14 * d, true],
    [null, null, now - 13 * d, false],
    [null, null, null, false],
    [null, new Date(now - 15 * d).toISOString(), now - 400 * d, true],
    [null, new Date(now - 3 * d).toISOString(), now - 400 * d, false],
    [now + 2 * d, new Date(now - 40 * d).toISOString(), null, false],
    [now - 1, null, null, true],
    [now + 14 * d, null, null, false],
    [now + 365 * d, null, null, true],
  ];
  for (const [next, last, first, due] of rows) {
    assert.equal(reminderDue(next === null ? null : String(next), last, first === null ? null : String(first), now), due, JSON.stringify([next, last, first]));
  }
});
