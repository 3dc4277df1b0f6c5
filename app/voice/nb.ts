// Impulse noise blanker: delays the audio 1.5 ms so an impulse's start is blanked too.
export class NoiseBlanker {
  readonly delay: number;
  private readonly line: Float32Array;
  private pos = 0;
  private avg = 0.05;
  private hang = 0;
  private g = 1;
  private readonly a: number;
  private readonly hangLen: number;
  private readonly fall: number;
  private readonly rise: number;
  on = false;
  thr = 8;
  events = 0;

  constructor(sr: number) {
    this.delay = Math.max(8, Math.round(0.0015 * sr));
    this.line = new Float32Array(this.delay);
    this.a = 1 / (0.05 * sr);
    this.hangLen = this.delay + Math.round(0.003 * sr);
    this.fall = 1 / Math.max(1, 0.0002 * sr);
    this.rise = 1 / (0.002 * sr);
  }

  set(on: boolean, thr: number): void {
    this.on = on;
    this.thr = thr;
  }

  // In place is allowed (out may be inp).
  process(inp: Float32Array, out: Float32Array): void {
    const line = this.line;
    for (let i = 0; i < inp.length; i++) {
      const x = inp[i];
      const m = Math.abs(x);
      const lim = this.thr * this.avg;
      if (this.on && this.avg > 1e-5 && m > lim) {
        if (this.hang === 0) this.events++;
        this.hang = this.hangLen;
      }
      // Impulses are capped at thr·avg so they hardly move the mean.
      this.avg += this.a * (Math.min(m, lim) - this.avg);
      if (this.hang > 0) {
        this.hang--;
        this.g = Math.max(0, this.g - this.fall);
      } else this.g = Math.min(1, this.g + this.rise);
      const d = line[this.pos];
      line[this.pos] = x;
      this.pos = (this.pos + 1) % line.length;
      out[i] = this.on ? d * this.g : x;
    }
  }
}
