import assert from "node:assert/strict";
import { test } from "node:test";
import { NoiseBlanker } from "./nb";
import { NoiseReduction, nrFrameLen } from "./nr";

// Deterministic noise so the figures do not wander between runs.
function rng(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 4294967296;
  };
}
const gauss = (r: () => number) => Math.sqrt(-2 * Math.log(r() + 1e-12)) * Math.cos(2 * Math.PI * r());
const db = (x: number) => 10 * Math.log10(x);

function runBlocks(p: { process(a: Float32Array, b: Float32Array): void }, x: Float32Array, block = 128): Float32Array {
  const y = new Float32Array(x.length);
  for (let i = 0; i + block <= x.length; i += block) p.process(x.subarray(i, i + block), y.subarray(i, i + block));
  return y;
}

for (const sr of [44100, 48000, 192000]) {
  test(`blanker at ${sr} Hz: a full-scale click over a quiet tone is silenced ≥ 4.5 ms and counted once`, () => {
    const nb = new NoiseBlanker(sr);
    nb.set(true, 8);
    const x = new Float32Array(sr);
    for (let i = 0; i < x.length; i++) x[i] = 0.001 * Math.sin((2 * Math.PI * 1000 * i) / sr);
    const at = Math.round(0.5 * sr);
    x[at] = 1;
    const y = runBlocks(nb, x);
    assert.equal(nb.events, 1);
    let run = 0;
    let best = 0;
    for (let i = at; i < at + 0.02 * sr; i++) {
      run = Math.abs(y[i]) < 1e-4 ? run + 1 : 0;
      best = Math.max(best, run);
    }
    assert.ok(best / sr >= 0.0045, `silent ${((best / sr) * 1000).toFixed(2)} ms`);
  });

  test(`blanker at ${sr} Hz: impulses in a tone down ≥ 30 dB, one event each, tone kept; without impulses a delayed copy`, () => {
    const r = rng(sr);
    const n = 2 * sr;
    const tone = new Float32Array(n);
    const x = new Float32Array(n);
    const imp = new Uint8Array(n);
    const w = Math.max(1, Math.round(0.0002 * sr));
    for (let i = 0; i < n; i++) {
      tone[i] = 0.1 * Math.sin((2 * Math.PI * 1000 * i) / sr);
      x[i] = tone[i] + 0.00316 * gauss(r);
    }
    let count = 0;
    for (let t = 0.25; t < 2; t += 0.1, count++) {
      const at = Math.round(t * sr);
      for (let k = 0; k < w; k++) {
        x[at + k] = 0.9;
        imp[at + k] = 1;
      }
    }
    const nb = new NoiseBlanker(sr);
    nb.set(true, 8);
    const y = runBlocks(nb, x);
    assert.equal(nb.events, count);
    const D = nb.delay;
    let eIn = 0;
    let eOut = 0;
    for (let i = 0; i + D < n; i++) if (imp[i]) {
      eIn += x[i] ** 2;
      eOut += y[i + D] ** 2;
    }
    assert.ok(db(eIn / eOut) >= 30, `impulse energy down ${db(eIn / eOut).toFixed(1)} dB`);
    // Tone level over the whole second half, blanked holes included.
    let pt = 0;
    let po = 0;
    for (let i = sr; i + D < n; i++) {
      pt += tone[i] ** 2;
      po += y[i + D] ** 2;
    }
    assert.ok(Math.abs(db(po / pt)) < 1, `tone change ${db(po / pt).toFixed(2)} dB`);

    const clean = new NoiseBlanker(sr);
    clean.set(true, 8);
    const xs = new Float32Array(sr / 2);
    for (let i = 0; i < xs.length; i++) xs[i] = tone[i] + 0.00316 * gauss(r);
    const ys = runBlocks(clean, xs);
    assert.equal(clean.events, 0);
    for (let i = 0; i + D < ys.length - 128; i++) assert.equal(ys[i + D], xs[i]);
  });
}

test("reduction frame length: 512 at 44.1 and 48 kHz, 1024 at 96 kHz, 2048 at 192 kHz", () => {
  for (const [rate, n] of [[44100, 512], [48000, 512], [96000, 1024], [192000, 2048]]) assert.equal(nrFrameLen(rate), n);
  assert.equal(new NoiseReduction(192000).n, 2048);
});

