// Cuts CI-V frames out of the received byte stream; noise can never grow the buffer without bound.
import { END, PRE } from "./civ";

export const RX_MAX = 256;

export class FrameCutter {
  private buf: number[] = [];

  get pending(): readonly number[] {
    return this.buf;
  }

  clear(): void {
    this.buf = [];
  }

  // Appends a chunk and returns every complete frame in order.
  push(chunk: ArrayLike<number>): Uint8Array[] {
    for (let i = 0; i < chunk.length; i++) this.buf.push(chunk[i]!);
    const out: Uint8Array[] = [];
    for (;;) {
      const start = this.preamble(0);
      if (start < 0) {
        // A lone FE at the end may be the first half of the next preamble.
        this.buf = this.buf.at(-1) === PRE ? [PRE] : [];
        break;
      }
      const end = this.buf.indexOf(END, start + 2);
      if (end < 0) {
        this.buf.splice(0, start);
        break;
      }
      // The frame starts at the last preamble before its end mark: a frame that lost its FD does not
      // swallow the next one, and a preamble of more than two FE shrinks to two.
      let from = start;
      for (let p = this.preamble(start + 1); p >= 0 && p + 1 < end; p = this.preamble(p + 1)) from = p;
      // Longer than the buffer holds: chunked finer, it would have been dropped unfinished.
      if (end + 1 - from <= RX_MAX) out.push(Uint8Array.from(this.buf.slice(from, end + 1)));
      this.buf.splice(0, end + 1);
    }
    if (this.buf.length > RX_MAX) {
      const last = this.lastPreamble();
      this.buf = last >= 0 ? this.buf.slice(last) : [];
      if (this.buf.length > RX_MAX) this.buf = this.buf.at(-1) === PRE ? [PRE] : [];
    }
    return out;
  }

  private preamble(from: number): number {
    for (let i = from; i + 1 < this.buf.length; i++) if (this.buf[i] === PRE && this.buf[i + 1] === PRE) return i;
    return -1;
  }

  private lastPreamble(): number {
    for (let i = this.buf.length - 2; i >= 0; i--) if (this.buf[i] === PRE && this.buf[i + 1] === PRE) return i;
    return -1;
  }
}
