// Spectral noise reduction: minimum-statistics noise estimate and a smoothed spectral gain.
import { fft } from "./fft";

export function nrFrameLen(rate: number): number {
  let n = 512;
  while (n * 48000 < 384 * rate) n *= 2; // the same resolution in Hz at higher rates
  return n;
}

export class NoiseReduction {
  readonly n: number;
  readonly hop: number;
  private readonly k: number;
  private readonly win: Float64Array;
  private readonly inBuf: Float64Array; // last N input samples
  private inFill: number;
  private readonly ola: Float64Array; // overlap-add accumulator
  private readonly re: Float64Array;
  private readonly im: Float64Array;
  private readonly p: Float64Array;
  private readonly s: Float64Array;
  private readonly curMin: Float64Array;
  private readonly prevMin: Float64Array;
  private readonly gRaw: Float64Array;
  private readonly G: Float64Array;
  private frames = 0;
  private readonly span: number;
  // Output queue as a fixed ring; it never holds more than block + N + H samples.
  private q: Float64Array;
  private qHead = 0;
  private qLen = 0;
  private started = false;
  strength = 0;

  constructor(rate = 48000) {
    const n = nrFrameLen(rate);
    this.n = n;
    this.hop = n / 2;
    this.k = n / 2 + 1;
    this.win = new Float64Array(n);
    for (let i = 0; i < n; i++) this.win[i] = Math.sqrt(0.5 - 0.5 * Math.cos((2 * Math.PI * i) / n));
    this.inBuf = new Float64Array(n);
    // Half a frame of leading zeros, so the first emitted samples are already overlap-added twice.
    this.inFill = this.hop;
    this.ola = new Float64Array(n);
    this.re = new Float64Array(n);
    this.im = new Float64Array(n);
    this.p = new Float64Array(this.k);
    this.s = new Float64Array(this.k);
    this.curMin = new Float64Array(this.k).fill(Infinity);
    this.prevMin = new Float64Array(this.k).fill(Infinity);
    this.gRaw = new Float64Array(this.k);
    this.G = new Float64Array(this.k).fill(1);
    this.span = Math.max(20, Math.round((1.5 * rate) / this.hop));
    this.q = new Float64Array(4 * n + 8192);
  }

  setStrength(s: number): void {
    this.strength = Math.min(1, Math.max(0, Number.isFinite(s) ? s : 0));
  }

  private push(v: number): void {
    if (this.qLen >= this.q.length) this.grow();
    this.q[(this.qHead + this.qLen) % this.q.length] = v;
    this.qLen++;
  }

  private grow(): void {
    const q = new Float64Array(this.q.length * 2);
    for (let i = 0; i < this.qLen; i++) q[i] = this.q[(this.qHead + i) % this.q.length];
    this.q = q;
    this.qHead = 0;
  }

  private frame(): void {
    const { n, k, re, im, p, s, win, G, gRaw } = this;
    for (let i = 0; i < n; i++) {
      re[i] = this.inBuf[i] * win[i];
      im[i] = 0;
    }
    fft(re, im, false);
    for (let i = 0; i < k; i++) p[i] = re[i] * re[i] + im[i] * im[i];
    if (this.frames === 0) s.set(p);
    else for (let i = 0; i < k; i++) s[i] = 0.8 * s[i] + 0.2 * p[i];
    for (let i = 0; i < k; i++) if (s[i] < this.curMin[i]) this.curMin[i] = s[i];
    this.frames++;
    if (this.frames % this.span === 0) {
      this.prevMin.set(this.curMin);
      this.curMin.set(s);
    }
    const str = this.strength;
    if (str > 0) {
      const alpha = 1 + 3 * str;
      const floor = 10 ** (-(4 + 20 * str) / 20);
      for (let i = 0; i < k; i++) {
        const noise = 2 * Math.min(this.curMin[i], this.prevMin[i]);
        gRaw[i] = Math.max(floor, 1 - (alpha * noise) / (p[i] + 1e-20));
      }
      let prev = gRaw[0];
      for (let i = 0; i < k; i++) {
        const cur = gRaw[i];
        const next = i + 1 < k ? gRaw[i + 1] : cur;
        const g = 0.25 * prev + 0.5 * cur + 0.25 * next;
        prev = cur;
        G[i] = g > G[i] ? 0.5 * G[i] + 0.5 * g : 0.75 * G[i] + 0.25 * g;
      }
      for (let i = 0; i < k; i++) {
        re[i] *= G[i];
        im[i] *= G[i];
      }
      for (let i = 1; i < n / 2; i++) {
        re[n - i] = re[i];
        im[n - i] = -im[i];
      }
    }
    fft(re, im, true);
    const ola = this.ola;
    for (let i = 0; i < n; i++) ola[i] += (re[i] / n) * win[i];
    const h = this.hop;
    for (let i = 0; i < h; i++) this.push(ola[i]);
    ola.copyWithin(0, h);
    ola.fill(0, n - h);
    this.inBuf.copyWithin(0, h);
    this.inFill -= h;
  }

  // Output has the input's length, delayed by about N samples.
  process(inp: Float32Array, out: Float32Array): void {
    for (let i = 0; i < inp.length; i++) {
      this.inBuf[this.inFill++] = inp[i];
      if (this.inFill === this.n) this.frame();
    }
    if (!this.started && this.qLen >= inp.length + this.n) this.started = true;
    if (!this.started || this.qLen < out.length) {
      out.fill(0);
      return;
    }
    for (let i = 0; i < out.length; i++) {
      out[i] = this.q[this.qHead];
      this.qHead = (this.qHead + 1) % this.q.length;
    }
    this.qLen -= out.length;
  }

  bufferBytes(): number {
    return this.q.byteLength + this.inBuf.byteLength + this.ola.byteLength;
  }
}
