// Shared helpers of the small audio waterfalls: FFT length, colour schemes, one spectrum line.
import { load, save } from "../shell";

type Stop = [number, number, number, number];
export const WF_PALETTES: Readonly<Record<string, readonly Stop[]>> = {
  nacht: [[0, 7, 20, 48], [0.1, 10, 34, 78], [0.22, 15, 56, 118], [0.38, 22, 95, 160], [0.55, 35, 165, 185], [0.7, 80, 220, 205], [0.85, 185, 245, 200], [0.94, 250, 225, 110], [1, 255, 250, 225]],
  flex: [[0, 0, 0, 0], [0.2, 0, 0, 110], [0.4, 0, 90, 255], [0.55, 0, 220, 220], [0.7, 40, 230, 40], [0.85, 255, 230, 0], [1, 255, 40, 0]],
  klassisch: [[0, 0, 0, 0], [0.25, 8, 24, 90], [0.5, 20, 110, 200], [0.7, 40, 210, 200], [0.87, 250, 220, 60], [1, 255, 255, 255]],
  ruhig: [[0, 0, 0, 0], [0.35, 10, 18, 40], [0.55, 30, 70, 130], [0.75, 120, 170, 220], [0.9, 255, 200, 90], [1, 255, 250, 230]],
  gruen: [[0, 0, 0, 0], [0.35, 0, 30, 10], [0.6, 20, 120, 50], [0.85, 120, 230, 120], [1, 240, 255, 240]],
};

// 256 RGB entries interpolated between the stops.
export function wfPalette(name: string): Uint8Array {
  const stops = WF_PALETTES[name] ?? WF_PALETTES.nacht!;
  const out = new Uint8Array(256 * 3);
  for (let i = 0; i < 256; i++) {
    const x = i / 255;
    let j = 0;
    while (j < stops.length - 2 && x > stops[j + 1]![0]) j++;
    const a = stops[j]!;
    const b = stops[j + 1]!;
    const f = b[0] > a[0] ? Math.min(1, Math.max(0, (x - a[0]) / (b[0] - a[0]))) : 0;
    for (let c = 1; c <= 3; c++) out[i * 3 + c - 1] = Math.round(a[c]! + (b[c]! - a[c]!) * f);
  }
  return out;
}

// Once per browser a stored "flex" or no choice becomes "nacht".
export function wfScheme(): string {
  if (load("ravik-wf-pal2") !== "1") {
    const cur = load("ravik-wf-pal");
    if (cur === null || cur === "flex") save("ravik-wf-pal", "nacht");
    save("ravik-wf-pal2", "1");
  }
  const v = load("ravik-wf-pal") ?? "nacht";
  return v in WF_PALETTES ? v : "nacht";
}

// 8192 doubled until a bin is at most 3.1 Hz wide, at most 32768.
export function wfFftLen(rate: number): number {
  let n = 8192;
  while (rate / n > 3.1 && n < 32768) n *= 2;
  return n;
}

// In-place radix-2 complex FFT.
function fft(re: Float32Array, im: Float32Array): void {
  const n = re.length;
  for (let i = 1, j = 0; i < n; i++) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j]!, re[i]!];
      [im[i], im[j]] = [im[j]!, im[i]!];
    }
  }
  for (let len = 2; len <= n; len <<= 1) {
    const ang = (-2 * Math.PI) / len;
    const wr = Math.cos(ang);
    const wi = Math.sin(ang);
    for (let i = 0; i < n; i += len) {
      let cr = 1;
      let ci = 0;
      for (let k = 0; k < len / 2; k++) {
        const a = i + k;
        const b = a + len / 2;
        const tr = re[b]! * cr - im[b]! * ci;
        const ti = re[b]! * ci + im[b]! * cr;
        re[b] = re[a]! - tr;
        im[b] = im[a]! - ti;
        re[a]! += tr;
        im[a]! += ti;
        const nr = cr * wr - ci * wi;
        ci = cr * wi + ci * wr;
        cr = nr;
      }
    }
  }
}

// Power spectrum in 0…255 (−120…−40 dB) of a real block of length n, by a half-size complex FFT.
export class SpectrumLine {
  private re: Float32Array;
  private im: Float32Array;
  private win: Float32Array;
  readonly out: Uint8Array;
  constructor(readonly n: number) {
    this.re = new Float32Array(n / 2);
    this.im = new Float32Array(n / 2);
    this.win = Float32Array.from({ length: n }, (_, i) => 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / n));
    this.out = new Uint8Array(n / 2);
  }
  run(x: (i: number) => number): Uint8Array {
    const h = this.n / 2;
    for (let i = 0; i < h; i++) {
      this.re[i] = x(2 * i) * this.win[2 * i]!;
      this.im[i] = x(2 * i + 1) * this.win[2 * i + 1]!;
    }
    fft(this.re, this.im);
    const norm = 2 / (this.n * 0.5);
    for (let k = 0; k < h; k++) {
      const j = (h - k) % h;
      const er = (this.re[k]! + this.re[j]!) / 2;
      const ei = (this.im[k]! - this.im[j]!) / 2;
      const or = (this.im[k]! + this.im[j]!) / 2;
      const oi = -(this.re[k]! - this.re[j]!) / 2;
      const a = (-2 * Math.PI * k) / this.n;
      const c = Math.cos(a);
      const s = Math.sin(a);
      const xr = (er + or * c - oi * s) * norm;
      const xi = (ei + or * s + oi * c) * norm;
      const db = 10 * Math.log10(xr * xr + xi * xi + 1e-20);
      this.out[k] = Math.max(0, Math.min(255, Math.round(((db + 120) / 80) * 255)));
    }
    return this.out;
  }
}
