// Band plan, modes and the pure tuning rules: grid steps, frequency text, band memory records, wheel and knob.
import { isPlainObject } from "../shell/storage";

export type SegKind = "cw" | "digi" | "ssb" | "bake" | "all" | "cb";

export interface Band {
  name: string; // "160" … "10", "11"
  lo: number; // Hz, both edges inside the band
  hi: number;
  def: number; // default frequency
  mode: number; // default mode code
  segs: ReadonlyArray<readonly [number, number, SegKind]>; // lower edge inclusive, upper exclusive
  cb?: true;
}

const LSB = 0x00;
const USB = 0x01;
const CW = 0x03;

// Simplified IARU Region 1 plan; CB stays last although it lies below 10 m.
export const BANDS: readonly Band[] = [
  { name: "160", lo: 1_810_000, hi: 2_000_000, def: 1_840_000, mode: LSB, segs: [[1_810_000, 1_838_000, "cw"], [1_838_000, 1_843_000, "digi"], [1_843_000, 2_000_000, "ssb"]] },
  { name: "80", lo: 3_500_000, hi: 3_800_000, def: 3_700_000, mode: LSB, segs: [[3_500_000, 3_570_000, "cw"], [3_570_000, 3_600_000, "digi"], [3_600_000, 3_800_000, "ssb"]] },
  { name: "60", lo: 5_351_500, hi: 5_366_500, def: 5_357_000, mode: USB, segs: [[5_351_500, 5_354_000, "cw"], [5_354_000, 5_366_500, "all"]] },
  { name: "40", lo: 7_000_000, hi: 7_200_000, def: 7_100_000, mode: LSB, segs: [[7_000_000, 7_040_000, "cw"], [7_040_000, 7_050_000, "digi"], [7_050_000, 7_200_000, "ssb"]] },
  { name: "30", lo: 10_100_000, hi: 10_150_000, def: 10_116_000, mode: CW, segs: [[10_100_000, 10_130_000, "cw"], [10_130_000, 10_150_000, "digi"]] },
  { name: "20", lo: 14_000_000, hi: 14_350_000, def: 14_200_000, mode: USB, segs: [[14_000_000, 14_070_000, "cw"], [14_070_000, 14_099_000, "digi"], [14_099_000, 14_101_000, "bake"], [14_101_000, 14_350_000, "ssb"]] },
  { name: "17", lo: 18_068_000, hi: 18_168_000, def: 18_130_000, mode: USB, segs: [[18_068_000, 18_095_000, "cw"], [18_095_000, 18_111_000, "digi"], [18_111_000, 18_168_000, "ssb"]] },
  { name: "15", lo: 21_000_000, hi: 21_450_000, def: 21_074_000, mode: USB, segs: [[21_000_000, 21_070_000, "cw"], [21_070_000, 21_151_000, "digi"], [21_151_000, 21_450_000, "ssb"]] },
  { name: "12", lo: 24_890_000, hi: 24_990_000, def: 24_950_000, mode: USB, segs: [[24_890_000, 24_915_000, "cw"], [24_915_000, 24_931_000, "digi"], [24_931_000, 24_990_000, "ssb"]] },
  { name: "10", lo: 28_000_000, hi: 29_700_000, def: 28_500_000, mode: USB, segs: [[28_000_000, 28_070_000, "cw"], [28_070_000, 28_190_000, "digi"], [28_190_000, 28_225_000, "bake"], [28_225_000, 29_200_000, "ssb"], [29_200_000, 29_700_000, "all"]] },
  { name: "11", lo: 26_960_000, hi: 27_410_000, def: 27_265_000, mode: USB, segs: [[26_960_000, 27_410_000, "cb"]], cb: true },
];

export const PLAN_NAMES: Readonly<Record<SegKind, string>> = {
  cw: "CW",
  digi: "Digital",
  ssb: "SSB",
  bake: "Baken",
  all: "Alle Betriebsarten",
  cb: "CB-Funk (11 m)",
};

export const bandLabel = (b: Band): string => (b.cb ? "11 m CB" : b.name + " m");

