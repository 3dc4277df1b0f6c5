// The FT8/FT4 waterfall's picture: spectrum rows kept in a ring so that zoom and pan redraw the
// history, and one frame drawn per animation frame when something changed.

export const WF_LO = 200;
export const WF_HI = 3000;
export const WF_ZOOM_MAX = 8;

// The visible band: span and lowest frequency, the centre kept inside 200–3000 Hz.
export interface WfView {
  zoom: number;
  center: number;
}

export function wfSpan(v: WfView): { lo: number; span: number } {
  const span = (WF_HI - WF_LO) / v.zoom;
  const lo = Math.min(WF_HI - span, Math.max(WF_LO, v.center - span / 2));
  return { lo, span };
}

export function wfHz(v: WfView, xFrac: number): number {
  const { lo, span } = wfSpan(v);
  return lo + xFrac * span;
}

// Zoom by a factor around the pointer: the frequency under it stays under it.
export function wfZoomAt(v: WfView, xFrac: number, factor: number): void {
  const at = wfHz(v, xFrac);
  v.zoom = Math.min(WF_ZOOM_MAX, Math.max(1, v.zoom * factor));
  const span = (WF_HI - WF_LO) / v.zoom;
  v.center = at - xFrac * span + span / 2;
  clampCenter(v);
}

// Dragging by dx of a canvas w wide moves the band with the pointer.
export function wfPan(v: WfView, startCenter: number, dx: number, w: number): void {
  v.center = startCenter - (dx / w) * ((WF_HI - WF_LO) / v.zoom);
  clampCenter(v);
}

function clampCenter(v: WfView): void {
  const half = (WF_HI - WF_LO) / v.zoom / 2;
  v.center = Math.min(WF_HI - half, Math.max(WF_LO + half, v.center));
}

export interface Pixels {
  data: Uint8ClampedArray;
  width: number;
  height: number;
}

// Rows of bin values (0…255) from WF_LO up, newest last; each with its noise floor and, for the
// first row of a cycle, the cycle's start time for the line.
export class WfHistory {
  private rows: Uint8Array;
  private floors: Float32Array;
  private marks: Float64Array;
  private head = 0; // slot of the next row
  count = 0;
  private bins = 0;
  private first = 0; // bin index of the first stored bin
  private binHz = 1;
  // Per-pixel bin range (or interpolation point when a pixel is narrower than a bin).
  private pxA = new Int32Array(0);
  private pxB = new Int32Array(0);
  private pxF = new Float32Array(0);
  private mapKey = "";

  constructor(readonly depth: number) {
    this.rows = new Uint8Array(0);
    this.floors = new Float32Array(depth);
    this.marks = new Float64Array(depth);
  }

  // A new FFT size or rate starts a fresh history.
  private shape(binHz: number, lineLen: number): void {
    const first = Math.floor(WF_LO / binHz);
    const bins = Math.min(lineLen, Math.ceil(WF_HI / binHz) + 2) - first;
    if (binHz === this.binHz && bins === this.bins) return;
    this.binHz = binHz;
    this.first = first;
    this.bins = bins;
    this.rows = new Uint8Array(this.depth * bins);
    this.head = this.count = 0;
    this.mapKey = "";
  }

  push(line: Uint8Array, binHz: number, floor: number, cycleAt: number | null): void {
    this.shape(binHz, line.length);
    this.rows.set(line.subarray(this.first, this.first + this.bins), this.head * this.bins);
    this.floors[this.head] = floor;
    this.marks[this.head] = cycleAt ?? -1;
    this.head = (this.head + 1) % this.depth;
    this.count = Math.min(this.depth, this.count + 1);
  }

  private pixelMap(w: number, v: WfView): void {
    const { lo, span } = wfSpan(v);
    const key = `${w}:${lo}:${span}:${this.binHz}:${this.bins}`;
    if (key === this.mapKey) return;
    this.mapKey = key;
    if (this.pxA.length !== w) {
      this.pxA = new Int32Array(w);
      this.pxB = new Int32Array(w);
      this.pxF = new Float32Array(w);
    }
    const last = this.bins - 1;
    for (let x = 0; x < w; x++) {
      const f0 = (lo + (x / w) * span) / this.binHz - this.first;
      const f1 = (lo + ((x + 1) / w) * span) / this.binHz - this.first;
      if (f1 - f0 < 1) {
        // Narrower than a bin: interpolate at the pixel's middle.
        const c = Math.min(last, Math.max(0, (f0 + f1) / 2));
        this.pxA[x] = Math.min(last - 1, Math.floor(c));
        this.pxB[x] = -1;
        this.pxF[x] = c - this.pxA[x]!;
      } else {
        this.pxA[x] = Math.min(last, Math.max(0, Math.floor(f0)));
        this.pxB[x] = Math.min(last, Math.max(this.pxA[x]!, Math.ceil(f1) - 1));
      }
    }
  }

  // Newest row on top; rows below the history stay dark. With fresh > 0 and the same view as
  // the last render, the picture moves down by that many rows and only those are drawn.
  // Returns how many rows from the top were drawn and the rows that start a cycle (y and time)
  // for the labels.
  render(img: Pixels, v: WfView, pal: Uint8Array, fresh = -1): { drawn: number; labels: Array<{ y: number; at: number }> } {
    const { width: w, height: h, data } = img;
    const labels: Array<{ y: number; at: number }> = [];
    if (this.bins === 0) {
      data.fill(0);
      return { drawn: h, labels };
    }
    const key = this.mapKey;
    this.pixelMap(w, v);
    let todo = h;
    if (fresh >= 0 && key === this.mapKey && fresh < h) {
      data.copyWithin(fresh * w * 4, 0, (h - fresh) * w * 4);
      todo = fresh;
    }
    for (let y = 0; y < h; y++) {
      if (y >= todo) {
        const slot = (this.head - 1 - y + this.depth) % this.depth;
        if (y < this.count && this.marks[slot]! >= 0) labels.push({ y, at: this.marks[slot]! });
        continue;
      }
      const o = y * w * 4;
      if (y >= this.count) {
        for (let x = 0; x < w; x++) {
          data[o + x * 4] = pal[0]!;
          data[o + x * 4 + 1] = pal[1]!;
          data[o + x * 4 + 2] = pal[2]!;
          data[o + x * 4 + 3] = 255;
        }
        continue;
      }
      const slot = (this.head - 1 - y + this.depth) % this.depth;
      const row = slot * this.bins;
      const floor = this.floors[slot]!;
      if (this.marks[slot]! >= 0) labels.push({ y, at: this.marks[slot]! });
      for (let x = 0; x < w; x++) {
        const a = this.pxA[x]!;
        const b = this.pxB[x]!;
        let val: number;
        if (b < 0) {
          const f = this.pxF[x]!;
          val = this.rows[row + a]! * (1 - f) + this.rows[row + a + 1]! * f;
        } else {
          val = 0;
          for (let i = a; i <= b; i++) if (this.rows[row + i]! > val) val = this.rows[row + i]!;
        }
        const ci = Math.max(0, Math.min(255, Math.round((val - floor + 15) * 2.4)));
        data[o + x * 4] = pal[ci * 3]!;
        data[o + x * 4 + 1] = pal[ci * 3 + 1]!;
        data[o + x * 4 + 2] = pal[ci * 3 + 2]!;
        data[o + x * 4 + 3] = 255;
      }
    }
    return { drawn: todo, labels };
  }
}