test("reduction at strength 0 is a delayed copy", () => {
  const nr = new NoiseReduction(48000);
  nr.setStrength(0);
  const r = rng(3);
  const x = new Float32Array(48000);
  for (let i = 0; i < x.length; i++) x[i] = 0.3 * gauss(r);
  const y = runBlocks(nr, x);
  // The delay is the lag at which the output matches the input.
  let lag = -1;
  for (let L = 0; L < 4096 && lag < 0; L++) if ([5000, 5001, 7003].every((k) => Math.abs(y[k] - x[k - L]) < 1e-5)) lag = L;
  assert.ok(lag >= 512 && lag <= 1024, `lag ${lag}`);
  const d = lag;
  let err = 0;
  for (let i = d; i < y.length; i++) err = Math.max(err, Math.abs(y[i] - x[i - lag]));
  assert.ok(err <= 1e-5, `error ${err}`);
});

for (const [str, want] of [[0.5, 8], [1, 14]] as const) {
  test(`reduction at ${str * 100} %: keyed tone in noise gains ≥ ${want} dB SNR, tone loss ≤ 5 dB`, () => {
    const sr = 48000;
    const n = 10 * sr;
    const r = rng(11);
    const tone = new Float32Array(n);
    const noise = new Float32Array(n);
    const x = new Float32Array(n);
    const amp = 0.1;
    // SNR ≈ 4 dB over the full band against the keyed tone's on-power.
    const sigma = Math.sqrt((amp * amp) / 2 / 10 ** 0.4);
    for (let i = 0; i < n; i++) {
      const on = Math.floor(i / (0.5 * sr)) % 2 === 0;
      tone[i] = on ? amp * Math.sin((2 * Math.PI * 1000 * i) / sr) : 0;
      noise[i] = sigma * gauss(r);
      x[i] = tone[i] + noise[i];
    }
    const run = (s: number, src: Float32Array) => {
      const nr = new NoiseReduction(sr);
      nr.setStrength(s);
      return runBlocks(nr, src);
    };
    // The delay is where the strength-0 pass is an exact copy, read a second in. A lag off by a
    // sample turns the 1-kHz tone by 7.5° and books its quadrature part as noise.
    const y = run(str, x);
    const ref = run(0, x);
    let best = -1;
    for (let d = 0; d <= 4096 && best < 0; d++) {
      let e = 0;
      for (let i = sr; i < sr + 256; i++) e += Math.abs(ref[i] - x[i - d]);
      if (e < 1e-4) best = d;
    }
    assert.ok(best > 0, "no lag makes the strength-0 pass a copy");
    // Tone part of the output: projection on the tone in each 10-ms stretch.
    const from = 4 * sr;
    let sOut = 0;
    let nOut = 0;
    let sIn = 0;
    let nIn = 0;
    const seg = 480;
    for (let i = from; i + seg < n - best; i += seg) {
      let tt = 0;
      let ty = 0;
      for (let k = i; k < i + seg; k++) {
        tt += tone[k] * tone[k];
        ty += tone[k] * y[k + best];
      }
      const a = tt > 0 ? ty / tt : 0;
      for (let k = i; k < i + seg; k++) {
        const ts = a * tone[k];
        sOut += ts * ts;
        nOut += (y[k + best] - ts) ** 2;
        sIn += tone[k] ** 2;
        nIn += noise[k] ** 2;
      }
    }
    const gain = db(sOut / nOut) - db(sIn / nIn);
    const loss = db(sIn / sOut);
    assert.ok(gain >= want, `SNR gain ${gain.toFixed(1)} dB`);
    assert.ok(loss <= 5, `tone loss ${loss.toFixed(1)} dB`);
  });
}

test("reduction buffers keep their size over 10 minutes of audio", () => {
  // 8 kHz keeps the run short; the frame and queue logic do not depend on the rate.
  const nr = new NoiseReduction(8000);
  nr.setStrength(0.5);
  const before = nr.bufferBytes();
  const x = new Float32Array(128);
  const y = new Float32Array(128);
  const r = rng(5);
  for (let b = 0; b < (600 * 8000) / 128; b++) {
    for (let i = 0; i < 128; i++) x[i] = 0.1 * gauss(r);
    nr.process(x, y);
  }
  assert.equal(nr.bufferBytes(), before);
});
