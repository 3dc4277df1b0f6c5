// ADIF: writing entries, reading other programs' files, and merging records into the log without duplicates.
import { bandByName, bandOf } from "../cat/bands";
import { baseCall, padNr, type LogEntry } from "./entry";

const utf8 = new TextEncoder();
const byteLen = (s: string): number => utf8.encode(s).length;

// Other programs and services count UTF-8 bytes, so that is what we write.
export function field(name: string, value: string | undefined | null): string {
  if (value === undefined || value === null || value === "") return "";
  return "<" + name + ":" + byteLen(value) + ">" + value + " ";
}

const OWN_MODES = new Set(["CW", "RTTY", "SSB", "AM", "FM", "SSTV", "FT8"]);

function modeFields(mode: string): string {
  const m = (mode ?? "").toUpperCase();
  if (m === "FT4") return field("MODE", "MFSK") + field("SUBMODE", "FT4");
  // Our own FT8 contacts were stored as "MFSK" by older versions; imported modes keep their name.
  if (m === "" || m === "MFSK") return field("MODE", "FT8");
  return field("MODE", OWN_MODES.has(m) ? m : mode);
}

function contestFields(e: LogEntry): string {
  const one = (v: string | undefined, tag: string) =>
    !v ? "" : /^\d+$/.test(v) ? field(tag, String(Number(v))) : field(tag + "_STRING", v);
  return one(e.stx, "STX") + one(e.srx, "SRX");
}

const dateOf = (t: string) => t.slice(0, 10).replaceAll("-", "");
const timeOf = (t: string) => t.slice(11, 19).replaceAll(":", "");

function freqBand(e: LogEntry): string {
  if (!(e.freq > 0)) return "";
  const b = bandOf(e.freq);
  return field("FREQ", (e.freq / 1e6).toFixed(6)) + (b ? field("BAND", b.name + "m") : "");
}

function tail(e: LogEntry): string {
  return (
    field("RST_SENT", e.sent) + field("RST_RCVD", e.rcvd) + contestFields(e) + field("STATION_CALLSIGN", e.my) + field("MY_GRIDSQUARE", e.myGrid)
  );
}

// One entry for the QRZ logbook upload.
export function adifRecord(e: LogEntry): string {
  return (
    field("CALL", e.call) + field("GRIDSQUARE", e.grid) + modeFields(e.mode) + field("QSO_DATE", dateOf(e.t)) +
    field("TIME_ON", timeOf(e.t)) + freqBand(e) + tail(e) + "<EOR>"
  );
}

// The whole export file.
export function adifText(log: readonly LogEntry[], version: string): string {
  const head =
    "Logbuch von Ravik Connect\r\n" +
    field("ADIF_VER", "3.1.4") + field("PROGRAMID", "Ravik-Connect") + field("PROGRAMVERSION", version) + "<EOH>\r\n";
  const lines = log.map(
    (e) =>
      field("CALL", e.call) + field("NAME", e.name) + field("QTH", e.qth) + field("GRIDSQUARE", e.grid) + modeFields(e.mode) +
      field("QSO_DATE", dateOf(e.t)) + field("TIME_ON", timeOf(e.t)) + freqBand(e) + tail(e) + "<EOR>\r\n",
  );
  return head + lines.join("");
}

export const adifFileName = (now: Date): string => "ravik-log-" + now.toISOString().slice(0, 10) + ".adi";

// --- reading

export type AdifRecord = Record<string, string>;

export interface Parsed {
  records: AdifRecord[];
  cut: number; // records the end of the text cut off before their EOR
}

const TAG = /<([A-Za-z0-9_]+)(?::(\d+)(?::[A-Za-z])?)?>/y;
const endsClean = (text: string, i: number) => i >= text.length || /[\s<]/.test(text[i]!);