export function bandOf(hz: number): Band | undefined {
  return BANDS.find((b) => hz >= b.lo && hz <= b.hi);
}

export const bandByName = (name: string): Band | undefined => BANDS.find((b) => b.name === name);

export function segmentOf(hz: number): SegKind | undefined {
  return bandOf(hz)?.segs.find(([lo, hi]) => hz >= lo && hz < hi)?.[2];
}

// Button range text: 1.810–2.000 MHz.
export const bandTitle = (b: Band): string => (b.lo / 1e6).toFixed(3) + "–" + (b.hi / 1e6).toFixed(3) + " MHz";

// Button order.
export const MODES: ReadonlyArray<{ code: number; name: string }> = [
  { code: 0x00, name: "LSB" },
  { code: 0x01, name: "USB" },
  { code: 0x03, name: "CW" },
  { code: 0x07, name: "CW-R" },
  { code: 0x02, name: "AM" },
  { code: 0x05, name: "FM" },
];
export const modeName = (code: number): string | undefined => MODES.find((m) => m.code === code)?.name;
export const isModeCode = (v: unknown): v is number => typeof v === "number" && MODES.some((m) => m.code === v);

// --- steps and grid

export const STEPS = [10, 100, 500, 1000, 10_000, 100_000] as const;
export const DEFAULT_STEP = 100;
export const validStep = (v: number): boolean => (STEPS as readonly number[]).includes(v);

// n steps of g from f: off the grid plainly, on it the first step lands on the neighbouring grid point.
export function gridStep(f: number, n: number, g: number, onGrid: boolean): number {
  if (n === 0 || !(g > 0)) return f;
  if (!onGrid) return f + n * g;
  return (n > 0 ? Math.floor(f / g) + n : Math.ceil(f / g) + n) * g;
}

export const snapTo = (f: number, g: number): number => Math.round(f / g) * g;

// --- text

export const ENTRY_HINT = "Frequenz bitte in MHz eingeben, z. B. 14.074";
export const SPLIT_HINT = "Sendefrequenz bitte in MHz eingeben, z. B. 14.195";

// Plain positive decimals only: below 100 it is MHz, below 100000 kHz, otherwise Hz.
export function parseMHz(text: string): number | null {
  const t = String(text).trim().replace(/,/g, ".").replace(/\s+/g, "");
  if (!/^(\d+(\.\d*)?|\.\d+)$/.test(t)) return null;
  const v = Number(t);
  if (!Number.isFinite(v) || v <= 0) return null;
  const hz = Math.round(v < 100 ? v * 1e6 : v < 100_000 ? v * 1e3 : v);
  return hz > 0 ? hz : null;
}

// 14.074.000; "—" when unknown.
export function fmtHz(hz: number | null | undefined): string {
  if (hz == null || !Number.isFinite(hz)) return "—";
  const v = Math.round(Math.abs(hz));
  const mhz = Math.floor(v / 1e6);
  const khz = Math.floor(v / 1e3) % 1000;
  const h = v % 1000;
  return mhz + "." + String(khz).padStart(3, "0") + "." + String(h).padStart(3, "0");
}

export const RAVIK_MAX_W = 20;
export const watts = (pct: number): number => Math.max(1, Math.round((pct / 100) * RAVIK_MAX_W));

export function fmtLevel(v: number, power = false): string {
  return power ? watts(v) + " W" : String(v);
}

// --- band memory records

export interface BandEntry {
  f: number;
  m: number;
  d: boolean;
}

// A stored entry counts only when its frequency lies in the band and its mode is one we set.
export function bandEntry(stored: unknown, band: Band): BandEntry {
  const fallback = { f: band.def, m: band.mode, d: false };
  if (!isPlainObject(stored)) return fallback;
  const e = stored[band.name];
  if (!isPlainObject(e)) return fallback;
  const { f, m, d } = e;
  if (typeof f !== "number" || !Number.isFinite(f) || f < band.lo || f > band.hi || !isModeCode(m)) return fallback;
  return { f: Math.round(f), m, d: d === true };
}

