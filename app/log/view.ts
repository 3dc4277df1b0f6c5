// The log view: search, filters, sorting, 250-row pages, statistics, column widths and the row menu.
import { el, esc } from "../shell/dom";
import { log } from "../shell/log";
import { toast } from "../shell/toast";
import { load, loadJSON, save, saveJSON, isPlainObject } from "../shell/storage";
import { bandName, bandText, type LogEntry } from "./entry";
import { clearEntry, entryShown, placeEntryBox, showEntry, SPLIT_HINT } from "./entrywin";
import { qrzUrl } from "./station";
import { sortEntries, type SortKey } from "./sort";
import { book, logDelete, logKm } from "./store";

export const PAGE = 250;
const COLW_KEY = "ravik-logv-colw";
const LAYOUT_KEY = "ravik-log-layout";
const MIN_COL_PX = 30;
const EDGE_PX = 6;
const LAND_MIN_PX = 160;

const COLS: ReadonlyArray<{ head: string; key: SortKey | null; widest: string }> = [
  { head: "Datum", key: "t", widest: "00.00.0000" },
  { head: "UTC", key: "t", widest: "00:00" },
  { head: "Rufzeichen", key: "call", widest: "WW0WWW/WW" },
  { head: "Land", key: "land", widest: "" }, // takes the rest
  { head: "Name", key: "name", widest: "Wwwwwwwww Wwwwww" },
  { head: "Ort", key: "qth", widest: "Wwwwwwwwwwww" },
  { head: "Locator", key: "grid", widest: "WW00ww ●" },
  { head: "km", key: "km", widest: "00000" },
  { head: "Band", key: "band", widest: "11 m CB" },
  { head: "MHz", key: "freq", widest: "000.0000" },
  { head: "Modus", key: "mode", widest: "RTTY" },
  { head: "RST ges.", key: null, widest: "+00 0000" },
  { head: "RST erh.", key: null, widest: "+00 0000" },
  { head: "QRZ", key: "qrz", widest: "Import" },
];
export const MODES = ["FT8", "FT4", "CW", "RTTY", "SSB"];

export const logv = { sort: "t" as SortKey, asc: false, page: 0, sig: "", qrzLoading: false };

let countryOf: (call: string) => string = () => "";
let flagOf: (country: string) => string = () => "display:none";
export function setCountrySource(country: (call: string) => string, flag: (name: string) => string): void {
  countryOf = country;
  flagOf = flag;
}

export const isSplit = (): boolean => load(LAYOUT_KEY) === "split";

const val = (id: string) => el<HTMLInputElement | HTMLSelectElement>(id)?.value ?? "";

function filtered(): LogEntry[] {
  const q = val("logvSearch").trim().toUpperCase();
  const band = val("logvBand");
  const mode = val("logvMode");
  const qrz = val("logvQrz");
  return book.log.filter(
    (e) =>
      (!q || e.call.toUpperCase().includes(q) || e.grid.toUpperCase().includes(q)) &&
      (!band || bandName(e.freq) === band) &&
      (!mode || e.mode === mode) &&
      (!qrz || (qrz === "ok" ? e.qrz === "ok" : !!e.qrz && e.qrz !== "ok")),
  );
}

const pl = (n: number) => n + " QSO" + (n === 1 ? "" : "s");
const openCount = () => book.log.filter((e) => e.qrz && e.qrz !== "ok").length;
const qrzCell = (e: LogEntry) => (e.qrz === "ok" ? "✓" : e.qrz ? "offen" : e.imp ? "Import" : "—");
const withNr = (r: string, nr: string | undefined) => esc(r) + (nr ? ` <small>${esc(nr)}</small>` : "");

function fillBandList(): void {
  const sel = el<HTMLSelectElement>("logvBand");
  if (!sel) return;
  const had = sel.value;
  const names = [...new Set(book.log.map((e) => bandName(e.freq)).filter(Boolean))].sort((a, b) => Number(b) - Number(a));
  sel.innerHTML = `<option value="">alle Bänder</option>` + names.map((n) => `<option value="${n}">${esc(bandText(n))}</option>`).join("");
  sel.value = names.includes(had) ? had : "";
}

let shownRows: LogEntry[] = [];

