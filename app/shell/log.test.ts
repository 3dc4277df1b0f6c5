import assert from "node:assert/strict";
import { test } from "node:test";
import { LogBuffer } from "./log";

test("the 601st line trims the log to the newest 500", () => {
  const b = new LogBuffer();
  for (let i = 1; i <= 600; i++) b.add(`z${i}`);
  assert.equal(b.lines.length, 600);
  b.add("z601");
  assert.equal(b.lines.length, 500);
  assert.equal(b.lines[0], "z102");
  assert.equal(b.lines.at(-1), "z601");
});
