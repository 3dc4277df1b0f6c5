// The microphone chain as chromium renders it offline, against sox's filters and the ceiling's promise.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import type { Page } from "playwright-core";
import type { ChainSettings } from "../app/voice/chain";
import { NoiseBlanker } from "../app/voice/nb";
import { NoiseReduction } from "../app/voice/nr";
import { browserSuite } from "./harness";
import type { ChainRun, ChainTestApi } from "./pages/voice-chain";

const SR = 48000;
const FIX = JSON.parse(readFileSync(new URL("../app/voice/fixtures/chain-response.json", import.meta.url), "utf8")) as {
  freqs: number[];
  profiles: Record<string, number[]>;
  db: Record<string, Record<string, number>>;
};

const { test } = browserSuite();

const b64 = (a: Float32Array) => Buffer.from(a.buffer, a.byteOffset, a.byteLength).toString("base64");
const unb64 = (s: string) => {
  const b = Buffer.from(s, "base64");
  return new Float32Array(b.buffer, b.byteOffset, b.length / 4);
};

async function render(page: Page, x: Float32Array, settings: ChainSettings, more: Partial<ChainRun> = {}): Promise<Float32Array> {
  const out = await page.evaluate(
    (run) => (globalThis as unknown as { chainTest: ChainTestApi }).chainTest.render(run),
    { settings, input: b64(x), ...more } as ChainRun,
  );
  return unb64(out);
}

const tone = (f: number, dbfs: number, sec: number) => {
  const a = 10 ** (dbfs / 20);
  const x = new Float32Array(Math.round(sec * SR));
  for (let i = 0; i < x.length; i++) x[i] = a * Math.sin((2 * Math.PI * f * i) / SR);
  return x;
};
const rmsDb = (x: Float32Array, from: number, to: number) => {
  let p = 0;
  for (let i = from; i < to; i++) p += x[i] * x[i];
  return 10 * Math.log10(p / (to - from));
};
const peak = (x: Float32Array) => x.reduce((m, v) => Math.max(m, Math.abs(v)), 0);
const flat = (s: Partial<ChainSettings>): ChainSettings => ({ gainDb: 0, compPct: 0, filter: true, eq: [0, 0, 0, 0, 0], ...s });

test("response: filter on/off × profiles within 0.5 dB of sox", async ({ page, modulePage }) => {
  await modulePage("e2e/pages/voice-chain.ts", "voice-chain");
  const worst: string[] = [];
  for (const [key, want] of Object.entries(FIX.db)) {
    const [onOff, prof] = key.split("-");
    for (const f of FIX.freqs) {
      const y = await render(page, tone(f, -30, 1), flat({ filter: onOff === "on", eq: FIX.profiles[prof] }));
      const got = rmsDb(y, SR / 2, SR) - (-30 - 3.0103);
      if (Math.abs(got - want[f]) > 0.5) worst.push(`${key} ${f} Hz: ${got.toFixed(2)} dB, sox ${want[f]} dB`);
    }
  }
  assert.deepEqual(worst, []);
});

test("compressor: from 6 dB over the threshold, +10 dB in gives +10/ratio out; at 0 % linear", async ({ page, modulePage }) => {
  await modulePage("e2e/pages/voice-chain.ts", "voice-chain");
  for (const pct of [40, 100]) {
    const c = pct / 100;
    const thr = -6 - 30 * c;
    const ratio = 1 + 7 * c;
    const lvl = async (db: number) => {
      const y = await render(page, tone(1000, db, 1), flat({ compPct: pct, filter: false }), { tap: "makeup" });
      return rmsDb(y, SR / 2, SR);
    };
    const step = (await lvl(thr + 16)) - (await lvl(thr + 6));
    assert.ok(Math.abs(step - 10 / ratio) <= 0.5, `${pct} %: +10 dB in gave ${step.toFixed(2)} dB, want ${(10 / ratio).toFixed(2)}`);
  }
  for (const db of [-40, -20, -6]) {
    const y = await render(page, tone(1000, db, 1), flat({ compPct: 0, filter: false }));
    const got = rmsDb(y, SR / 2, SR) - (db - 3.0103);
    assert.ok(Math.abs(got) <= 0.2, `0 % at ${db} dBFS: ${got.toFixed(2)} dB`);
  }
});