export function logvRender(): void {
  const body = el("logvBody");
  if (!body) return;
  fillBandList();
  const sig = [val("logvSearch"), val("logvBand"), val("logvMode"), val("logvQrz"), logv.sort, logv.asc].join("|");
  if (sig !== logv.sig) logv.page = 0;
  logv.sig = sig;
  const list = sortEntries(filtered(), logv.sort, logv.asc, (e) => logKm(e), countryOf);
  const pages = Math.max(1, Math.ceil(list.length / PAGE));
  logv.page = Math.min(Math.max(0, logv.page), pages - 1);
  const from = logv.page * PAGE;
  shownRows = list.slice(from, from + PAGE);
  body.innerHTML = shownRows
    .map((e, i) => {
      const land = countryOf(e.call);
      const km = logKm(e);
      const band = bandText(bandName(e.freq));
      return (
        `<tr data-i="${i}"${e === entryShown() ? ' class="sel"' : ""}>` +
        `<td>${e.t.slice(8, 10)}.${e.t.slice(5, 7)}.${e.t.slice(0, 4)}</td><td>${esc(e.t.slice(11, 16))}</td>` +
        `<td><a href="${esc(qrzUrl(e.call))}" target="_blank" rel="noopener">${esc(e.call)}</a></td>` +
        `<td>${land ? `<i class="flag" style="${flagOf(land)}"></i>` + esc(land) : ""}</td>` +
        `<td>${esc(e.name ?? "")}</td><td>${esc(e.qth ?? "")}</td>` +
        `<td${e.gridQrz ? ' class="fromQrz" title="Locator von QRZ.com ergänzt"' : ""}>${esc(e.grid)}</td>` +
        `<td class="num">${km === null ? "" : km}</td><td>${esc(band)}</td>` +
        `<td class="num">${e.freq > 0 ? (e.freq / 1e6).toFixed(4) : ""}</td><td>${esc(e.mode)}</td>` +
        `<td>${withNr(e.sent, e.stx)}</td><td>${withNr(e.rcvd, e.srx)}</td><td>${qrzCell(e)}</td></tr>`
      );
    })
    .join("");
  const empty = el("logvEmpty")!;
  empty.hidden = list.length > 0;
  empty.textContent = book.log.length === 0
    ? "Noch keine QSOs im Log. QSOs aus FT8/FT4, CW, RTTY und SSB („Loggen“) erscheinen hier."
    : "Kein QSO passt zum Filter.";
  const pager = el("logvPager")!;
  pager.hidden = pages <= 1;
  el("logvPageText")!.textContent =
    "Seite " + (logv.page + 1) + " von " + pages + " · QSO " + (list.length ? from + 1 : 0) + "–" + (from + shownRows.length) + " von " + list.length;
  const k = openCount();
  el("logvStats")!.textContent =
    list.length + (list.length !== book.log.length ? " von " + book.log.length : "") + " QSO" + (list.length === 1 ? "" : "s") +
    " · " + new Set(list.map((e) => e.call)).size + " Rufzeichen" + (k > 0 ? " · QRZ: " + k + " offen" : "");
  markSort();
  applyWidths();
}

function markSort(): void {
  const ths = el("logvHead")?.querySelectorAll("th") ?? [];
  ths.forEach((th, i) => {
    const c = COLS[i]!;
    const on = c.key === logv.sort && !(c.key === "t" && c.head !== "Datum");
    th.dataset.mark = on ? (logv.asc ? "▲" : "▼") : "";
  });
}

// --- column widths

let measuredFor = "";
let autoW: number[] = [];

function applyWidths(): void {
  const table = el<HTMLTableElement>("logvTable");
  const cols = el("logvCols")?.children;
  if (!table || !cols) return;
  // The shorthand reads empty while numeric variants are set, so the font is put together here.
  const cs = getComputedStyle(table);
  const font = cs.fontSize + " " + cs.fontFamily;
  const key = font + "|" + isSplit();
  if (key !== measuredFor) {
    const ctx = document.createElement("canvas").getContext("2d");
    if (ctx) {
      const width = (text: string, weight: string) => {
        ctx.font = weight + " " + font;
        return ctx.measureText(text).width;
      };
      autoW = COLS.map((c) => Math.ceil(Math.max(width(c.widest, "400"), width(c.head + " ▼", "600"))) + 16);
      measuredFor = key;
    }
  }
  const dragged = loadJSON(COLW_KEY, isPlainObject) ?? {};
  let sum = 0;
  COLS.forEach((c, i) => {
    const d = Number(dragged[i]);
    const w = d >= MIN_COL_PX ? d : c.widest ? (autoW[i] ?? 0) : 0;
    sum += w;
    (cols[i] as HTMLElement).style.width = w ? w + "px" : "";
  });
  // The country keeps some room; a narrow list scrolls sideways instead.
  table.style.minWidth = sum + LAND_MIN_PX + "px";
}

