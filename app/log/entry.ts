// The log entry record and the small rules every part of the log shares (base call, band, checks).
import { bandOf } from "../cat/bands";

export interface LogEntry {
  t: string; // UTC, ISO 8601 with milliseconds
  call: string;
  grid: string;
  freq: number; // Hz, 0 when unknown
  mode: string;
  sent: string;
  rcvd: string;
  my: string;
  myGrid: string;
  qrz?: string; // missing, "offen", "ok", "fehler"
  stx?: string;
  srx?: string;
  name?: string;
  qth?: string;
  imp?: number;
  gridQrz?: boolean;
  gridTried?: boolean;
}

// What a loaded element must at least have; everything else is read defensively.
export function isEntry(v: unknown): v is LogEntry {
  if (typeof v !== "object" || v === null || Array.isArray(v)) return false;
  const o = v as Record<string, unknown>;
  return typeof o.t === "string" && typeof o.call === "string";
}

// DL/G4ABC/P → G4ABC: the longest part, the first of equal length.
export function baseCall(call: string): string {
  let best = "";
  for (const p of call.trim().toUpperCase().split("/")) if (p.length > best.length) best = p;
  return best;
}

// "20", "11", … or "" outside every band.
export const bandName = (hz: number): string => (Number.isFinite(hz) && hz > 0 ? (bandOf(hz)?.name ?? "") : "");

export const bandText = (name: string): string => (name ? (name === "11" ? "11 m CB" : name + " m") : "");

// Purely numeric contest numbers carry at least three digits.
export const padNr = (v: string): string => (/^\d+$/.test(v) ? v.padStart(3, "0") : v);

const str = (v: unknown): string => (typeof v === "string" ? v : "");
const num = (v: unknown): number => {
  const n = typeof v === "string" && v.trim() ? Number(v) : v;
  return typeof n === "number" && Number.isFinite(n) ? n : 0;
};

// An entry as every display can rely on it: the text fields are text, the frequency a number.
export function normalise(e: LogEntry): LogEntry {
  const o = e as unknown as Record<string, unknown>;
  for (const k of ["grid", "mode", "sent", "rcvd", "my", "myGrid"] as const) if (typeof o[k] !== "string") o[k] = str(o[k]);
  if (typeof o.freq !== "number" || !Number.isFinite(o.freq)) o.freq = num(o.freq);
  return e;
}
