import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { ftxSynth, levelAmp, levelDb } from "./synth";

const CLI = process.env.FTX_CLI ?? join(import.meta.dirname, "../../build/ftx/ftx");

// The codec tool's tones and its own synthesis of them (amplitude 0.5 from 0.5 s, 16-bit WAV).
function cli(ft4: boolean, hz: number, rate: number): { tones: number[]; signal: Float32Array } {
  const dir = mkdtempSync(join(tmpdir(), "ftx-synth-"));
  try {
    const wav = join(dir, "t.wav");
    const args = ["encode", ...(ft4 ? ["--ft4"] : []), "--wav", wav, "--hz", String(hz), "--rate", String(rate), "CQ K1ABC FN42"];
    const r = spawnSync(CLI, args, { encoding: "utf8" });
    assert.equal(r.status, 0, r.stderr);
    const tones = [...(/^Tones: (\d+)$/m.exec(r.stdout)?.[1] ?? "")].map(Number);
    const b = readFileSync(wav);
    const pcm = new Int16Array(b.buffer, b.byteOffset + 44, (b.length - 44) / 2);
    const start = Math.round(0.5 * rate);
    return { tones, signal: Float32Array.from(pcm.subarray(start), (v) => v / 32767 / 0.5) };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

test("ftxSynth: length per mode and sample-for-sample equal to the codec tool's synthesis", () => {
  const cases: Array<[boolean, number, number, number]> = [
    [false, 1500, 48000, 79 * 7680],
    [true, 1000, 48000, 105 * 2304],
    [false, 731, 44100, 79 * 7056],
  ];
  for (const [ft4, hz, rate, n] of cases) {
    const ref = cli(ft4, hz, rate);
    assert.equal(ref.tones.length, ft4 ? 105 : 79);
    const s = ftxSynth(ref.tones, ft4, hz, rate);
    assert.equal(s.length, n);
    let worst = 0;
    for (let i = 0; i < n; i++) worst = Math.max(worst, Math.abs(s[i]! - ref.signal[i]!));
    assert.ok(worst < 1e-3, `${ft4 ? "FT4" : "FT8"} ${rate}: max difference ${worst}`);
    assert.ok(Math.abs(ref.signal[n + 10]!) < 1e-4, "the tool's signal ends where ours does");
  }
});

test("level law: 0.4 dB per step, 40 ≈ −24 dB, 100 is full scale", () => {
  assert.equal(levelAmp(100), 1);
  assert.ok(Math.abs(20 * Math.log10(levelAmp(40)) + 24) < 1e-9);
  assert.deepEqual([1, 40, 99, 100].map(levelDb), [-40, -24, 0, 0]);
});