// The remembered frequency of this view and band, unless it is missing, outside the band, or the band
// is the one tuned now (picking it again goes back to the standard frequency).
export function pickFromMemory(mem: unknown, view: string, band: string, std: number, nowHz: number): { f: number; remembered: boolean } {
  const b = bandByName(band);
  const v = isPlainObject(mem) ? mem[view] : undefined;
  const f = isPlainObject(v) ? v[band] : undefined;
  if (!b || typeof f !== "number" || !Number.isFinite(f) || f < b.lo || f > b.hi) return { f: std, remembered: false };
  if (bandOf(nowHz)?.name === band) return { f: std, remembered: false };
  return { f: Math.round(f), remembered: true };
}

// --- filter presets

export type PbKind = "ssb" | "cw" | "am";
export interface Passband {
  lo: number;
  hi: number;
}

export const PB_WIDTHS = [300, 1500, 2700, 3000] as const;

// The passband a filter button gives; none in AM (the width is chosen in the Broadcast view).
export function pbPreset(w: number, kind: PbKind | null): Passband | null {
  if (kind === "am") return null;
  if (kind === "cw") return { lo: Math.max(100, 600 - w / 2), hi: 600 + w / 2 };
  if (w <= 500) return { lo: 1500 - w / 2, hi: 1500 + w / 2 };
  if (w >= 3000) return { lo: 200, hi: 200 + w };
  return { lo: 300, hi: 300 + w };
}

const kHzComma = (hz: number, digits: number): string => (hz / 1000).toFixed(digits).replace(".", ",");
const kHzShort = (hz: number): string => String(Math.round(hz / 100) / 10).replace(".", ",");

export function pbText(pb: Passband, kind: PbKind | null): string {
  if (!kind) return "";
  // In AM the upper edge is half the bandwidth.
  if (kind === "am") return "Filter " + kHzShort(2 * pb.hi) + " kHz (±" + kHzShort(pb.hi) + " kHz)";
  return "Filter " + pb.lo + "–" + pb.hi + " Hz (" + kHzComma(pb.hi - pb.lo, 2) + " kHz)";
}

export function pbLit(w: number, pb: Passband, kind: PbKind | null): boolean {
  const width = pb.hi - pb.lo;
  if (Math.abs(width - w) <= 20) return true;
  return kind === "cw" && w === 1500 && width >= 1200 && width <= 1500;
}

// --- wheel and knob

const LINE_PX = 33;
const PAGE_PX = 400;
const PX_PER_STEP = 100;
const MAX_WHEEL_STEPS = 10;

// Wheel deltas in pixels summed; each full 100 is a step (up raises the frequency), at most 10 per event.
export class WheelSum {
  private sum = 0;
  add(deltaY: number, deltaMode: number): number {
    if (!Number.isFinite(deltaY)) return 0;
    const px = deltaY * (deltaMode === 1 ? LINE_PX : deltaMode === 2 ? PAGE_PX : 1);
    this.sum -= px;
    const whole = Math.trunc(this.sum / PX_PER_STEP);
    this.sum -= whole * PX_PER_STEP;
    return Math.max(-MAX_WHEEL_STEPS, Math.min(MAX_WHEEL_STEPS, whole));
  }
  get rest(): number {
    return this.sum;
  }
}

const KNOB_DEG_PER_STEP = 8;

// Angle dragged around the knob; a move across the ±180° seam counts as the small move it is.
export class KnobAngle {
  private last: number | null = null;
  private acc = 0;
  start(deg: number): void {
    this.last = deg;
    this.acc = 0;
  }
  move(deg: number): number {
    if (this.last === null || !Number.isFinite(deg)) return 0;
    let d = deg - this.last;
    d -= 360 * Math.round(d / 360);
    this.last = deg;
    this.acc += d;
    const n = Math.trunc(this.acc / KNOB_DEG_PER_STEP);
    this.acc -= n * KNOB_DEG_PER_STEP;
    return n;
  }
  end(): void {
    this.last = null;
  }
}
