// The QSO dialog's rules: checks, contest numbers, the entry it produces and the duplicate line.
// The log's record rules come from their own module: the door pulls in the log's page styles.
import { bandName, baseCall, padNr, type LogEntry } from "../log/entry";

export const CALL_RE = /^(?=.*\d)(?=.*[A-Z])[A-Z0-9/]{3,12}$/;
export const CALL_MSG = "Bitte ein gültiges Rufzeichen eintragen.";
export const FREQ_MSG = "Bitte die Frequenz in MHz eintragen, z. B. 14.250.";
export const SRX_MSG = "Bitte die erhaltene Contest-Nummer eintragen (oder Contest-Nummern abschalten).";

export const defaultReport = (mode: string): string =>
  ["SSB", "AM", "FM", "USB", "LSB"].includes(mode) ? "59" : mode === "SSTV" ? "595" : "599";

// A stored number that is not a whole number ≥ 1 reads as 1.
export function readNr(raw: string | null): number {
  const n = raw !== null && /^\s*\d+\s*$/.test(raw) ? Number(raw) : NaN;
  return Number.isSafeInteger(n) && n >= 1 ? n : 1;
}

// 0.1…1000 MHz, a decimal comma allowed; NaN otherwise.
export function parseMhz(text: string): number {
  const t = text.trim().replace(",", ".");
  if (!/^\d+(\.\d*)?$|^\.\d+$/.test(t)) return NaN;
  const v = Number(t);
  return v >= 0.1 && v <= 1000 ? v : NaN;
}

export interface QsoFields {
  call: string;
  sent: string;
  rcvd: string;
  name: string;
  grid: string;
  date: string; // YYYY-MM-DD
  time: string; // HH:MM:SS
  mhz: string;
  mode: string;
  contest: boolean;
  stx: string;
  srx: string;
}

export interface Own {
  call: string;
  grid: string;
  qrzKey: boolean;
}

const GRID_RE = /^[A-R]{2}[0-9]{2}([A-X]{2})?$/i;

export function entryTime(date: string, time: string, now: Date): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date.trim());
  const t = /^(\d{1,2}):(\d{2})(?::(\d{2}))?$/.exec(time.trim());
  if (!m) return now.toISOString();
  const ms = Date.UTC(+m[1], +m[2] - 1, +m[3], t ? +t[1] : 0, t ? +t[2] : 0, t?.[3] ? +t[3] : 0);
  return Number.isFinite(ms) ? new Date(ms).toISOString() : now.toISOString();
}

export type Built = { error: string } | { entry: LogEntry; nextNr?: number };

// The contest number sent is the field's digits (at most five) if positive, else the running number.
export function buildEntry(f: QsoFields, nr: number, own: Own, now: Date): Built {
  const call = f.call.trim().toUpperCase();
  if (!CALL_RE.test(call)) return { error: CALL_MSG };
  const mhz = parseMhz(f.mhz);
  if (!Number.isFinite(mhz)) return { error: FREQ_MSG };
  const e: LogEntry = {
    t: entryTime(f.date, f.time, now),
    call,
    grid: GRID_RE.test(f.grid.trim()) ? f.grid.trim() : "",
    freq: Math.round(mhz * 1e6),
    mode: f.mode,
    sent: f.sent.trim() || "599",
    rcvd: f.rcvd.trim() || "599",
    my: own.call,
    myGrid: own.grid,
  };
  let nextNr: number | undefined;
  if (f.contest) {
    const digits = f.stx.replace(/\D/g, "").slice(0, 5);
    const sent = Number(digits) > 0 ? Number(digits) : nr;
    const srx = f.srx.trim().toUpperCase();
    if (!srx) return { error: SRX_MSG };
    e.stx = padNr(String(sent));
    e.srx = padNr(srx);
    nextNr = sent + 1;
  }
  if (f.name.trim()) e.name = f.name.trim();
  if (own.qrzKey) e.qrz = "offen";
  return nextNr === undefined ? { entry: e } : { entry: e, nextNr };
}

export const lookable = (call: string): boolean => call.length >= 3 && /\d/.test(call) && /[A-Z]/i.test(call);

const two = (v: number) => String(v).padStart(2, "0");
function when(t: string): string {
  const d = new Date(t);
  if (!Number.isFinite(d.getTime())) return "";
  return `${two(d.getUTCDate())}.${two(d.getUTCMonth() + 1)}.${d.getUTCFullYear()} ${two(d.getUTCHours())}:${two(d.getUTCMinutes())}`;
}
const line = (e: LogEntry) => `${when(e.t)} ${bandName(e.freq) ? bandName(e.freq) + " m" : "?"} ${e.mode} ${e.sent}/${e.rcvd}`;

// Compared by base calls, newest first; `dup` when one shares the band and mode.
export function dupCheck(call: string, log: readonly LogEntry[], hz: number, mode: string): { text: string; dup: boolean } {
  const c = call.trim().toUpperCase();
  const base = baseCall(c);
  const hits = log.filter((e) => baseCall(e.call) === base).sort((a, b) => (a.t < b.t ? 1 : a.t > b.t ? -1 : 0));
  if (!hits.length) return { text: c + ": neu – noch nicht im Log.", dup: false };
  const band = bandName(hz);
  const k = band ? hits.filter((e) => bandName(e.freq) === band && e.mode === mode).length : 0;
  let text = c + " schon " + hits.length + "× im Log";
  if (k) text += " – davon " + k + "× auf " + band + " m " + mode + " (Doppel!)";
  text += ". Zuletzt: " + line(hits[0]);
  const more = hits.slice(1, 5).map(line);
  if (more.length) text += "; " + more.join("; ");
  if (hits.length > 5) text += " … und " + (hits.length - 5) + " weitere";
  return { text, dup: k > 0 };
}
