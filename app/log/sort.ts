// Sorting the log view by a column.
import type { LogEntry } from "./entry";

export type SortKey = "t" | "call" | "land" | "name" | "qth" | "grid" | "km" | "band" | "freq" | "mode" | "qrz";

// Equal values keep the newer entry first, whatever the direction; no distance counts as −1.
export function sortEntries(
  list: readonly LogEntry[],
  k: SortKey,
  asc: boolean,
  km: (e: LogEntry) => number | null,
  country: (call: string) => string,
): LogEntry[] {
  const keyOf = (e: LogEntry): string | number =>
    k === "band" || k === "freq" ? e.freq : k === "km" ? (km(e) ?? -1) : k === "land" ? country(e.call) : String(e[k] ?? "");
  const keyed = list.map((e) => ({ e, v: keyOf(e) }));
  const dir = asc ? 1 : -1;
  keyed.sort((a, b) => {
    let c: number;
    if (typeof a.v === "number" && typeof b.v === "number") c = a.v - b.v;
    else if (k === "t") c = a.v < b.v ? -1 : a.v > b.v ? 1 : 0; // ISO times order as text
    else c = String(a.v).localeCompare(String(b.v), "de");
    return c !== 0 ? c * dir : a.e.t < b.e.t ? 1 : a.e.t > b.e.t ? -1 : 0;
  });
  return keyed.map((x) => x.e);
}