// Where a value of n units starting at p ends. Bytes first; characters only when the byte count
// lands inside a character or on ordinary text while the character count lands cleanly.
function valueEnd(text: string, p: number, n: number): number {
  let i = p;
  let bytes = 0;
  while (i < text.length && bytes < n) {
    const cp = text.codePointAt(i)!;
    bytes += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    i += cp > 0xffff ? 2 : 1;
  }
  const byEnd = i;
  if (bytes === n && endsClean(text, byEnd)) return byEnd;
  if (bytes < n) return byEnd; // runs past the end of the text either way
  let j = p;
  for (let k = 0; k < n && j < text.length; k++) j += text.codePointAt(j)! > 0xffff ? 2 : 1;
  return endsClean(text, j) ? j : byEnd;
}

function bodyStart(text: string): number {
  const eoh = text.search(/<eoh>/i);
  if (eoh >= 0) return eoh + 5;
  if (text.trimStart().startsWith("<")) return 0;
  const lt = text.indexOf("<");
  return lt < 0 ? text.length : lt;
}

export function adifParse(text: string): Parsed {
  const records: AdifRecord[] = [];
  let rec: AdifRecord = {};
  let fields = 0;
  let i = bodyStart(text);
  while (i < text.length) {
    const lt = text.indexOf("<", i);
    if (lt < 0) break;
    TAG.lastIndex = lt;
    const m = TAG.exec(text);
    if (!m) {
      i = lt + 1; // stray "<"
      continue;
    }
    i = TAG.lastIndex;
    const name = m[1]!.toUpperCase();
    if (name === "EOR") {
      if (fields > 0) records.push(rec);
      rec = {};
      fields = 0;
      continue;
    }
    if (m[2] === undefined) continue;
    const end = valueEnd(text, i, Number(m[2]));
    rec[name] = text.slice(i, end).trim();
    fields++;
    i = end;
  }
  return { records, cut: fields > 0 ? 1 : 0 };
}

// --- records to entries

export interface Station {
  call: string; // the current own call
  grid: string; // the current own locator
}

function validStamp(d: string, t: string): boolean {
  const [y, mo, da] = [Number(d.slice(0, 4)), Number(d.slice(4, 6)), Number(d.slice(6, 8))];
  const [h, mi, s] = [Number(t.slice(0, 2)), Number(t.slice(2, 4)), Number(t.slice(4, 6))];
  if (mo < 1 || mo > 12 || da < 1 || h > 23 || mi > 59 || s > 59) return false;
  return new Date(Date.UTC(y, mo - 1, da)).getUTCDate() === da;
}

function bandDefault(band: string | undefined): number {
  if (!band) return 0;
  return bandByName(band.trim().toLowerCase().replace(/m$/, ""))?.def ?? 0;
}

const isQrzOk = (v: string | undefined) => v !== undefined && /^[yc]$/i.test(v.trim());

// null: the record is unreadable (no call, no proper date or time).
export function adifToEntry(r: AdifRecord, me: Station): LogEntry | null {
  const call = (r.CALL ?? "").trim().toUpperCase();
  const date = (r.QSO_DATE ?? "").replace(/\D/g, "");
  const timeDigits = (r.TIME_ON ?? "").replace(/\D/g, "") || "0000";
  if (!call || date.length !== 8 || timeDigits.length > 6) return null;
  const time = timeDigits.padEnd(6, "0");
  if (!validStamp(date, time)) return null;
  const mhz = Number((r.FREQ ?? "").trim());
  let freq = r.FREQ && Number.isFinite(mhz) && mhz > 0 ? Math.round(mhz * 1e6) : 0;
  if (!freq && r.BAND) freq = bandDefault(r.BAND);
  let mode = (r.SUBMODE || r.MODE || "").toUpperCase();
  if (mode === "USB" || mode === "LSB") mode = "SSB";
  const e: LogEntry = {
    t: `${date.slice(0, 4)}-${date.slice(4, 6)}-${date.slice(6, 8)}T${time.slice(0, 2)}:${time.slice(2, 4)}:${time.slice(4, 6)}.000Z`,
    call,
    grid: (r.GRIDSQUARE ?? "").slice(0, 6),
    freq,
    mode,
    sent: r.RST_SENT ?? "",
    rcvd: r.RST_RCVD ?? "",
    my: (r.STATION_CALLSIGN || r.OPERATOR || me.call).toUpperCase(),
    myGrid: r.MY_GRIDSQUARE || me.grid,
    imp: 1,
  };
  if (r.NAME?.trim()) e.name = r.NAME.trim();
  if (r.QTH?.trim()) e.qth = r.QTH.trim();
  const stx = r.STX || r.STX_STRING;
  const srx = r.SRX || r.SRX_STRING;
  if (stx) e.stx = padNr(stx);
  if (srx) e.srx = padNr(srx);
  if (isQrzOk(r.QRZCOM_QSO_UPLOAD_STATUS ?? r.APP_QRZLOG_STATUS)) e.qrz = "ok";
  return e;
}

