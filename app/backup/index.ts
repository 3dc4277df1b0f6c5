// Backup and restore of everything the page keeps, and the reminder to make a backup.
import { el, errText, log, onStart, saveFile, secretSet, toast } from "../shell";
import { freezeStorage, load, ownKeys, save } from "../shell/storage";
import { stationStop } from "../status";
import { countLog, encodeValue, NotEncodable } from "./codec";
import { INCLUDED, parseBackup, WORKER_PRELUDE, type ParseResult, type Parsed } from "./parse";
import { BLOCK_HTML, REMIND_HTML } from "./markup";
import { reminderDue, REMIND } from "./remind";
import { state } from "../cat";
import { tx } from "../ftx";

export { parseBackup, type Parsed } from "./parse";
export { encodeValue } from "./codec";

// Never in a file: the PIN stays on this PC, the QRZ keys only ever live in the protected store.
const NOT_SAVED: ReadonlySet<string> = new Set(["ravik-qrz-pass", "ravik-qrz-key", "ravik-remote-pin"]);
const KEPT_ON_RESTORE = "ravik-remote-pin";
const DB_VERSION: Readonly<Record<string, number>> = { "ravik-rufspeicher": 1, "ravik-sstv": 2 };
const RELOAD_MS = 900;
const SLICE_CHARS = 1 << 20; // text turned into a blob per task while writing the file

const pause = (): Promise<void> => new Promise((r) => setTimeout(r, 0));

function info(text: string): void {
  const i = el("bkInfo");
  if (i) i.textContent = text;
}

// --- databases

function openDb(name: string): Promise<IDBDatabase> {
  const open = (version?: number): Promise<IDBDatabase> =>
    new Promise((resolve, reject) => {
      const r = version === undefined ? indexedDB.open(name) : indexedDB.open(name, version);
      r.onupgradeneeded = () => {
        const db = r.result;
        for (const s of INCLUDED[name] ?? []) {
          if (db.objectStoreNames.contains(s)) continue;
          if (s === "imgs") db.createObjectStore(s, { keyPath: "id", autoIncrement: true });
          else db.createObjectStore(s);
        }
        if (name === "ravik-sstv" && !db.objectStoreNames.contains("meta")) db.createObjectStore("meta");
      };
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error ?? new Error("nicht zu öffnen"));
      r.onblocked = () => reject(new Error("Datenbank blockiert"));
    });
  // A later version of the page may have moved the database on; then take it as it is.
  return open(DB_VERSION[name]).catch((e: unknown) => {
    if (e instanceof DOMException && e.name === "VersionError") return open();
    throw e;
  });
}

function done(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = tx.onabort = () => reject(tx.error ?? new Error("Transaktion abgebrochen"));
  });
}

const req = <T>(r: IDBRequest<T>): Promise<T> =>
  new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });

type Pairs = Array<[IDBValidKey, unknown]>;

// Record by record, so a store of large recordings never arrives in one task.
async function readStore(db: IDBDatabase, store: string): Promise<Pairs> {
  const keys = await req(db.transaction(store).objectStore(store).getAllKeys());
  const out: Pairs = [];
  for (const k of keys) out.push([k, await req(db.transaction(store).objectStore(store).get(k))]);
  return out;
}

// Replaces the given stores of one database in one transaction: all of them or none.
async function replaceStores(name: string, stores: Record<string, Pairs>): Promise<void> {
  const names = Object.keys(stores);
  if (names.length === 0) return;
  const db = await openDb(name);
  try {
    const tx = db.transaction(names, "readwrite");
    const finished = done(tx);
    try {
      // Each put waits for the one before, which keeps the transaction open and every task small.
      for (const sn of names) {
        const s = tx.objectStore(sn);
        await req(s.clear());
        for (const [k, v] of stores[sn]!) await req(s.keyPath === null ? s.put(v, k) : s.put(v));
      }
    } catch (e) {
      tx.abort();
      await finished.catch(() => {});
      throw e;
    }
    await finished;
  } finally {
    db.close();
  }
}

// --- saving

const localDate = (d: Date): string =>
  d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0");

// JSON text of a long string, built slice by slice (a pair split at a slice edge comes back whole).
async function jsonString(s: string, push: (t: string) => Promise<void>): Promise<void> {
  await push('"');
  for (let at = 0; at < s.length; at += SLICE_CHARS) await push(JSON.stringify(s.slice(at, at + SLICE_CHARS)).slice(1, -1));
  await push('"');
}

