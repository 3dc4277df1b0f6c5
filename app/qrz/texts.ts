// The pure rules of QRZ lookup and logbook transfer: cache, retry and due checks, id lists, messages.
import type { QrzAnswer } from "../log";

export const QRZ_CACHE_H = 24;
export const CACHE_MS = QRZ_CACHE_H * 3600_000;
export const CACHE_MAX = 400;
export const QRZ_DL_MAX = 10000;
export const PIECE = 250;
export const SYNC_EVERY_MS = 300_000;

// The call as the service knows it: upper case, without the angle brackets of a log line.
export function lookupCall(call: string): string {
  return call.trim().toUpperCase().replace(/^</, "").replace(/>$/, "");
}

export interface Cached extends QrzAnswer {
  t: number; // ms of the answer
}

// Answers by call, 24 h each, at most 400 calls (the earliest stored goes first).
export class QrzCache {
  private readonly map = new Map<string, Cached>();
  get(call: string, now: number): Cached | undefined {
    const c = this.map.get(call);
    return c && now - c.t < CACHE_MS && now >= c.t ? c : undefined;
  }
  put(call: string, c: Cached): void {
    this.map.delete(call);
    this.map.set(call, c);
    while (this.map.size > CACHE_MAX) this.map.delete(this.map.keys().next().value!);
  }
  clear(): void {
    this.map.clear();
  }
  get size(): number {
    return this.map.size;
  }
}

// The reason of a logbook reply: REASON, else the error, else RESULT, else "unbekannt".
export function reasonOf(r: Readonly<Record<string, unknown>>): string {
  for (const v of [r.reason, r.error, r.result]) if (typeof v === "string" && v.trim() !== "") return v.trim();
  return "unbekannt";
}

// A service-side failure worth another try: time-out, no connection, 5xx.
export const retryable = (error: string): boolean => /timeout|urlerror|http error 5/i.test(error);

// The service's way of saying the logbook is empty.
export const saysEmpty = (reason: string, count: string): boolean => /no log entries|not found|no records/i.test(reason) || count.trim() === "0";

// LOGIDS → the numbers wanted: positive, unique, ascending; without the fetched ones when
// synchronising; the newest QRZ_DL_MAX when more.
export function wantedIds(logids: string, fetched: ReadonlySet<number> | null): { all: number; ids: number[]; capped: boolean } {
  const set = new Set<number>();
  for (const p of logids.split(",")) {
    const t = p.trim();
    if (!/^\d+$/.test(t)) continue;
    const n = Number(t);
    if (n > 0 && Number.isSafeInteger(n)) set.add(n);
  }
  const all = set.size;
  let ids = [...set].sort((a, b) => a - b);
  if (fetched) ids = ids.filter((n) => !fetched.has(n));
  const capped = ids.length > QRZ_DL_MAX;
  if (capped) ids = ids.slice(ids.length - QRZ_DL_MAX);
  return { all, ids, capped };
}

export function pieces<T>(list: readonly T[], size = PIECE): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < list.length; i += size) out.push(list.slice(i, i + size));
  return out;
}

// The stored fetched-numbers list; anything unreadable counts as empty.
export function readIds(text: string | null): Set<number> {
  try {
    const v: unknown = JSON.parse(text ?? "[]");
    return new Set(Array.isArray(v) ? v.filter((n): n is number => typeof n === "number" && Number.isSafeInteger(n) && n > 0) : []);
  } catch {
    return new Set();
  }
}

// A stored time in the future (clock set back) counts as due: waiting for it could take years.
export function syncDue(storedAt: string | null, now: number): boolean {
  const at = storedAt === null ? 0 : Number(storedAt);
  if (!Number.isFinite(at) || at > now) return true;
  return now - at >= SYNC_EVERY_MS;
}

const qsos = (n: number) => n + " QSO" + (n === 1 ? "" : "s");
const de = (n: number) => n.toLocaleString("de-DE");

export interface DlResult {
  total: number;
  added: number;
  dup: number;
  bad: number;
  error: string;
  capped: boolean;
}

export function downloadMessage(r: DlResult): string {
  if (r.error) {
    return "QRZ-Logbuch laden abgebrochen: " + r.error +
      (r.total > 0 ? " (bis dahin " + r.total + " geladen, " + r.added + " neu übernommen)" : "");
  }
  return "QRZ-Logbuch " + (r.capped ? "geladen (die neuesten " + de(QRZ_DL_MAX) + ")" : "komplett geladen") + ": " +
    qsos(r.total) + " – " + r.added + " neu übernommen" + (r.dup ? ", " + r.dup + " schon vorhanden" : "") +
    (r.bad ? ", " + r.bad + " unlesbar" : "") + ".";
}

export function syncMessage(up: { done: number; n: number }, dl: { added: number; error: string }): string {
  if (dl.error) return "QRZ-Abgleich: " + dl.error;
  const parts: string[] = [];
  if (up.n > 0) parts.push(up.done + " von " + up.n + " hochgeladen");
  if (dl.added > 0) parts.push(dl.added + " neu von QRZ");
  return "QRZ-Abgleich: " + (parts.length ? parts.join(", ") : "alles aktuell") + ".";
}

// The access test's success line.
export function loginText(viaHelper: boolean, subExp: string): string {
  const sub = subExp === "non-subscriber" ? "Kein XML-Abo: nur ein Teil der Daten." : subExp ? "XML-Abo bis " + subExp + "." : "";
  return ("Angemeldet" + (viaHelper ? " (über den Helfer)" : "") + ". " + sub).trim();
}
