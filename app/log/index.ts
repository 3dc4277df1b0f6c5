// The QSO log: the only door. Store, ADIF import and export, the two displays, the entry window and station panel.
import "./log.css";
import { el, errText, log, onStart, onViewEnter, currentView, saveFile, sleep, toast } from "../shell";
import { adifFileName, adifText, decodeAdifBytes, importMessage } from "./adif";
import { bandName, bandText } from "./entry";
import { closeEntryWin, ENTRY_HTML, setEntryEnv } from "./entrywin";
import { gridToLatLon } from "./locator";
import { renderSmall, SMALL_HTML, wireSmall } from "./small";
import { setBandLabel, setQrzSource, setStationEnv, type QrzSource, type StationInfo } from "./station";
import { book, importText, loadLog, setStoreEnv, txSaveLog } from "./store";
import { logvRender, setCountrySource, VIEW_HTML, wireLogView } from "./view";

export { book, logAdd, logDelete, logClear, logMergeAdif, logKm, txSaveLog, loadLog, type MergeResult } from "./store";
export { adifRecord, adifParse, adifToEntry, adifText, decodeAdifBytes, type AdifRecord, type Parsed } from "./adif";
export { gridToLatLon, distBearing, type LatLon } from "./locator";
export { baseCall, bandName, type LogEntry } from "./entry";
export { qrzShow, qrzRender, qrzUrl, setQrzSource, type QrzData, type QrzAnswer, type QrzSource, type StationInfo, type PanelPrefix } from "./station";
export { logvRender, logv } from "./view";

// What later parts hand in: the success chime (sequencer), the answer button, the country lookup.
export interface LogHooks {
  chime: () => void;
  answer: (info: StationInfo) => void;
  country: (call: string) => string;
  flag: (country: string) => string; // inline style of the flag sprite
  logChanged: () => void; // the decode list's "already worked" marks
}
const hooks: Partial<LogHooks> = {};
export function onLog(h: Partial<LogHooks>): void {
  Object.assign(hooks, h);
  if (h.country) setCountrySource(h.country, h.flag ?? (() => "display:none"));
  if (h.answer) setStationEnv(ownGrid, h.answer);
}

const ownCall = () => (el<HTMLInputElement>("myCall")?.value ?? "").trim().toUpperCase();
const ownGrid = () => (el<HTMLInputElement>("myGrid")?.value ?? "").trim();

// Redraw the small table now and the view, when shown, on the next turn.
export function txRenderLog(): void {
  renderSmall();
  hooks.logChanged?.();
  if (currentView() === "log") setTimeout(logvRender, 0);
}

export function loggedCountries(): ReadonlySet<string> {
  const c = hooks.country;
  return new Set(c ? book.log.map((e) => c(e.call)).filter(Boolean) : []);
}

export async function txAdif(): Promise<void> {
  if (book.log.length === 0) return void toast("Das Log ist noch leer.");
  const version = typeof APP_VERSION === "string" ? APP_VERSION : "";
  await saveFile(adifFileName(new Date()), new Blob([adifText(book.log, version)], { type: "text/plain" }));
}

export async function importFile(f: File): Promise<void> {
  let text: string;
  try {
    text = decodeAdifBytes(new Uint8Array(await f.arrayBuffer()));
  } catch (e) {
    return void toast("Datei konnte nicht gelesen werden: " + errText(e));
  }
  const r = importText(text);
  if (!r.stored) {
    const msg = "ADIF-Import „" + f.name + "“: nichts übernommen – der Browser-Speicher ist voll.";
    log(msg);
    return void toast(msg);
  }
  const msg = importMessage(f.name, r);
  log(msg + (r.added > 0 ? " Importierte QSOs werden nicht automatisch ins QRZ-Logbuch übertragen." : ""));
  toast(r.records === 0 ? "In der Datei wurden keine ADIF-QSOs gefunden." : msg);
}

// --- missing locators from QRZ

const LOC_PAUSE_MS = 350;
let qrz: QrzSource | null = null;
let locBusy = false;