export async function bkBuild(): Promise<{ blob: Blob; date: string; qsos: number; settings: number; counts: Record<string, number> }> {
  const date = new Date().toISOString();
  // The text goes into small blobs as it grows: one blob made from all of it at the end
  // would be a single long task.
  const blobs: Blob[] = [];
  let parts: string[] = [];
  let pending = 0;
  const flush = async (): Promise<void> => {
    blobs.push(new Blob(parts));
    parts = [];
    pending = 0;
    await pause();
  };
  const push = async (s: string): Promise<void> => {
    for (let at = 0; at < s.length; at += SLICE_CHARS) {
      const piece = at === 0 && s.length <= SLICE_CHARS ? s : s.slice(at, at + SLICE_CHARS);
      parts.push(piece);
      pending += piece.length;
      if (pending >= SLICE_CHARS) await flush();
    }
  };
  await push('{"app":"Ravik Connect","ver":' + JSON.stringify(APP_VERSION) + ',"date":"' + date + '","ls":{');
  const keys = ownKeys().filter((k) => !NOT_SAVED.has(k));
  let first = true;
  let qsos = 0;
  for (const k of keys) {
    const v = load(k);
    if (v === null) continue;
    await push((first ? "" : ",") + JSON.stringify(k) + ":");
    await jsonString(v, push);
    if (k === "ravik-log") qsos = countLog(v);
    first = false;
  }
  await push('},"idb":{');
  const counts: Record<string, number> = {};
  let firstDb = true;
  for (const [name, stores] of Object.entries(INCLUDED)) {
    let db: IDBDatabase;
    try {
      db = await openDb(name);
    } catch (e) {
      log("Sicherung: " + name + " nicht lesbar (" + errText(e) + ").");
      continue;
    }
    try {
      await push((firstDb ? "" : ",") + JSON.stringify(name) + ":{");
      firstDb = false;
      let firstStore = true;
      for (const store of stores) {
        const pairs = await readStore(db, store).catch(() => [] as Pairs);
        await push((firstStore ? "" : ",") + JSON.stringify(store) + ":[");
        firstStore = false;
        let n = 0;
        for (const [k, v] of pairs) {
          let enc: unknown;
          try {
            enc = await encodeValue(v, pause);
          } catch (e) {
            if (!(e instanceof NotEncodable)) throw e;
            log("Sicherung: " + name + "/" + store + " Eintrag " + String(k) + " nicht sicherbar.");
            continue;
          }
          await push((n ? "," : "") + JSON.stringify([k, enc]));
          n++;
        }
        counts[store] = n;
        await push("]");
      }
      await push("}");
    } finally {
      db.close();
    }
  }
  await push("}}");
  await flush();
  const blob = new Blob(blobs, { type: "application/json" });
  return { blob, date, qsos, settings: keys.length, counts };
}

export async function bkSave(): Promise<void> {
  info("Sicherung wird erstellt …");
  try {
    const built: { b?: Awaited<ReturnType<typeof bkBuild>> } = {};
    const outcome = await saveFile(
      "Ravik-Connect-Sicherung-" + localDate(new Date()) + ".json",
      async () => (built.b = await bkBuild()).blob,
      "application/json",
    );
    const b = built.b;
    if (outcome === "cancelled") {
      info("Sicherung abgebrochen – nichts gespeichert.");
      return;
    }
    if (!b) return;
    save("ravik-backup-last", b.date);
    save("ravik-backup-next", String(Date.now() + REMIND.EVERY_MS));
    const mb = (b.blob.size / 1e6).toFixed(1);
    const text =
      "Sicherung gespeichert (" + mb + " MB): " + b.qsos + " QSOs, " + b.settings + " Einstellungen, " + (b.counts.slots ?? 0) +
      " Rufspeicher-Aufnahme(n), " + (b.counts.imgs ?? 0) + " SSTV-Bild(er).";
    info(text);
    log(text);
    toast("Sicherung gespeichert.");
  } catch (e) {
    info("Sicherung fehlgeschlagen: " + errText(e));
  }
}

// --- loading

