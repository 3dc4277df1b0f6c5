// Band occupancy per cycle (10-Hz bins, 0–3000 Hz) and the free-slot search that reads it.
import { parity } from "./timing";

export const OCC_BINS = 300;
const OCC_KEEP = 12;
const HIT_ROWS = 20;
const HIT_SHARE = 0.3;
export const HIT_STEPS = 22; // colour steps above the floor (≈ 7 dB)

export class Occupancy {
  readonly cycles = new Map<number, Float32Array>();
  private rows = new Map<number, { n: number; hits: Uint16Array }>();

  private at(k: number): Float32Array {
    let a = this.cycles.get(k);
    if (!a) {
      a = new Float32Array(OCC_BINS);
      this.cycles.set(k, a);
      const newest = Math.max(...this.cycles.keys());
      for (const old of [...this.cycles.keys()]) if (old < newest - OCC_KEEP) this.cycles.delete(old);
      for (const old of [...this.rows.keys()]) if (old < newest - OCC_KEEP) this.rows.delete(old);
    }
    return a;
  }

  // A decoded signal of width w Hz covers hz − 10 … hz + w + 10.
  markSignal(k: number, hz: number, w: number): void {
    const a = this.at(k);
    const lo = Math.max(0, Math.floor((hz - 10) / 10));
    const hi = Math.min(OCC_BINS - 1, Math.floor((hz + w + 10) / 10));
    for (let b = lo; b <= hi; b++) a[b] = 1;
  }

  // One waterfall row's hit bins; after 20 rows a bin hit in more than 30 % counts.
  markRow(k: number, hit: (bin: number) => boolean): void {
    let r = this.rows.get(k);
    if (!r) {
      r = { n: 0, hits: new Uint16Array(OCC_BINS) };
      this.rows.set(k, r);
    }
    r.n++;
    for (let b = 0; b < OCC_BINS; b++) if (hit(b)) r.hits[b]!++;
    if (r.n < HIT_ROWS) return;
    const a = this.at(k);
    for (let b = 0; b < OCC_BINS; b++) {
      const share = r.hits[b]! / r.n;
      if (share > HIT_SHARE) a[b] = Math.max(a[b]!, Math.min(1, 1.5 * share));
    }
  }

  clear(): void {
    this.cycles.clear();
    this.rows.clear();
  }
}

export type PickResult =
  | { kind: "few" }
  | { kind: "stay"; hz: number }
  | { kind: "none"; hz: number }
  | { kind: "move"; from: number; to: number; busy: boolean };

const LO = 300;
const HI = 2650;

// Cost per bin from the 8 cycles before the target; width w is the mode's signal width.
export function ftxPickFree(occ: ReadonlyMap<number, Float32Array>, target: number, hz: number, period: number, lastTx: number | null, w: number): PickResult {
  const cost = new Float32Array(OCC_BINS);
  let own = false;
  for (let age = 1; age <= 8; age++) {
    const k = target - age;
    if (k === lastTx) continue;
    const a = occ.get(k);
    if (!a) continue;
    const half = parity(k) === period ? 1 : 0.5;
    if (half === 1) own = true;
    const weight = half * (age <= 2 ? 1 : age <= 4 ? 0.7 : 0.4);
    for (let b = 0; b < OCC_BINS; b++) cost[b] = Math.max(cost[b]!, a[b]! * weight);
  }
  if (!own) return { kind: "few" };
  const win = (f: number): number => {
    let m = 0;
    const lo = Math.max(0, Math.floor((f - 20) / 10));
    const hi = Math.min(OCC_BINS - 1, Math.floor((f + w + 20) / 10));
    for (let b = lo; b <= hi; b++) m = Math.max(m, cost[b]!);
    return m;
  };
  const cur = win(hz);
  if (cur < 0.35) return { kind: "stay", hz };
  let best = LO;
  let bestCost = win(LO);
  for (let f = LO + 10; f <= HI; f += 10) {
    const c = win(f);
    if (c < bestCost - 0.05 || (Math.abs(c - bestCost) <= 0.05 && Math.abs(f - hz) < Math.abs(best - hz))) {
      best = f;
      bestCost = c;
    }
  }
  if (!(bestCost <= cur - 0.1)) return { kind: "none", hz };
  let lo = best;
  let hi = best;
  while (lo - 10 >= LO && win(lo - 10) <= bestCost + 0.05) lo -= 10;
  while (hi + 10 <= HI && win(hi + 10) <= bestCost + 0.05) hi += 10;
  let to: number;
  if (hi - lo > 40) to = Math.min(hi - 20, Math.max(lo + 20, Math.round(hz / 10) * 10));
  else to = Math.round((lo + hi) / 20) * 10;
  return { kind: "move", from: hz, to, busy: cur >= 0.9 };
}

export function pickText(r: PickResult): { log: string; toast?: string } {
  switch (r.kind) {
    case "few":
      return { log: "Gap suchen: noch zu wenig Daten – den Dekoder ein, zwei Minuten laufen lassen." };
    case "stay":
      return { log: "Gap suchen: " + r.hz + " Hz ist frei – TX bleibt dort." };
    case "none":
      return { log: "Gap suchen: keine deutlich freiere Stelle gefunden – TX bleibt." };
    case "move":
      return {
        log: "Gap suchen: TX " + r.from + " → " + r.to + " Hz (" + (r.busy ? "belegt" : "teilweise belegt") + ").",
        toast: "Gap suchen: TX " + r.from + " → " + r.to + " Hz.",
      };
  }
}