export function setLogQrz(s: QrzSource): void {
  qrz = s;
  setQrzSource(s);
}

export async function logLocFill(quiet: boolean): Promise<void> {
  if (locBusy) return;
  const btn = el<HTMLButtonElement>("logvLoc");
  if (!qrz || !qrz.on()) {
    if (!quiet) toast("Für die Locator-Abfrage bitte den QRZ-Zugang in den Einstellungen eintragen.");
    return;
  }
  if (!quiet) for (const e of book.log) delete e.gridTried;
  const todo = book.log.filter((e) => e.call && !gridToLatLon(e.grid) && !e.gridTried);
  if (todo.length === 0) {
    if (!quiet) toast("Alle QSOs haben schon einen Locator (oder QRZ kennt keinen).");
    return;
  }
  locBusy = true;
  let filled = 0;
  try {
    for (const [k, e] of todo.entries()) {
      if (btn) btn.textContent = "QRZ … " + (k + 1) + "/" + todo.length;
      let d;
      try {
        d = (await qrz.lookup(e.call)).data;
      } catch (err) {
        if (!quiet) toast("QRZ: " + errText(err));
        break;
      }
      if (d) {
        const name = [d.fname, d.name].filter(Boolean).join(" ") || d.nickname;
        if (!e.name && name) e.name = name;
        if (!e.qth && d.addr2) e.qth = d.addr2;
      }
      const g = d?.grid ?? "";
      if (gridToLatLon(g)) {
        e.grid = g.slice(0, 4).toUpperCase() + g.slice(4, 6).toLowerCase();
        e.gridQrz = true;
        filled++;
      } else e.gridTried = true;
      txSaveLog();
      if (currentView() === "log") logvRender();
      await sleep(LOC_PAUSE_MS);
    }
  } finally {
    locBusy = false;
    if (btn) btn.textContent = "Locator von QRZ";
  }
  const msg = filled + " Locator von QRZ.com ergänzt.";
  log(msg);
  if (!quiet || filled > 0) toast(msg);
}

// --- start

function build(): void {
  const view = el("view-log");
  if (view) view.innerHTML = VIEW_HTML;
  document.body.insertAdjacentHTML("beforeend", ENTRY_HTML);
  el("view-ft8")?.insertAdjacentHTML("beforeend", SMALL_HTML);
}

function wire(): void {
  wireLogView();
  wireSmall();
  const file = el<HTMLInputElement>("logvFile");
  el("logvImport")?.addEventListener("click", () => file?.click());
  file?.addEventListener("change", () => {
    const f = file.files?.[0];
    file.value = "";
    if (f) void importFile(f);
  });
  for (const id of ["logvExport", "txLogExport"]) el(id)?.addEventListener("click", () => void txAdif());
  el("logvLoc")?.addEventListener("click", () => void logLocFill(false));
  el("logEntryClose")?.addEventListener("click", closeEntryWin);
  el("logEntryWin")?.addEventListener("click", (e) => e.target === e.currentTarget && closeEntryWin());
  document.addEventListener("keydown", (e) => e.key === "Escape" && closeEntryWin());
}

const say = (text: string) => {
  log(text);
  toast(text);
};

export function registerLog(): void {
  setStoreEnv({ say, station: () => ({ call: ownCall(), grid: ownGrid() }), redraw: txRenderLog, chime: () => hooks.chime?.() });
  setStationEnv(ownGrid);
  setEntryEnv(ownGrid);
  setBandLabel((hz) => bandText(bandName(hz)));
  // Loaded before the stored view is entered, so a reload straight into the log shows it.
  // Built with the other views' markup, so the shell folds its module like any other.
  onStart("basics", "Log-Ansicht", build);
  onStart("front", "QSO-Log", () => {
    wire();
    loadLog();
    renderSmall();
  });
  onViewEnter("log", () => {
    logvRender();
    setTimeout(() => void logLocFill(true), 800);
  });
}
