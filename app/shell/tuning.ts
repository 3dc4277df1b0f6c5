// Pure rules of the view change: the data sideband by frequency and the per-view tuning memory record.
import { isPlainObject } from "./storage";

// IC-7000 mode codes the application sets.
export const MODE = { LSB: 0, USB: 1, AM: 2, CW: 3, FM: 5, CWR: 7 } as const;
const KNOWN_MODES: ReadonlySet<number> = new Set(Object.values(MODE));

export interface Tuning {
  f: number; // Hz
  m: number; // mode code
  d: boolean; // data mode
}

// The 60 m channels sit in USB although they are below 10 MHz.
const BAND_60M = [5351500, 5366500] as const;
const MAX_BCD_HZ = 9_999_999_999; // ten BCD digits

export function dataSideband(hz: number): "L-D" | "U-D" {
  const in60m = hz >= BAND_60M[0] && hz <= BAND_60M[1];
  return hz < 10_000_000 && !in60m ? "L-D" : "U-D";
}

export function sidebandTuning(hz: number): { m: number; d: true; label: string } {
  return dataSideband(hz) === "L-D"
    ? { m: MODE.LSB, d: true, label: "L-D (LSB digital)" }
    : { m: MODE.USB, d: true, label: "U-D (USB digital)" };
}

// A record from storage reaches the set only when every field is sound.
export function validTuning(v: unknown): v is Tuning {
  if (!isPlainObject(v)) return false;
  const { f, m, d } = v;
  return (
    typeof f === "number" && Number.isFinite(f) && f > 0 && Math.round(f) <= MAX_BCD_HZ &&
    typeof m === "number" && KNOWN_MODES.has(m) &&
    typeof d === "boolean"
  );
}

export const MEMORY_VIEWS: ReadonlySet<string> = new Set(["pn", "am", "ssb", "ft8", "cw", "rtty", "sstv"]);

export function rememberTuning(memory: Record<string, unknown>, view: string, t: Tuning): Record<string, unknown> {
  if (!MEMORY_VIEWS.has(view)) return memory;
  return { ...memory, [view]: { f: Math.round(t.f), m: t.m, d: t.d } };
}

export function recalledTuning(memory: unknown, view: string): Tuning | null {
  if (!isPlainObject(memory) || !MEMORY_VIEWS.has(view)) return null;
  const rec = memory[view];
  return validTuning(rec) ? rec : null;
}
