import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { Ic7000 } from "../ic7000";
import { FIXTURE, type Exchange } from "./record";

const bytes = (h: string) => h.split(" ").map((x) => parseInt(x, 16));
const hex = (b: number[]) => b.map((x) => x.toString(16).toUpperCase().padStart(2, "0")).join(" ");

test("the test set answers hamlib's IC-7000 session byte for byte as recorded", () => {
  const { exchanges } = JSON.parse(readFileSync(FIXTURE, "utf8")) as { exchanges: Exchange[] };
  const writes = exchanges.map((e) => e.write);
  // The session really set frequency, mode and PTT (1C 00 01, then 1C 00 00).
  assert.ok(writes.includes("FE FE 88 E0 05 00 40 07 07 00 FD"));
  assert.ok(writes.some((w) => w.startsWith("FE FE 88 E0 06 00")));
  assert.ok(writes.indexOf("FE FE 88 E0 1C 00 01 FD") < writes.indexOf("FE FE 88 E0 1C 00 00 FD"));
  const sim = new Ic7000();
  for (const e of exchanges) assert.deepEqual(sim.reply(bytes(e.write)).map(hex), e.replies, e.write);
  assert.deepEqual(sim.keys, [{ on: true, what: "ptt" }, { on: false, what: "ptt" }]);
});
