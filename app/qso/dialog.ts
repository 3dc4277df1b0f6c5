// The QSO dialog: pre-filled from the calling view, duplicate line, optional lookup, contest numbers,
// saved at most once per opening into the log (and the QRZ logbook when a key is set).
import { el, esc, load, log, save, toast } from "../shell";
import { state } from "../cat";
import { logAdd, book, type LogEntry } from "../log";
import { distBearing, gridToLatLon } from "../log/locator";
import { buildEntry, defaultReport, dupCheck, lookable, readNr, type QsoFields } from "./model";

export interface QsoOpen {
  mode: string;
  call?: string;
  sent?: string;
  rcvd?: string;
  srx?: string;
  hz?: number;
  done?: () => void;
}

export interface QrzHit {
  name?: string;
  grid?: string;
  addr2?: string;
  country?: string;
}

// Filled by the parts that own them: the QRZ lookup and upload, and what must happen before opening.
export interface QsoHooks {
  lookup: ((call: string) => Promise<QrzHit | null>) | null;
  lookupOn: () => boolean; // QRZ access is configured
  upload: ((e: LogEntry) => void) | null;
  autoUpload: () => boolean;
  opening: Array<() => void>;
  country: (call: string) => string;
  flag: (country: string) => string; // the flag's inline style
}
const hooks: QsoHooks = {
  lookup: null, lookupOn: () => true, upload: null, autoUpload: () => false, opening: [], country: () => "", flag: () => "display:none",
};

export function onQso(h: Partial<Omit<QsoHooks, "opening">> & { opening?: () => void }): void {
  const { opening, ...rest } = h;
  Object.assign(hooks, rest);
  if (opening) hooks.opening.push(opening);
}

const CT_ON = "ravik-contest";
const CT_NR = "ravik-contest-nr";
export const ct = {
  get on(): boolean {
    return load(CT_ON) === "1";
  },
  set on(v: boolean) {
    save(CT_ON, v ? "1" : "0");
  },
  get nr(): number {
    return readNr(load(CT_NR));
  },
  set nr(v: number) {
    save(CT_NR, String(v));
  },
};

const HTML = `<div class="qsoDlg" id="qsoDlg" hidden>
<form class="qsoBox" id="qsoForm" autocomplete="off">
  <h3 id="qsoTitle">QSO loggen</h3>
  <div class="qsoInfo" id="qsoInfo"></div>
  <div class="qsoGrid">
    <label>Rufzeichen <input type="text" id="qsoCall" maxlength="12"></label>
    <label>Gesendet <input type="text" id="qsoSent" maxlength="8"></label>
    <label>Erhalten <input type="text" id="qsoRcvd" maxlength="8"></label>
    <label>Name <input type="text" id="qsoName" maxlength="40"></label>
    <label>Locator <input type="text" id="qsoGrid" maxlength="8"></label>
    <label>Datum (UTC) <input type="text" id="qsoDate" maxlength="10"></label>
    <label>Zeit (UTC) <input type="text" id="qsoTime" maxlength="8"></label>
    <label>Frequenz (MHz) <input type="text" id="qsoMhz" maxlength="14"></label>
    <label>Betriebsart <input type="text" id="qsoMode" maxlength="10"></label>
  </div>
  <div class="qsoContest"><label><input type="checkbox" id="qsoCt"> Contest-Nummern</label>
    <label>Nr. gesendet <input type="text" id="qsoStx" maxlength="5" inputmode="numeric"></label>
    <label>Nr. erhalten <input type="text" id="qsoSrx" maxlength="8"></label>
    <button type="button" id="qsoCtReset">Zurücksetzen</button></div>
  <div class="qsoDup" id="qsoDup"></div>
  <div class="qsoQrz" id="qsoQrz"></div>
  <div class="qsoBtns"><button type="submit" id="qsoSave">Speichern</button> <button type="button" id="qsoCancel">Abbrechen</button></div>
</form></div>`;

