// QRZ logbook transfer through the helper: single and pending uploads, the two-step download and
// the synchronisation, manual and every 5 minutes.
import { bridge } from "../client";
import { adifParse, adifRecord, book, logMergeAdif, logv, txRenderLog, txSaveLog, type LogEntry } from "../log";
import { el, errText, load, log, remove, save, secretNow, secretsLoaded, sleep, toast } from "../shell";
import { helperPost, str } from "./post";
import {
  downloadMessage, pieces, readIds, reasonOf, retryable, saysEmpty, syncDue, syncMessage, wantedIds, type DlResult,
} from "./texts";

const UPLOAD_MS = 20_000;
const FETCH_MS = 120_000;
const RETRY_PAUSE_MS = 5000;
const TRIES = 3;
const AUTO_CHECK_MS = 30_000;
const IDS_KEY = "ravik-qrz-ids";
const SYNC_AT_KEY = "ravik-qrz-sync-at";
const NO_KEY = "Kein QRZ-Logbuch-Schlüssel eingetragen.";
export const OLD_HELPER = "Der Helfer ist zu alt – bitte die neue Ravik.exe benutzen.";
export const NO_HELPER = "Der Helfer (Ravik.exe) ist nicht erreichbar – das QRZ-Logbuch lässt sich nur über ihn laden.";
const STAYS_OPEN = "Helfer nicht erreichbar – das QSO bleibt für den QRZ-Upload vorgemerkt.";

// Download progress for the status line.
export const qrzDl = { on: false, n: 0, total: 0, done: 0 };

let redrawStatus: () => void = () => {};
export function setLogbookRedraw(fn: () => void): void {
  redrawStatus = fn;
}

export const logbookKey = (): string => secretNow("qrzKey").trim();
const ownCall = () => (el<HTMLInputElement>("myCall")?.value ?? "").trim().toUpperCase();

function changed(): void {
  txSaveLog();
  txRenderLog();
}

export async function qrzUpload(e: LogEntry, quiet: boolean): Promise<boolean> {
  await secretsLoaded();
  const key = logbookKey();
  if (!key) {
    if (!quiet) toast(NO_KEY);
    return false;
  }
  const r = await helperPost("/qrzlog", { key, adif: adifRecord(e), call: e.my }, UPLOAD_MS);
  if ("fail" in r || r.status !== 200 || !r.body) {
    e.qrz = "offen";
    changed();
    if (!quiet) toast(STAYS_OPEN);
    return false;
  }
  if (r.body.ok === true) {
    e.qrz = "ok";
    changed();
    log("QRZ-Logbuch: " + e.call + " hochgeladen.");
    if (!quiet) toast(e.call + " ins QRZ-Logbuch übertragen.");
    return true;
  }
  const reason = reasonOf(r.body);
  if (/duplicate/i.test(reason)) {
    e.qrz = "ok";
    changed();
    return true;
  }
  e.qrz = "fehler";
  changed();
  toast("QRZ-Logbuch: " + e.call + " nicht übertragen (" + reason + ").");
  return false;
}

let pendingRun: Promise<{ done: number; n: number }> | null = null;

// One run at a time; a second caller shares the running one (no contact goes up twice).
export function qrzUploadPending(quiet: boolean): Promise<{ done: number; n: number }> {
  pendingRun ??= (async () => {
    await secretsLoaded();
    if (!logbookKey()) {
      if (!quiet) toast(NO_KEY);
      return { done: 0, n: 0 };
    }
    const todo = book.log.filter((e) => e.qrz !== "ok" && !e.imp);
    if (todo.length === 0) {
      if (!quiet) toast("Alle QSOs sind schon im QRZ-Logbuch.");
      return { done: 0, n: 0 };
    }
    let done = 0;
    for (const e of todo) if (await qrzUpload(e, true)) done++;
    if (!quiet) toast("QRZ-Logbuch: " + done + " von " + todo.length + " QSOs übertragen.");
    return { done, n: todo.length };
  })().finally(() => (pendingRun = null));
  return pendingRun;
}

export type FetchReply = Record<string, unknown> & { ok?: unknown; fatal?: boolean };

export async function qrzBridgeFetch(members: Record<string, unknown>): Promise<FetchReply> {
  for (let k = 1; ; k++) {
    const r = await helperPost("/qrzfetch", { key: logbookKey(), call: ownCall(), ...members }, FETCH_MS);
    const last = k >= TRIES;
    if (!("fail" in r) && r.status === 404) return { ok: false, fatal: true, error: OLD_HELPER };
    if ("fail" in r || !r.body || r.status !== 200) {
      if (last) return { ok: false, fatal: true, error: NO_HELPER };
    } else if (last || r.body.ok === true || !retryable(str(r.body.error))) return r.body;
    await sleep(RETRY_PAUSE_MS);
  }
}

const field = (r: FetchReply, k: string) => str(r[k]);

function setButton(text: string): void {
  const b = el("qrzMenuBtn");
  if (b) b.textContent = text;
}

