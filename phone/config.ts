// The application's configuration (`cfg`): lists taken only when they are lists, with safe fallbacks.
import { CFG, type BcBand, type PlanBand } from "./state";

const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const obj = (v: unknown): Record<string, unknown> => (typeof v === "object" && v !== null ? (v as Record<string, unknown>) : {});
const text = (v: unknown): string => (typeof v === "string" ? v : v === null || v === undefined ? "" : String(v));

export function applyCfg(m: Record<string, unknown>): void {
  if (Array.isArray(m.bands) && m.bands.length) CFG.bands = m.bands.map(text);
  if (Array.isArray(m.modes) && m.modes.length) CFG.modes = m.modes.map(text);
  if (Array.isArray(m.views)) {
    CFG.views = m.views
      .map(obj)
      .filter((v) => typeof v.v === "string" && v.v !== "")
      .map((v) => ({ v: v.v as string, n: typeof v.n === "string" && v.n ? v.n : (v.v as string) }));
  }
  if (Array.isArray(m.bcBands)) {
    CFG.bcBands = m.bcBands.map(obj).map(
      (b): BcBand => ({ n: text(b.n), l: typeof b.l === "string" && b.l ? b.l : text(b.n), lo: num(b.lo), hi: num(b.hi) }),
    );
  }
  if (Array.isArray(m.plan)) CFG.plan = m.plan as PlanBand[];
}
