import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { RecRing, recFileName } from "./ring";
import { rsWav } from "./wav";

test("ring: 90 s of odd-sized chunks leave the last 60 s, oldest first; a new rate starts afresh", () => {
  const ring = new RecRing();
  ring.setRate(1000);
  let v = 0;
  const sizes = [1, 7, 333, 4096, 65000, 13];
  for (let k = 0; v < 90000; k++) {
    const c = new Float32Array(Math.min(sizes[k % sizes.length], 90000 - v));
    for (let i = 0; i < c.length; i++) c[i] = v++;
    ring.write(c);
  }
  const out = ring.unroll();
  assert.equal(out.length, 60000);
  assert.equal(out[0], 30000);
  assert.equal(out[59999], 89999);
  for (let i = 1; i < out.length; i++) if (out[i] !== out[i - 1] + 1) assert.fail("order broken at " + i);
  ring.setRate(192000);
  assert.equal(ring.buf.length, 192000 * 60);
  assert.equal(ring.seconds(), 0);
});

test("receive file name", () => {
  assert.equal(recFileName(new Date(Date.UTC(2026, 0, 5, 7, 8, 9)), 14074400), "empfang-20260105-070809Z-14074kHz.wav");
});

test("rsWav: soxi reads rate, channel, bits and length; sox gives our values", () => {
  const dir = mkdtempSync(join(tmpdir(), "rswav-"));
  const cases: Array<[number[], number, number[]]> = [
    [[], 8000, []],
    [[0.5], 48000, [16384]],
    [[1.5, -1.5, NaN, 0.25, -0.25], 44100, [32767, -32767, 0, 8192, -8192]],
    [[0.1, 0.2, 0.3], 192000, [3277, 6553, 9830]],
  ];
  for (const [x, rate, want] of cases) {
    const f = join(dir, `t${rate}.wav`);
    writeFileSync(f, rsWav(x, rate));
    const info = (o: string) => execFileSync("soxi", [o, f]).toString().trim();
    assert.equal(info("-r"), String(rate));
    assert.equal(info("-c"), "1");
    assert.equal(info("-b"), "16");
    assert.equal(info("-s"), String(x.length));
    const raw = execFileSync("sox", [f, "-t", "s16", "-"]);
    const got = Array.from(new Int16Array(raw.buffer, raw.byteOffset, raw.length / 2));
    assert.deepEqual(got, want.map((w) => Math.round(w)));
  }
});