const CSS = `.qsoDlg{position:fixed;inset:0;background:rgba(0,0,0,.45);display:flex;align-items:center;justify-content:center;z-index:50}
.qsoDlg[hidden]{display:none}
.qsoBox{background:var(--panel,#1c2430);padding:14px 18px;border-radius:10px;min-width:420px;max-width:640px}
.qsoGrid{display:grid;grid-template-columns:1fr 1fr 1fr;gap:6px 10px}
.qsoGrid label,.qsoContest label{display:flex;flex-direction:column;font-size:12px}
.qsoContest{display:flex;gap:10px;align-items:end;margin:8px 0}
.qsoDup{font-size:13px;min-height:1.3em}.qsoDup.dup{color:#ff5252}
.qsoQrz,.qsoInfo{font-size:12px;opacity:.9;min-height:1.2em}
.qsoBtns{margin-top:10px;text-align:right}`;

let cur: QsoOpen | null = null;
let saved = false;
let looked = "";
let lookTimer: ReturnType<typeof setTimeout> | undefined;
let resetArmed = 0;
const v = (id: string) => el<HTMLInputElement>(id)?.value ?? "";
const setV = (id: string, t: string) => {
  const i = el<HTMLInputElement>(id);
  if (i) i.value = t;
};
const hasKey = () => v("qrzKey").trim() !== "";
const pad3 = (n: number) => String(n).padStart(3, "0");

export function qsoOpen(o: QsoOpen): void {
  for (const fn of hooks.opening) fn();
  cur = o;
  saved = false;
  looked = "";
  const now = new Date();
  el("qsoTitle")!.textContent = o.mode + "-QSO loggen";
  el("qsoInfo")!.textContent = hasKey()
    ? "Wird ins Log und ins QRZ-Logbuch eingetragen."
    : "Wird ins Log eingetragen. Für QRZ fehlt der Logbuch-API-Schlüssel (Einstellungen).";
  setV("qsoCall", (o.call ?? "").toUpperCase());
  setV("qsoSent", o.sent || defaultReport(o.mode));
  setV("qsoRcvd", o.rcvd || defaultReport(o.mode));
  setV("qsoName", "");
  setV("qsoGrid", "");
  setV("qsoDate", now.toISOString().slice(0, 10));
  setV("qsoTime", now.toISOString().slice(11, 19));
  setV("qsoMhz", ((o.hz ?? state.freq) / 1e6).toFixed(6));
  setV("qsoMode", o.mode);
  el<HTMLInputElement>("qsoCt")!.checked = ct.on;
  setV("qsoStx", pad3(ct.nr));
  setV("qsoSrx", o.srx ?? "");
  el("qsoQrz")!.textContent = "";
  el("qsoDlg")!.hidden = false;
  typed();
  const focus = o.call ? (ct.on && !o.srx ? "qsoSrx" : "qsoRcvd") : "qsoCall";
  el<HTMLInputElement>(focus)?.focus();
}

export function qsoClose(): void {
  clearTimeout(lookTimer);
  cur = null;
  const d = el("qsoDlg");
  if (d) d.hidden = true;
}

export const qsoIsOpen = (): boolean => cur !== null;

function typed(): void {
  const call = v("qsoCall").trim().toUpperCase();
  const dup = el("qsoDup")!;
  if (!lookable(call)) {
    dup.textContent = "";
    return;
  }
  const r = dupCheck(call, book.log, Math.round(Number(v("qsoMhz").replace(",", ".")) * 1e6), v("qsoMode"));
  dup.textContent = r.text;
  dup.classList.toggle("dup", r.dup);
  clearTimeout(lookTimer);
  lookTimer = setTimeout(() => void lookup(call), 600);
}

async function lookup(call: string): Promise<void> {
  const box = el("qsoQrz")!;
  const land = hooks.country(call);
  const flag = land ? `<span class="flag" style="${esc(hooks.flag(land))}"></span>` : "";
  box.innerHTML = flag + esc(land);
  if (!hooks.lookup || !hooks.lookupOn() || looked === call) return;
  looked = call;
  box.innerHTML = flag + esc((land ? land + " · " : "") + "QRZ …");
  try {
    const hit = await hooks.lookup(call);
    if (v("qsoCall").trim().toUpperCase() !== call || !cur) return; // answer for an old call
    if (!hit) {
      box.innerHTML = flag + esc((land ? land + " · " : "") + "bei QRZ nicht gefunden");
      return;
    }
    if (hit.name && !v("qsoName")) setV("qsoName", hit.name);
    if (hit.grid && !v("qsoGrid")) setV("qsoGrid", hit.grid.slice(0, 4).toUpperCase() + hit.grid.slice(4, 6).toLowerCase());
    const here = gridToLatLon(v("myGrid"));
    const there = hit.grid ? gridToLatLon(hit.grid) : null;
    const km = here && there ? distBearing(here, there).km.toLocaleString("de-DE") + " km" : "";
    // QRZ texts are shown as text, never as markup.
    box.innerHTML = flag + [hit.name, hit.addr2, hit.country, km].filter(Boolean).map((t) => esc(t!)).join(" · ");
  } catch (e) {
    if (v("qsoCall").trim().toUpperCase() === call) box.textContent = "QRZ: " + (e instanceof Error ? e.message : String(e));
  }
}