export async function qrzDownloadAll(o: { sync?: boolean; quiet?: boolean } = {}): Promise<DlResult> {
  const res: DlResult = { total: 0, added: 0, dup: 0, bad: 0, error: "", capped: false };
  await secretsLoaded();
  if (!logbookKey()) {
    if (!o.quiet) toast("Kein QRZ-Logbuch-API-Schlüssel eingetragen (Einstellungen).");
    return { ...res, error: "kein Logbuch-API-Schlüssel" };
  }
  if (logv.qrzLoading) {
    if (!o.quiet) toast("QRZ-Download läuft schon im Hintergrund (" + qrzDl.done + " QSOs bisher).");
    return { ...res, error: "läuft schon" };
  }
  logv.qrzLoading = true;
  Object.assign(qrzDl, { on: true, n: 0, total: 0, done: 0 });
  setButton("QRZ …");
  redrawStatus();
  try {
    await download(o, res);
  } catch (e) {
    res.error ||= errText(e);
  } finally {
    logv.qrzLoading = false;
    qrzDl.on = false;
    setButton("QRZ ▾");
    txRenderLog();
    redrawStatus();
  }
  if (o.sync) return res;
  const msg = downloadMessage(res);
  log(msg);
  if (!o.quiet || res.error) toast(msg);
  return res;
}

async function download(o: { sync?: boolean; quiet?: boolean }, res: DlResult): Promise<void> {
  const first = await qrzBridgeFetch({ mode: "ids" });
  if (first.ok !== true) {
    const reason = reasonOf(first);
    const count = field(first, "count");
    if (first.fatal) res.error = field(first, "error");
    else if (!saysEmpty(reason, count)) res.error = "Liste der QSO-Nummern – QRZ meldet " + reason + (field(first, "reason") ? "" : " (ohne Grund)");
    log(
      "QRZ-Download Schritt 1 (Nummernliste): RESULT " + (field(first, "result") || "?") + ", COUNT " + (count || "?") +
        ", REASON " + (field(first, "reason") || "–") + (res.error ? ", Fehler " + res.error : ""),
    );
    return;
  }
  const fetched = readIds(load(IDS_KEY));
  const w = wantedIds(field(first, "logids"), o.sync ? fetched : null);
  res.capped = w.capped;
  qrzDl.total = w.ids.length;
  log("QRZ-Logbuch: " + w.all + " QSOs bei QRZ (COUNT " + (field(first, "count") || "?") + "), " + w.ids.length + " werden geladen.");
  if (!o.quiet && !o.sync && w.ids.length > 0) {
    toast("QRZ-Logbuch: " + w.ids.length + " QSOs werden im Hintergrund geladen – du kannst normal weiterarbeiten.");
  }
  for (const [i, ids] of pieces(w.ids).entries()) {
    const n = i + 1;
    setButton("QRZ … " + res.total);
    const r = await qrzBridgeFetch({ ids });
    if (r.ok !== true) {
      res.error = "Stück " + n + " – QRZ meldet " + reasonOf(r);
      log("QRZ-Download Stück " + n + ": RESULT " + (field(r, "result") || "?") + ", COUNT " + (field(r, "count") || "?") + ", REASON " + (field(r, "reason") || "–"));
      return;
    }
    const p = adifParse(field(r, "adif"));
    log("QRZ-Download: Stück " + n + " (" + ids[0] + "–" + ids.at(-1) + "): " + p.records.length + " von " + ids.length + " QSOs erhalten.");
    const m = logMergeAdif(p.records, true, p.cut);
    if (!m.stored) {
      res.error = "Stück " + n + " – das Log ließ sich nicht speichern (Browser-Speicher voll?)";
      return;
    }
    res.total += p.records.length;
    res.added += m.added;
    res.dup += m.dup;
    res.bad += m.bad;
    for (const id of ids) fetched.add(id);
    save(IDS_KEY, JSON.stringify([...fetched]));
    qrzDl.n += ids.length;
    qrzDl.done = res.total;
    redrawStatus();
  }
}

let syncBusy = false;

export async function qrzSync(manual: boolean): Promise<void> {
  await secretsLoaded();
  if (!logbookKey()) {
    if (manual) toast("Kein QRZ-Logbuch-API-Schlüssel eingetragen (Einstellungen).");
    return;
  }
  if (syncBusy || logv.qrzLoading) {
    if (manual) toast("QRZ-Abgleich läuft gerade.");
    return;
  }
  syncBusy = true;
  try {
    if (manual) toast("QRZ-Abgleich läuft im Hintergrund …");
    const up = await qrzUploadPending(true);
    const dl = await qrzDownloadAll({ sync: true, quiet: true });
    save(SYNC_AT_KEY, String(Date.now()));
    const msg = syncMessage(up, dl);
    log(msg);
    if (manual || up.n > 0 || dl.added > 0 || dl.error) toast(msg);
  } finally {
    syncBusy = false;
  }
}

function autoSyncCheck(): void {
  if (!(el<HTMLInputElement>("qrzSync")?.checked ?? false) || !logbookKey() || bridge.ok === false) return;
  if (syncDue(load(SYNC_AT_KEY), Date.now())) void qrzSync(false);
}

export function startAutoSync(): void {
  const sw = el<HTMLInputElement>("qrzSync");
  sw?.addEventListener("change", () => {
    if (!sw.checked) return;
    remove(SYNC_AT_KEY);
    toast("QRZ-Abgleich an: alle 5 Minuten hoch- und herunterladen.");
  });
  setInterval(autoSyncCheck, AUTO_CHECK_MS);
}
