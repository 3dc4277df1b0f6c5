// The receive recorder's ring: the last 60 s of raw audio at the monitor's own rate.
export const REC_SECONDS = 60;

export class RecRing {
  rate = 0;
  buf = new Float32Array(0);
  pos = 0;
  filled = 0;

  // Allocated once the rate is known; a new rate starts a new ring so one file never mixes rates.
  setRate(rate: number): void {
    if (rate === this.rate) return;
    this.rate = rate;
    this.buf = new Float32Array(rate * REC_SECONDS);
    this.pos = 0;
    this.filled = 0;
  }

  write(chunk: Float32Array): void {
    const b = this.buf;
    if (!b.length) return;
    let src = chunk;
    if (src.length > b.length) src = src.subarray(src.length - b.length);
    const first = Math.min(src.length, b.length - this.pos);
    b.set(src.subarray(0, first), this.pos);
    b.set(src.subarray(first), 0);
    this.pos = (this.pos + src.length) % b.length;
    this.filled = Math.min(b.length, this.filled + src.length);
  }

  seconds(): number {
    return this.rate ? this.filled / this.rate : 0;
  }

  // Oldest first.
  unroll(): Float32Array {
    const out = new Float32Array(this.filled);
    const start = (this.pos - this.filled + this.buf.length) % (this.buf.length || 1);
    const first = Math.min(this.filled, this.buf.length - start);
    out.set(this.buf.subarray(start, start + first), 0);
    out.set(this.buf.subarray(0, this.filled - first), first);
    return out;
  }
}

// Quiet recordings are lifted: peak above 0 and below 0.5 scales by min(0.5/peak, 20).
export function liftQuiet(x: Float32Array): void {
  let peak = 0;
  for (const v of x) peak = Math.max(peak, Math.abs(v));
  if (peak > 0 && peak < 0.5) {
    const k = Math.min(0.5 / peak, 20);
    for (let i = 0; i < x.length; i++) x[i] *= k;
  }
}

const pad = (v: number, n = 2) => String(v).padStart(n, "0");

export function recFileName(now: Date, dialHz: number): string {
  const d = pad(now.getUTCFullYear(), 4) + pad(now.getUTCMonth() + 1) + pad(now.getUTCDate());
  const t = pad(now.getUTCHours()) + pad(now.getUTCMinutes()) + pad(now.getUTCSeconds());
  return "empfang-" + d + "-" + t + "Z-" + Math.round(dialHz / 1000) + "kHz.wav";
}
