// The receive passband of the PC monitor and the panorama marking, per kind of mode, stored under ravik-pb.
// Small on purpose: the voice monitor takes it over and listens through onPbChange.
import { loadJSON, saveJSON, isPlainObject } from "../shell/storage";
import type { Passband, PbKind } from "./bands";

const KEY = "ravik-pb";

export const PB_DEFAULTS: Readonly<Record<PbKind, Passband>> = {
  ssb: { lo: 300, hi: 2700 },
  cw: { lo: 450, hi: 750 },
  am: { lo: 100, hi: 3000 }, // the upper value is half the AM bandwidth
};

const sound = (v: unknown): v is Passband =>
  isPlainObject(v) && typeof v.lo === "number" && typeof v.hi === "number" && Number.isFinite(v.lo) && Number.isFinite(v.hi) && v.lo >= 0 && v.hi > v.lo;

let record: Record<PbKind, Passband> | null = null;
const listeners: Array<(kind: PbKind, pb: Passband) => void> = [];

function all(): Record<PbKind, Passband> {
  if (!record) {
    const stored = loadJSON(KEY, isPlainObject) ?? {};
    record = { ssb: { ...PB_DEFAULTS.ssb }, cw: { ...PB_DEFAULTS.cw }, am: { ...PB_DEFAULTS.am } };
    for (const k of ["ssb", "cw", "am"] as const) if (sound(stored[k])) record[k] = { lo: stored[k].lo, hi: stored[k].hi };
  }
  return record;
}

// CW in the CW view or in CW/CW-R, SSB in LSB/USB (data too), AM without data, otherwise none.
export function pbKind(view: string, mode: number, digital: boolean): PbKind | null {
  if (view === "cw" || mode === 0x03 || mode === 0x07) return "cw";
  if (mode === 0x00 || mode === 0x01) return "ssb";
  if (mode === 0x02 && !digital) return "am";
  return null;
}

export const getPb = (kind: PbKind): Passband => ({ ...all()[kind] });

export function setPb(kind: PbKind, pb: Passband): void {
  all()[kind] = { lo: pb.lo, hi: pb.hi };
  saveJSON(KEY, all());
  for (const fn of listeners) fn(kind, getPb(kind));
}

export function onPbChange(fn: (kind: PbKind, pb: Passband) => void): void {
  listeners.push(fn);
}

// Test seam.
export function resetPb(): void {
  record = null;
}
