import assert from "node:assert/strict";
import { test } from "node:test";
import fc from "fast-check";
import { hex } from "./civ";
import { FrameCutter, RX_MAX } from "./cutter";

// Streams that look like a serial line: frames, partial frames, FE runs and noise.
const piece = fc.oneof(
  fc.uint8Array({ maxLength: 40 }).map((b) => [0xfe, 0xfe, ...b, 0xfd]),
  // overlong: whether it fits the buffer must not depend on how the line chunked it
  fc.uint8Array({ minLength: RX_MAX - 8, maxLength: RX_MAX + 8 }).map((b) => [0xfe, 0xfe, ...b.filter((x) => x < 0xfd), 0xfd]),
  fc.constantFrom([0xfe], [0xfe, 0xfe], [0xfd], [0xfe, 0xfe, 0xfe]),
  fc.uint8Array({ maxLength: 300 }).map((b) => [...b]),
);
const stream = fc.array(piece, { maxLength: 30 }).map((p) => p.flat());
const splits = (n: number) => fc.uniqueArray(fc.integer({ min: 0, max: n }), { maxLength: 12 }).map((s) => s.sort((a, b) => a - b));

function cut(bytes: number[], at: number[]): { frames: string[]; most: number } {
  const c = new FrameCutter();
  const frames: string[] = [];
  let most = 0;
  let from = 0;
  for (const to of [...at, bytes.length]) {
    frames.push(...c.push(bytes.slice(from, to)).map(hex));
    most = Math.max(most, c.pending.length);
    from = to;
  }
  return { frames, most };
}

// Kept failures: an overlong frame came out only when it arrived in one piece; a buffer cleared on
// overflow dropped the first FE of the next preamble and lost the reply behind it.
const overlong = [0xfe, 0xfe, ...Array<number>(RX_MAX + 4).fill(1), 0xfd];
const lostFe = [0xfe, 0xfe, ...Array.from({ length: RX_MAX - 2 }, (_, i) => i % 200), 0xfe, 0xfe, 0xe0, 0x88, 0xfb, 0xfd];
const everyByte = (n: number) => Array.from({ length: n - 1 }, (_, i) => i + 1);
const kept: Array<[[number[], number[]]]> = [[[overlong, [100, 200]]], [[lostFe, everyByte(lostFe.length)]]];

test("cutter: any split gives the frames of the whole stream, and the buffer stays bounded", () => {
  fc.assert(
    fc.property(stream.chain((s) => fc.tuple(fc.constant(s), splits(s.length))), ([bytes, at]) => {
      const whole = cut(bytes, []);
      const split = cut(bytes, at);
      assert.deepEqual(split.frames, whole.frames);
      assert.ok(split.most <= RX_MAX && whole.most <= RX_MAX);
      for (const f of whole.frames) assert.ok(f.startsWith("FE FE") && f.endsWith("FD"));
    }),
    { numRuns: 300, examples: kept },
  );
});