// --- merging

export interface Merge {
  log: LogEntry[]; // the new log: the old entry objects and the added ones, sorted by time
  changed: Map<LogEntry, LogEntry>; // old entry → its changed copy, applied only once stored
  added: number;
  dup: number;
  bad: number;
}

const SAME_CONTACT_MS = 120_000;
const bandKey = (hz: number) => (hz > 0 ? (bandOf(hz)?.name ?? "") : "");

// Pure: the given log and its entries are not touched.
// cut: records the parser found cut off by the end of the text; they count as unreadable.
export function mergeAdif(log: readonly LogEntry[], records: readonly AdifRecord[], fromQrz: boolean, me: Station, cut = 0): Merge {
  const changed = new Map<LogEntry, LogEntry>();
  const index = new Map<string, Array<{ e: LogEntry; ms: number; band: string }>>();
  const put = (e: LogEntry) => {
    const k = baseCall(e.call);
    const list = index.get(k) ?? [];
    list.push({ e, ms: Date.parse(e.t), band: bandKey(e.freq) });
    index.set(k, list);
  };
  for (const e of log) put(e);
  const out = [...log];
  const fresh = new Set<LogEntry>();
  let added = 0;
  let dup = 0;
  let bad = cut;
  for (const r of records) {
    const n = adifToEntry(r, me);
    if (!n) {
      bad++;
      continue;
    }
    if (fromQrz) n.qrz = "ok";
    const ms = Date.parse(n.t);
    const band = bandKey(n.freq);
    const hit = index.get(baseCall(n.call))?.find((x) => Math.abs(x.ms - ms) <= SAME_CONTACT_MS && x.band === band);
    if (!hit) {
      out.push(n);
      fresh.add(n);
      put(n);
      added++;
      continue;
    }
    dup++;
    const cur = changed.get(hit.e) ?? hit.e;
    const patch: Partial<LogEntry> = {};
    if (fromQrz && cur.qrz !== "ok") patch.qrz = "ok";
    if (!cur.name && n.name) patch.name = n.name;
    if (!cur.qth && n.qth) patch.qth = n.qth;
    if (Object.keys(patch).length === 0) continue;
    // Entries of this import may change in place; older ones only through a copy.
    if (fresh.has(hit.e)) Object.assign(hit.e, patch);
    else changed.set(hit.e, { ...cur, ...patch });
  }
  if (added > 0) out.sort((a, b) => (a.t < b.t ? -1 : a.t > b.t ? 1 : 0));
  return { log: out, changed, added, dup, bad };
}

// The text to store for a merge result, with the changed copies in place of their originals.
export const mergeJson = (m: Merge): string => JSON.stringify(m.log.map((e) => m.changed.get(e) ?? e));

export function applyMerge(m: Merge): LogEntry[] {
  for (const [orig, copy] of m.changed) Object.assign(orig, copy);
  return m.log;
}

// --- file bytes

// UTF-8 (byte-order mark dropped) or, when the bytes are not valid UTF-8, Windows-1252.
export function decodeAdifBytes(bytes: Uint8Array): string {
  try {
    return new TextDecoder("utf-8", { fatal: true, ignoreBOM: false }).decode(bytes);
  } catch {
    return new TextDecoder("windows-1252").decode(bytes);
  }
}

export function importMessage(file: string, m: { added: number; dup: number; bad: number }): string {
  return (
    "ADIF-Import „" + file + "“: " + m.added + " QSO" + (m.added === 1 ? "" : "s") + " übernommen" +
    (m.dup > 0 ? ", " + m.dup + " schon vorhanden" : "") + (m.bad > 0 ? ", " + m.bad + " unlesbar" : "") + "."
  );
}
