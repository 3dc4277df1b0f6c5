import assert from "node:assert/strict";
import { test } from "node:test";
import { hex } from "./civ";
import { FrameCutter, RX_MAX } from "./cutter";

const h = (s: string) => s.split(" ").filter(Boolean).map((x) => parseInt(x, 16));

// Echo, a reply, a triple preamble, a frame that lost its FD, garbage, and a last reply.
const STREAM = h(
  "00 FE FE 88 E0 03 FD FE FE E0 88 03 00 40 07 14 00 FD 12 FE FE FE E0 88 FB FD " +
    "FE FE E0 88 15 02 00 FE FE E0 88 1C 00 01 FD 34 56 FE FE E0 88 FA FD",
);
const WANT = [
  "FE FE 88 E0 03 FD",
  "FE FE E0 88 03 00 40 07 14 00 FD",
  "FE FE E0 88 FB FD",
  "FE FE E0 88 1C 00 01 FD",
  "FE FE E0 88 FA FD",
];

test("cutter: the same frames at every split of the stream", () => {
  for (let cut = 0; cut <= STREAM.length; cut++) {
    const c = new FrameCutter();
    const got = [...c.push(STREAM.slice(0, cut)), ...c.push(STREAM.slice(cut))].map(hex);
    assert.deepEqual(got, WANT, `split at ${cut}`);
    assert.equal(c.pending.length, 0);
  }
  const c = new FrameCutter();
  const byByte = STREAM.flatMap((b) => c.push([b])).map(hex);
  assert.deepEqual(byByte, WANT);
});

test("cutter: a trailing FE is kept for the next chunk; an unfinished frame waits", () => {
  const c = new FrameCutter();
  assert.deepEqual(c.push(h("12 34 FE")), []);
  assert.deepEqual(c.push(h("FE E0 88 FB FD")).map(hex), ["FE FE E0 88 FB FD"]);
  assert.deepEqual(c.push(h("12 FE FE E0")), []);
  assert.deepEqual([...c.pending], h("FE FE E0"));
  assert.deepEqual(c.push(h("88 FB FD")).map(hex), ["FE FE E0 88 FB FD"]);
  assert.deepEqual(c.push(h("12 34 56")), []);
  assert.deepEqual([...c.pending], []);
});

test("cutter: noise at a wrong baud rate keeps the buffer bounded and yields nothing", () => {
  const c = new FrameCutter();
  let seed = 7;
  const rnd = () => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) >> 8) & 0xff;
  // Noise without FD, with preambles sprinkled in.
  for (let i = 0; i < 200; i++) {
    const chunk = Array.from({ length: 37 }, () => {
      const b = rnd();
      return b === 0xfd ? 0x00 : b;
    });
    if (i % 5 === 0) chunk.push(0xfe, 0xfe);
    assert.deepEqual(c.push(chunk), []);
    assert.ok(c.pending.length <= RX_MAX, `buffer ${c.pending.length}`);
  }
  // A clean frame after the noise still comes through.
  assert.deepEqual(c.push(h("FD FE FE E0 88 FB FD")).map(hex).at(-1), "FE FE E0 88 FB FD");
});