test("ceiling: nothing above −1 dBFS at any drive; −20 dBFS passes unchanged", async ({ page, modulePage }) => {
  await modulePage("e2e/pages/voice-chain.ts", "voice-chain");
  const steps = new Float32Array(SR * 3.5);
  for (let k = 0; k <= 6; k++) steps.set(tone(1000, -60 + 10 * k, 0.5), k * SR * 0.5);
  const clicks = new Float32Array(SR);
  for (let i = 0; i < clicks.length; i += 480) clicks[i] = i % 960 ? 1 : -1;
  let s = 12345;
  const noise = new Float32Array(SR).map(() => ((s = (s * 1103515245 + 12345) >>> 0) / 2 ** 31) - 1);
  for (const compPct of [0, 100]) {
    for (const [name, x] of [["steps", steps], ["clicks", clicks], ["noise", noise]] as const) {
      const y = await render(page, x, flat({ gainDb: 20, compPct, eq: [12, 12, 12, 12, 12] }));
      assert.ok(peak(y) <= 0.891, `${name} at ${compPct} %: peak ${peak(y).toFixed(4)}`);
    }
  }
  const x = tone(1000, -20, 1);
  const withCeil = rmsDb(await render(page, x, flat({ filter: false })), SR / 2, SR);
  const without = rmsDb(await render(page, x, flat({ filter: false }), { tap: "trim" }), SR / 2, SR);
  assert.ok(Math.abs(withCeil - without) < 0.05, `${(withCeil - without).toFixed(3)} dB`);
});

test("gate: exactly 0 before keying, 1 within 10 ms, 0 again 40 ms after release", async ({ page, modulePage }) => {
  await modulePage("e2e/pages/voice-chain.ts", "voice-chain");
  const openAt = 0.128;
  const closeAt = 0.256;
  const y = await render(page, new Float32Array(SR / 2).fill(0.5), flat({}), { tap: "input", gate: { openAt, closeAt } });
  const at = (t: number) => y[Math.round(t * SR)] / 0.5;
  for (let i = 0; i < openAt * SR; i++) if (y[i] !== 0) assert.fail(`gate open at sample ${i}`);
  assert.ok(at(openAt + 0.005) > 0.3 && at(openAt + 0.005) < 0.7);
  assert.ok(Math.abs(at(openAt + 0.0101) - 1) < 1e-6);
  assert.ok(at(closeAt + 0.02) > 0.3 && at(closeAt + 0.02) < 0.7);
  assert.equal(at(closeAt + 0.0401), 0);
});

test("monitor worklets: blanker and reduction give the classes' output sample for sample at 48 and 192 kHz", async ({ page, modulePage }) => {
  await modulePage("e2e/pages/voice-chain.ts", "voice-chain");
  for (const rate of [48000, 192000]) {
    let s = 777;
    const x = new Float32Array(rate);
    for (let i = 0; i < x.length; i++) {
      s = (s * 1103515245 + 12345) >>> 0;
      x[i] = 0.1 * Math.sin((2 * Math.PI * 1000 * i) / rate) + 0.05 * (s / 2 ** 31 - 1);
    }
    for (let t = 0.2; t < 1; t += 0.25) x[Math.round(t * rate)] = 0.95;
    const out = await page.evaluate(
      (run) => (globalThis as unknown as { chainTest: ChainTestApi }).chainTest.monitor(run),
      { input: b64(x), rate, nb: true, thr: 8, strength: 1 },
    );
    const y = unb64(out);
    const nb = new NoiseBlanker(rate);
    nb.set(true, 8);
    const nr = new NoiseReduction(rate);
    nr.setStrength(1);
    const want = new Float32Array(x.length);
    for (let i = 0; i + 128 <= x.length; i += 128) {
      const blk = new Float32Array(128);
      nb.process(x.subarray(i, i + 128), blk);
      nr.process(blk, want.subarray(i, i + 128));
    }
    let energy = 0;
    let worst = 0;
    for (let i = 0; i < x.length; i++) {
      energy += want[i] ** 2;
      worst = Math.max(worst, Math.abs(y[i] - want[i]));
    }
    assert.ok(energy > 1, `${rate} Hz: the classes passed nothing`);
    assert.ok(worst <= 1e-6, `${rate} Hz: worklet differs by ${worst}`);
  }
});