const WORKER_SRC =
  WORKER_PRELUDE +
  "const parseBackup = " + parseBackup.toString() + ";\n" +
  "const buffers = (v, out) => { if (ArrayBuffer.isView(v)) out.add(v.buffer); else if (v instanceof ArrayBuffer) out.add(v);" +
  " else if (v && typeof v === 'object' && !(v instanceof Blob) && !(v instanceof Date)) for (const k of Object.keys(v)) buffers(v[k], out); return out; };\n" +
  "onmessage = async (e) => { let r; try { r = parseBackup(await e.data.text()); } catch (err) { r = { ok: false, error: String((err && err.message) || err) }; }" +
  " postMessage(r, r.ok ? [...buffers(r.idb, new Set())] : []); };";

// The whole file is read, checked and decoded away from the page's thread.
export function readBackupFile(file: Blob): Promise<ParseResult> {
  if (typeof Worker === "undefined") return file.text().then(parseBackup);
  return new Promise((resolve) => {
    const url = URL.createObjectURL(new Blob([WORKER_SRC], { type: "text/javascript" }));
    const w = new Worker(url);
    const end = (r: ParseResult): void => {
      w.terminate();
      URL.revokeObjectURL(url);
      resolve(r);
    };
    w.onmessage = (e: MessageEvent<ParseResult>) => end(e.data);
    w.onerror = (e) => {
      e.preventDefault();
      end({ ok: false, error: e.message || "Lesefehler" });
    };
    w.postMessage(file);
  });
}

const germanDate = (iso: string, withTime: boolean): string => {
  const d = new Date(iso);
  if (iso === "–" || Number.isNaN(d.getTime())) return "–";
  return withTime ? d.toLocaleString("de-DE") : d.toLocaleDateString("de-DE");
};

let pending: Parsed | null = null;

function showRestoreButtons(on: boolean): void {
  const row = el("bkAsk");
  if (row) row.hidden = !on;
}

async function onFileChosen(input: HTMLInputElement): Promise<void> {
  const file = input.files?.[0];
  input.value = "";
  if (!file) return;
  pending = null;
  showRestoreButtons(false);
  info("Sicherung wird geprüft …");
  const r = await readBackupFile(file);
  if (!r.ok) {
    info("Datei nicht lesbar: " + r.error);
    return;
  }
  pending = r;
  info(
    "Sicherung vom " + germanDate(r.date, true) + " (V" + r.ver + "): " + r.qsos + " QSOs, " + r.settings +
      " Einstellungen. Wiederherstellen ersetzt alles, was jetzt in diesem Browser steht.",
  );
  showRestoreButtons(true);
}

// --- restoring

let reload = (): void => location.reload();
export function setReload(fn: () => void): void {
  reload = fn;
}

function lsEntries(): Map<string, string> {
  const out = new Map<string, string>();
  for (let i = 0; i < localStorage.length; i++) {
    const k = localStorage.key(i);
    if (k !== null && k.startsWith("ravik-")) out.set(k, localStorage.getItem(k) ?? "");
  }
  return out;
}

function writeLs(entries: Iterable<[string, string]>): void {
  for (const k of lsEntries().keys()) if (k !== KEPT_ON_RESTORE) localStorage.removeItem(k);
  for (const [k, v] of entries) if (k !== KEPT_ON_RESTORE) localStorage.setItem(k, v);
}

export async function bkRestore(file: Parsed): Promise<boolean> {
  info("Wird wiederhergestellt …");
  await stationStop("Wiederherstellen – Senden gestoppt.");
  freezeStorage(true);
  const beforeLs = lsEntries();
  const beforeDb: Record<string, Record<string, Pairs>> = {};
  try {
    for (const [name, stores] of Object.entries(file.idb)) {
      const db = await openDb(name);
      try {
        beforeDb[name] = {};
        for (const s of Object.keys(stores)) beforeDb[name][s] = await readStore(db, s);
      } finally {
        db.close();
      }
    }
  } catch (e) {
    freezeStorage(false);
    info("Wiederherstellen fehlgeschlagen: " + errText(e) + " – nichts geändert.");
    return false;
  }
  const touched: string[] = [];
  try {
    for (const [name, stores] of Object.entries(file.idb)) {
      touched.push(name);
      await replaceStores(name, stores);
    }
    writeLs(Object.entries(file.ls));
  } catch (e) {
    let whole = true;
    try {
      writeLs(beforeLs);
    } catch {
      whole = false;
    }
    for (const name of touched) {
      await replaceStores(name, beforeDb[name]!).catch(() => (whole = false));
    }
    freezeStorage(false);
    info(
      "Wiederherstellen fehlgeschlagen: " + errText(e) +
        (whole ? " – nichts geändert." : " – der vorige Stand ließ sich nicht vollständig zurückholen."),
    );
    return false;
  }
  // Plain QRZ secrets of an old file go to the protected store only; a failure there is logged.
  for (const [id, value] of Object.entries(file.legacy)) {
    if (!(await secretSet(id, value))) log("Wiederherstellen: " + id + " nur für diese Sitzung übernommen.");
  }
  toast("Sicherung wiederhergestellt – die App startet neu.");
  log("Sicherung wiederhergestellt.");
  setTimeout(reload, RELOAD_MS);
  return true;
}