function fields(): QsoFields {
  return {
    call: v("qsoCall"), sent: v("qsoSent"), rcvd: v("qsoRcvd"), name: v("qsoName"), grid: v("qsoGrid"),
    date: v("qsoDate"), time: v("qsoTime"), mhz: v("qsoMhz"), mode: v("qsoMode").trim() || cur?.mode || "SSB",
    contest: !!el<HTMLInputElement>("qsoCt")?.checked, stx: v("qsoStx"), srx: v("qsoSrx"),
  };
}

export function qsoSave(): void {
  if (!cur || saved) return;
  const own = { call: v("myCall").trim().toUpperCase(), grid: v("myGrid").trim(), qrzKey: hasKey() };
  const r = buildEntry(fields(), ct.nr, own, new Date());
  if ("error" in r) return void toast(r.error);
  saved = true;
  const e = r.entry;
  if (r.nextNr !== undefined) ct.nr = r.nextNr;
  logAdd(e);
  if (hasKey() && (e.mode === "SSB" || hooks.autoUpload())) hooks.upload?.(e);
  const done = cur.done;
  try {
    done?.();
  } finally {
    const when = e.t.slice(0, 10) + " " + e.t.slice(11, 19);
    const nr = e.stx || e.srx ? " · Nr. " + (e.stx ?? "") + "/" + (e.srx ?? "") : "";
    log("QSO geloggt: " + e.call + " " + e.mode + " " + (e.freq / 1e6).toFixed(6) + " MHz, " + when + " UTC, gesendet " + e.sent + ", erhalten " + e.rcvd + nr);
    toast("QSO mit " + e.call + " geloggt.");
    qsoClose();
  }
}

function resetNr(): void {
  const b = el("qsoCtReset")!;
  if (Date.now() - resetArmed > 3000) {
    resetArmed = Date.now();
    b.textContent = "Sicher?";
    setTimeout(() => (b.textContent = "Zurücksetzen"), 3000);
    return;
  }
  resetArmed = 0;
  b.textContent = "Zurücksetzen";
  ct.nr = 1;
  setV("qsoStx", "001");
  toast("Contest-Nummer auf 001 zurückgesetzt.");
}

export function buildQso(): void {
  document.body.insertAdjacentHTML("beforeend", HTML);
  const st = document.createElement("style");
  st.textContent = CSS;
  document.head.appendChild(st);
  const dlg = el("qsoDlg")!;
  el("qsoForm")!.addEventListener("submit", (e) => {
    e.preventDefault();
    qsoSave();
  });
  el("qsoCall")!.addEventListener("input", typed);
  el("qsoStx")!.addEventListener("input", () => setV("qsoStx", v("qsoStx").replace(/\D/g, "").slice(0, 5)));
  el("qsoCt")!.addEventListener("change", () => (ct.on = !!el<HTMLInputElement>("qsoCt")?.checked));
  el("qsoCtReset")!.addEventListener("click", resetNr);
  el("qsoCancel")!.addEventListener("click", qsoClose);
  dlg.addEventListener("pointerdown", (e) => {
    if (e.target === dlg) qsoClose();
  });
  // Keys typed here stay here, except Escape and the space key-up: the talk key and keyer must see them.
  for (const type of ["keydown", "keyup"] as const) {
    dlg.addEventListener(type, (e) => {
      if (e.key !== "Escape" && !(type === "keyup" && e.code === "Space")) e.stopPropagation();
    });
  }
  // Escape closes wherever the focus is, also outside the dialog.
  document.addEventListener("keydown", (e) => {
    if (e.key === "Escape" && cur) qsoClose();
  });
}
