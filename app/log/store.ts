// The log in browser storage: loaded once, written after every change, never silently lost.
import { load, save } from "../shell/storage";
import { adifParse, applyMerge, mergeAdif, mergeJson, type AdifRecord, type Station } from "./adif";
import { isEntry, normalise, type LogEntry } from "./entry";
import { distBearing, gridToLatLon } from "./locator";

export const LOG_KEY = "ravik-log";
export const BROKEN_KEY = "ravik-log-defekt";
export const BROKEN_MSG = "Das gespeicherte Log war beschädigt und wurde nicht geladen; eine Kopie bleibt erhalten.";
export const FULL_MSG = "Log konnte nicht gespeichert werden (Browser-Speicher voll?) – bitte ADIF speichern oder eine Sicherung anlegen.";

// The log itself; `tx` is the FT8/FT4 transmit record, so the log lives here.
export const book = { log: [] as LogEntry[] };

// What the store needs from the page; tests hand in their own.
export interface StoreEnv {
  say: (text: string) => void; // message log and pop-up
  station: () => Station;
  redraw: () => void;
  chime: () => void;
}
const env: StoreEnv = { say: () => {}, station: () => ({ call: "", grid: "" }), redraw: () => {}, chime: () => {} };
export function setStoreEnv(e: Partial<StoreEnv>): void {
  Object.assign(env, e);
}

let brokenText: string | null = null; // a damaged stored log not yet copied aside
let failing = false;

export function loadLog(): void {
  const text = load(LOG_KEY);
  book.log = [];
  if (text === null) return;
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    v = null;
  }
  const list = Array.isArray(v) ? v.filter(isEntry).map(normalise) : [];
  book.log = list;
  if (Array.isArray(v) && list.length === v.length) return;
  brokenText = text;
  copyBroken();
  env.say(BROKEN_MSG);
}

// The damaged text must be safe before anything overwrites it.
function copyBroken(): boolean {
  if (brokenText === null) return true;
  if (!save(BROKEN_KEY, brokenText)) return false;
  brokenText = null;
  return true;
}

// quiet: the caller reports the failure itself.
function storeText(text: string, quiet = false): boolean {
  const ok = copyBroken() && save(LOG_KEY, text);
  if (ok) failing = false;
  else if (!quiet && !failing) {
    failing = true;
    env.say(FULL_MSG);
  }
  return ok;
}

export function txSaveLog(): boolean {
  return storeText(JSON.stringify(book.log));
}

// Append, store, redraw, chime. A failed store keeps the entry in memory and says so once.
export function logAdd(e: LogEntry): boolean {
  book.log.push(e);
  const ok = txSaveLog();
  env.redraw();
  env.chime();
  return ok;
}

// Removes this entry object wherever it now stands.
export function logDelete(e: LogEntry): boolean {
  const i = book.log.indexOf(e);
  if (i < 0) return false;
  book.log.splice(i, 1);
  txSaveLog();
  env.redraw();
  return true;
}

export function logClear(): void {
  book.log = [];
  txSaveLog();
  env.redraw();
}

export interface MergeResult {
  added: number;
  dup: number;
  bad: number;
  stored: boolean; // false: nothing was taken over, the log is as before
}

// Also used by the QRZ download, which fails its piece when stored is false.
export function logMergeAdif(records: readonly AdifRecord[], fromQrz: boolean, cut = 0): MergeResult {
  const m = mergeAdif(book.log, records, fromQrz, env.station(), cut);
  const counts = { added: m.added, dup: m.dup, bad: m.bad };
  if (m.added === 0 && m.changed.size === 0) return { ...counts, stored: true };
  if (!storeText(mergeJson(m), true)) return { ...counts, stored: false };
  book.log = applyMerge(m);
  env.redraw();
  return { ...counts, stored: true };
}

export function importText(text: string): MergeResult & { records: number } {
  const p = adifParse(text);
  return { ...logMergeAdif(p.records, false, p.cut), records: p.records.length + p.cut };
}

export function logKm(e: LogEntry): number | null {
  const a = gridToLatLon(e.myGrid || env.station().grid);
  const b = gridToLatLon(e.grid);
  return a && b ? distBearing(a, b).km : null;
}
