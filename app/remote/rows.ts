// Waterfall rows for the phone: audio rows from the analyser, panorama rows from the I/Q spectrum.

export const WF_COLS = { lo: 128, hi: 384 } as const;
export const PN_COLS = { lo: 192, hi: 512 } as const;
const AUDIO_TOP_HZ = 3000;

export const dbByte = (db: number): number => Math.min(255, Math.max(0, Math.round(((db + 110) / 70) * 255)));

// Audio waterfall row over 0–3,000 Hz: each column the loudest of its bins.
export function wfRow(spec: ArrayLike<number>, rate: number, fft: number, hi: boolean): Uint8Array {
  const cols = hi ? WF_COLS.hi : WF_COLS.lo;
  const bw = rate / fft;
  const out = new Uint8Array(cols);
  for (let j = 0; j < cols; j++) {
    const a = Math.floor((j * AUDIO_TOP_HZ) / cols / bw);
    const b = Math.max(a + 1, Math.floor(((j + 1) * AUDIO_TOP_HZ) / cols / bw));
    let m = -200;
    for (let k = a; k < b && k < spec.length; k++) m = Math.max(m, spec[k]!);
    out[j] = dbByte(m);
  }
  return out;
}

// The analyser size: 8192 doubled while a bin is wider than 3.1 Hz, at most 32768.
export function audioFft(rate: number): number {
  let n = 8192;
  while (rate / n > 3.1 && n < 32768) n *= 2;
  return n;
}

// Panorama FFT size: at least two bins per column at the zoom, 2048 … 16384.
export function pnFft(cols: number, zoom: number): number {
  let n = 2048;
  while (n < cols * zoom * 2 && n < 16384) n *= 2;
  return n;
}

export interface PnSource {
  fs: number;
  centre: number; // the I/Q centre frequency
  tuned: number;
  zoom: number; // the phone's zoom, else the panorama's own, else 1
  blackDb: number; // the panorama's black-level offset
  rangeDb: number; // its display range
  spectrum: (n: number) => ArrayLike<number>; // the newest n samples' power spectrum in dB, bin n/2 at the centre
}

export interface PnState {
  n: number; // FFT size of the last row, 0 before the first
  floor: number | null;
}

export interface PnRow {
  c: number;
  s: number;
  v: number;
  d: Uint8Array;
}

export function pnRow(src: PnSource, st: PnState, hi: boolean): PnRow {
  const W = hi ? PN_COLS.hi : PN_COLS.lo;
  const { fs, zoom } = src;
  const span = fs / zoom;
  const n = pnFft(W, zoom);
  const spec = src.spectrum(n);
  // Finer bins hold less noise power: the running floor follows the size at once.
  if (st.n && st.n !== n && st.floor !== null) st.floor += 10 * Math.log10(st.n / n);
  st.n = n;
  let c = src.centre;
  if (zoom > 1.001) {
    const lo = src.centre - fs / 2 + span / 2;
    const hiC = src.centre + fs / 2 - span / 2;
    c = Math.min(hiC, Math.max(lo, Math.round(src.tuned)));
  }
  const bw = fs / n;
  const vals = new Float64Array(W);
  for (let x = 0; x < W; x++) {
    const f0 = c - span / 2 + (x * span) / W;
    const f1 = f0 + span / W;
    const b0 = Math.floor((f0 - src.centre) / bw + n / 2);
    const b1 = Math.max(b0, Math.ceil((f1 - src.centre) / bw + n / 2) - 1);
    let m = -200;
    for (let k = Math.max(0, b0); k <= b1 && k < spec.length; k++) m = Math.max(m, spec[k]!);
    vals[x] = m;
  }
  const live = Array.from(vals).filter((v) => v > -190).sort((a, b) => a - b);
  if (live.length) {
    const p20 = live[Math.floor(live.length * 0.2)]!;
    st.floor = st.floor === null ? p20 : st.floor + 0.1 * (p20 - st.floor);
  }
  const lo = (st.floor ?? -110) - 6 + src.blackDb;
  const k = 255 / (src.rangeDb > 0 ? src.rangeDb : 70);
  const d = new Uint8Array(W);
  for (let x = 0; x < W; x++) d[x] = Math.min(255, Math.max(0, Math.round((vals[x]! - lo) * k)));
  return { c, s: span, v: Math.round(src.tuned), d };
}

export function b64(bytes: Uint8Array): string {
  let s = "";
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}