function wireWidths(): void {
  const head = el("logvHead");
  if (!head) return;
  let drag: { i: number; x: number; w: number } | null = null;
  let justDragged = false;
  // By position: while the pointer is captured, events name the row, not the cell.
  const edgeOf = (e: MouseEvent): number =>
    [...head.querySelectorAll("th")].findIndex((th) => {
      const r = th.getBoundingClientRect();
      return e.clientX <= r.right && r.right - e.clientX <= EDGE_PX;
    });
  head.addEventListener("pointerdown", (e) => {
    const i = edgeOf(e);
    if (i < 0) return;
    const th = head.querySelectorAll("th")[i]!;
    drag = { i, x: e.clientX, w: th.getBoundingClientRect().width };
    head.setPointerCapture(e.pointerId);
    e.preventDefault();
  });
  head.addEventListener("pointermove", (e) => {
    if (!drag) return;
    const w = Math.max(MIN_COL_PX, Math.round(drag.w + e.clientX - drag.x));
    (el("logvCols")!.children[drag.i] as HTMLElement).style.width = w + "px";
  });
  head.addEventListener("pointerup", (e) => {
    if (!drag) return;
    const w = Math.max(MIN_COL_PX, Math.round(drag.w + e.clientX - drag.x));
    if (w !== Math.round(drag.w)) {
      const all = loadJSON(COLW_KEY, isPlainObject) ?? {};
      all[drag.i] = w;
      saveJSON(COLW_KEY, all);
    }
    drag = null;
    justDragged = true; // the click that follows is not a sort click
    setTimeout(() => (justDragged = false), 0);
  });
  head.addEventListener("dblclick", (e) => {
    const i = edgeOf(e);
    if (i < 0) return;
    const all = loadJSON(COLW_KEY, isPlainObject) ?? {};
    delete all[i];
    saveJSON(COLW_KEY, all);
    applyWidths();
  });
  head.addEventListener("click", (e) => {
    if (justDragged || edgeOf(e) >= 0) return;
    const th = (e.target as HTMLElement).closest("th");
    const c = th ? COLS[[...head.querySelectorAll("th")].indexOf(th)] : undefined;
    if (!c?.key) return;
    if (c.key === logv.sort) logv.asc = !logv.asc;
    else {
      logv.sort = c.key;
      logv.asc = c.key !== "t";
    }
    logvRender();
  });
}

// --- row menu

let menuEntry: LogEntry | null = null;
let armed = false;

function closeMenu(): void {
  const m = el("logvMenu");
  if (m) m.hidden = true;
  menuEntry = null;
  armed = false;
}

function openMenu(e: LogEntry, x: number, y: number): void {
  const m = el("logvMenu");
  if (!m) return;
  menuEntry = e;
  armed = false;
  m.innerHTML =
    `<div class="menuHead">${esc(e.call)} · ${e.t.slice(8, 10)}.${e.t.slice(5, 7)}. ${esc(e.t.slice(11, 16))}</div>` +
    `<button type="button" data-act="info">Infos anzeigen</button>` +
    `<button type="button" data-act="qrz">Auf QRZ.com öffnen</button>` +
    `<button type="button" data-act="del" class="danger">Löschen</button>`;
  m.hidden = false;
  m.style.left = Math.min(x, innerWidth - m.offsetWidth - 4) + "px";
  m.style.top = Math.min(y, innerHeight - m.offsetHeight - 4) + "px";
}

function deleteEntry(e: LogEntry): void {
  if (!logDelete(e)) return;
  if (entryShown() === e) clearEntry();
  log(
    "QSO aus dem Log gelöscht: " + e.call + " " + e.mode + " " + e.t.slice(0, 10) + " " + e.t.slice(11, 16) + " UTC" +
    (e.qrz === "ok" ? " (im QRZ-Logbuch bleibt es stehen – dort bei Bedarf von Hand löschen)" : "") + ".",
  );
  toast("QSO mit " + e.call + " gelöscht.");
}

function wireMenu(): void {
  const m = el("logvMenu");
  if (!m) return;
  m.addEventListener("click", (ev) => {
    const act = (ev.target as HTMLElement).closest<HTMLElement>("[data-act]")?.dataset.act;
    const e = menuEntry;
    if (!act || !e) return;
    if (act === "del" && !armed) {
      armed = true;
      (ev.target as HTMLElement).textContent = "Wirklich löschen?";
      (ev.target as HTMLElement).classList.add("armed");
      return;
    }
    closeMenu();
    if (act === "info") showEntry(e, isSplit());
    else if (act === "qrz") window.open(qrzUrl(e.call), "_blank", "noopener");
    else if (act === "del") deleteEntry(e);
  });
  document.addEventListener("pointerdown", (ev) => {
    if (!m.hidden && !m.contains(ev.target as Node)) closeMenu();
  });
  document.addEventListener("keydown", (ev) => ev.key === "Escape" && closeMenu());
  document.addEventListener("scroll", () => !m.hidden && closeMenu(), true);
  window.addEventListener("resize", closeMenu);
  window.addEventListener("blur", closeMenu);
}

