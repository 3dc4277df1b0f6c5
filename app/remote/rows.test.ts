import assert from "node:assert/strict";
import { test } from "node:test";
import { audioFft, dbByte, pnFft, pnRow, wfRow, type PnSource, type PnState } from "./rows";

function toneSpectrum(rate: number, fft: number, hz: number, peakDb: number, floorDb: number): Float32Array {
  const s = new Float32Array(fft / 2).fill(floorDb);
  const k = (hz * fft) / rate;
  s[Math.floor(k)] = peakDb;
  s[Math.ceil(k)] = peakDb - 3;
  return s;
}

const peakCol = (row: Uint8Array) => row.indexOf(Math.max(...row));

test("audio rows: 1 kHz in column 42 (Low) and 128 (High), bytes from −110 to −40 dB", () => {
  const rate = 48000;
  const fft = audioFft(rate);
  assert.equal(fft, 16384);
  const spec = toneSpectrum(rate, fft, 1000, -40, -110);
  const lo = wfRow(spec, rate, fft, false);
  const hi = wfRow(spec, rate, fft, true);
  assert.equal(lo.length, 128);
  assert.equal(hi.length, 384);
  assert.equal(peakCol(lo), 42);
  assert.equal(peakCol(hi), 128);
  assert.equal(lo[42], 255);
  assert.equal(lo[10], 0);
  assert.deepEqual([-120, -110, -75, -40, -20].map(dbByte), [0, 0, 128, 255, 255]);
  assert.equal(audioFft(44100), 16384);
  assert.equal(audioFft(96000), 32768);
  assert.equal(audioFft(192000), 32768);
});

function source(over: Partial<PnSource> = {}, peakHz = 7_100_000, noise = -100): PnSource & { asked: number[] } {
  const asked: number[] = [];
  const s: PnSource & { asked: number[] } = {
    fs: 192000,
    centre: 7_100_000,
    tuned: 7_100_000,
    zoom: 1,
    blackDb: 0,
    rangeDb: 60,
    asked,
    spectrum: (n) => {
      asked.push(n);
      // white noise: per-bin power falls with finer bins
      const base = noise - 10 * Math.log10(n / 2048);
      const out = new Float32Array(n).fill(base);
      const k = Math.round((peakHz - s.centre) / (s.fs / n) + n / 2);
      if (k >= 0 && k < n) out[k] = -30;
      return out;
    },
    ...over,
  };
  return s;
}

test("panorama rows: zoom and FFT size, the floor jump, the clamped centre", () => {
  assert.deepEqual([1, 2, 4, 8, 16].map((z) => pnFft(192, z)), [2048, 2048, 2048, 4096, 8192]);
  assert.deepEqual([1, 4, 16].map((z) => pnFft(512, z)), [2048, 4096, 16384]);

  const st: PnState = { n: 0, floor: null };
  const s1 = source();
  const r1 = pnRow(s1, st, false);
  assert.equal(r1.d.length, 192);
  assert.equal(r1.s, 192000);
  assert.equal(r1.c, 7_100_000);
  assert.equal(peakCol(r1.d), 96);
  assert.ok(Math.abs(st.floor! - -100) < 0.01);
  // noise sits 6 dB above the black level: byte round(6 × 255/60)
  assert.equal(r1.d[10], Math.round((6 * 255) / 60));

  // zoom 8 at High: N 8192, the floor moves by 10·log10(2048/8192) at once, noise stays in place
  const s2 = source({ zoom: 8 });
  const r2 = pnRow(s2, st, true);
  assert.deepEqual(s2.asked, [8192]);
  assert.equal(r2.s, 24000);
  assert.ok(Math.abs(st.floor! - (-100 - 10 * Math.log10(4))) < 0.01, String(st.floor));
  assert.equal(r2.d[10], Math.round((6 * 255) / 60));

  // the tuned frequency near the edge: the view centre stays inside the I/Q span
  const s3 = source({ zoom: 4, tuned: 7_195_000 }, 7_180_120);
  const r3 = pnRow(s3, { n: 0, floor: null }, false);
  assert.equal(r3.c, 7_100_000 + 96000 - 24000);
  assert.equal(r3.v, 7_195_000);
  assert.equal(peakCol(r3.d), Math.floor(((7_180_120 - (r3.c - 24000)) / 48000) * 192));
});