// --- reminder

const DIALOGS = ["wizDlg", "newsDlg", "qsoDlg", "logEntryWin", "eqDlg", "wiringDlg", "logWin", "keysDlg"];

// The user is busy: a dialog is open, or FT8/FT4 transmit is armed or the set keyed.
function busyNow(): boolean {
  if (DIALOGS.some((id) => document.getElementById(id)?.hidden === false)) return true;
  return tx.enabled || tx.sending || state.tx;
}

let remindTimer: ReturnType<typeof setTimeout> | undefined;

export function bkRemCheck(): void {
  clearTimeout(remindTimer);
  const now = Date.now();
  if (load("ravik-first-run") === null) save("ravik-first-run", String(now));
  if (!reminderDue(load("ravik-backup-next"), load("ravik-backup-last"), load("ravik-first-run"), now)) return;
  if (busyNow()) {
    remindTimer = setTimeout(bkRemCheck, REMIND.BUSY_RETRY_MS);
    return;
  }
  const last = load("ravik-backup-last");
  const t = el("bkRemindText");
  if (t) {
    t.textContent =
      (last ? "Die letzte Sicherung ist vom " + germanDate(last, false) + ". " : "Es gibt noch keine Sicherung. ") +
      "Log, Antennenprofile, Rufspeicher und Einstellungen liegen nur in diesem Browser – eine Sicherungsdatei schützt sie, falls Chrome seinen Speicher löscht oder du den PC wechselst.";
  }
  const d = el("bkRemind");
  if (d) d.hidden = false;
}

function remindLater(): void {
  const d = el("bkRemind");
  if (d) d.hidden = true;
  save("ravik-backup-next", String(Date.now() + REMIND.LATER_MS));
}

function wire(): void {
  const input = el<HTMLInputElement>("bkFile");
  el("bkSave")?.addEventListener("click", () => void bkSave());
  el("bkLoad")?.addEventListener("click", () => input?.click());
  input?.addEventListener("change", () => void onFileChosen(input));
  el("bkGo")?.addEventListener("click", () => {
    const f = pending;
    if (!f) return;
    pending = null;
    showRestoreButtons(false);
    void bkRestore(f);
  });
  el("bkCancel")?.addEventListener("click", () => {
    pending = null;
    showRestoreButtons(false);
    info("Abgebrochen – nichts geändert.");
  });
  const dlg = el("bkRemind");
  dlg?.addEventListener("click", (e) => {
    const t = e.target as HTMLElement;
    if (t === dlg || t.closest(".close, #bkLater")) remindLater();
    else if (t.closest("#bkNow")) {
      dlg.hidden = true;
      void bkSave();
    }
  });
  document.addEventListener("keydown", (e) => {
    if (e.key === "Escape" && dlg && !dlg.hidden) remindLater();
  });
  const last = load("ravik-backup-last");
  if (last) info("Letzte Sicherung: " + germanDate(last, true) + ".");
}

export function registerBackup(): void {
  onStart("basics", "Sicherung", () => {
    const about = el("setAbout");
    about?.insertAdjacentHTML("beforebegin", BLOCK_HTML);
    document.body.insertAdjacentHTML("beforeend", REMIND_HTML);
  });
  onStart("subsystems", "Sicherung", () => {
    wire();
    remindTimer = setTimeout(bkRemCheck, REMIND.FIRST_MS);
    setInterval(bkRemCheck, REMIND.EVERY_CHECK_MS);
  });
}