// --- layout and wiring

function applyLayout(): void {
  const split = isSplit();
  el("logvMain")?.classList.toggle("split", split);
  el("logvSide")!.hidden = !split;
  for (const b of document.querySelectorAll<HTMLElement>("[data-log-layout]")) b.classList.toggle("active", (b.dataset.logLayout === "split") === split);
  if (split && !entryShown()) clearEntry();
  placeEntryBox(split);
}

export function wireLogView(): void {
  wireWidths();
  wireMenu();
  for (const id of ["logvSearch", "logvBand", "logvMode", "logvQrz"]) el(id)?.addEventListener(id === "logvSearch" ? "input" : "change", logvRender);
  el("logvPager")?.addEventListener("click", (ev) => {
    const pg = (ev.target as HTMLElement).closest<HTMLElement>("[data-pg]")?.dataset.pg;
    if (!pg) return;
    logv.page = pg === "first" ? 0 : pg === "prev" ? logv.page - 1 : pg === "next" ? logv.page + 1 : Infinity;
    logvRender();
  });
  const body = el("logvBody")!;
  const rowOf = (ev: Event) => {
    const tr = (ev.target as HTMLElement).closest<HTMLElement>("tr[data-i]");
    return tr ? shownRows[Number(tr.dataset.i)] : undefined;
  };
  body.addEventListener("click", (ev) => {
    if ((ev.target as HTMLElement).closest("a")) return;
    const e = rowOf(ev);
    if (e && isSplit()) {
      showEntry(e, true);
      logvRender();
    }
  });
  body.addEventListener("dblclick", (ev) => {
    const e = rowOf(ev);
    if (e && !isSplit()) showEntry(e, false);
  });
  body.addEventListener("contextmenu", (ev) => {
    const e = rowOf(ev);
    if (!e) return;
    ev.preventDefault();
    openMenu(e, ev.clientX, ev.clientY);
  });
  for (const b of document.querySelectorAll<HTMLElement>("[data-log-layout]")) {
    b.addEventListener("click", () => {
      save(LAYOUT_KEY, b.dataset.logLayout === "split" ? "split" : "list");
      applyLayout();
      logvRender();
    });
  }
  applyLayout();
}

export const VIEW_HTML = `
<div id="logv" class="logv">
  <div class="logvBar">
    <input id="logvSearch" type="search" placeholder="Rufzeichen oder Locator" autocomplete="off" spellcheck="false">
    <select id="logvBand"><option value="">alle Bänder</option></select>
    <select id="logvMode"><option value="">alle Betriebsarten</option>${MODES.map((m) => `<option>${m}</option>`).join("")}</select>
    <select id="logvQrz"><option value="">QRZ: alle</option><option value="open">QRZ: noch offen</option><option value="ok">QRZ: übertragen</option></select>
    <button type="button" id="logvImport">ADIF importieren</button><input type="file" id="logvFile" accept=".adi,.adif,.txt" hidden>
    <button type="button" id="logvExport">ADIF speichern</button>
    <button type="button" id="logvLoc">Locator von QRZ</button>
    <span id="logvQrzSlot"></span>
    <span class="seg"><button type="button" data-log-layout="list">Liste</button><button type="button" data-log-layout="split">Geteilt</button></span>
  </div>
  <div class="logvInfo"><span id="logvStats"></span>
    <span id="logvPager" hidden><button type="button" data-pg="first">«</button><button type="button" data-pg="prev">‹</button><span id="logvPageText"></span><button type="button" data-pg="next">›</button><button type="button" data-pg="last">»</button></span>
  </div>
  <div id="logvMain" class="logvMain">
    <div class="logvList">
      <table id="logvTable"><colgroup id="logvCols">${COLS.map(() => "<col>").join("")}</colgroup>
        <thead><tr id="logvHead">${COLS.map((c) => `<th${c.key ? ' class="sortable"' : ""}>${esc(c.head)}</th>`).join("")}</tr></thead>
        <tbody id="logvBody"></tbody></table>
      <p id="logvEmpty" class="later"></p>
    </div>
    <aside id="logvSide" hidden><p id="logvHint" class="later">${esc(SPLIT_HINT)}</p></aside>
  </div>
</div>
<div id="logvMenu" class="menu logvMenu" hidden></div>`;
