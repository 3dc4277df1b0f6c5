// The log entry window: QRZ panel, the contact's rows and a map of both stations.
import type * as Leaflet from "leaflet";
import { el, esc } from "../shell/dom";
import { load } from "../shell/storage";
import { createMap, TILES, type MapView, type TileKind, type LatLng } from "../map";
import { bandName, bandText, type LogEntry } from "./entry";
import { distBearing, gridToLatLon, type LatLon } from "./locator";
import { qrzPosition, qrzShow, type QrzData } from "./station";

export const MAP_FAIL = "Die Karte konnte nicht geladen werden (keine Internetverbindung?).";
export const NO_PLACE = "Kein Standort bekannt (kein Locator im Log, QRZ ohne Koordinaten).";
export const SPLIT_HINT = "Eintrag in der Liste anklicken – hier erscheinen QRZ-Infos, QSO-Daten und Karte.";

const NEAR_KM = 30;
const FIT_PAD_PX = 40;
const MAX_ZOOM = 9;
const ALONE_ZOOM = 6;

let ownGrid: () => string = () => "";
export function setEntryEnv(grid: () => string): void {
  ownGrid = grid;
}

let map: MapView | null = null;
let layers: Leaflet.LayerGroup | null = null;
let shownEntry: LogEntry | null = null;

export const entryShown = (): LogEntry | null => shownEntry;

const fmtDate = (t: string) => t.slice(8, 10) + "." + t.slice(5, 7) + "." + t.slice(0, 4) + " " + t.slice(11, 16) + " UTC";
const qrzText = (s: string | undefined) => (s === "ok" ? "übertragen ✓" : s === "offen" ? "noch offen" : "nicht übertragen");

function rowsHtml(e: LogEntry): string {
  const band = bandText(bandName(e.freq));
  const rows: Array<[string, string]> = [
    ["Datum/Zeit", fmtDate(e.t)],
    ["Frequenz", e.freq > 0 ? (e.freq / 1e6).toFixed(5) + " MHz" + (band ? " · " + band : "") : ""],
    ["Betriebsart", e.mode],
    ["RST gesendet", e.sent + (e.stx ? " " + e.stx : "")],
    ["RST erhalten", e.rcvd + (e.srx ? " " + e.srx : "")],
    ["Locator", e.grid],
    ["Eigene Station", [e.my, e.myGrid].filter(Boolean).join(" · ")],
    ["QRZ-Logbuch", qrzText(e.qrz)],
  ];
  return rows.map(([k, v]) => `<tr><th>${esc(k)}</th><td>${esc(v)}</td></tr>`).join("");
}

// The box lives in the dialog or in the side panel of the split layout.
function box(): HTMLElement | null {
  return el("logEntryBox");
}

export function placeEntryBox(split: boolean): void {
  const b = box();
  const host = split ? el("logvSide") : el("logEntrySlot");
  if (b && host && b.parentElement !== host) host.append(b);
  map?.resized();
}

export function showEntry(e: LogEntry, split: boolean): void {
  shownEntry = e;
  placeEntryBox(split);
  const b = box();
  if (!b) return;
  b.hidden = false;
  el("logvHint")?.setAttribute("hidden", "");
  if (!split) el("logEntryWin")?.removeAttribute("hidden");
  el("logEntryRows")!.innerHTML = rowsHtml(e);
  void drawMap(e, null);
  void qrzShow({ call: e.call, grid: e.grid }, "logQrz").then((d) => {
    if (d && shownEntry === e) void drawMap(e, d);
  });
}

// Back to the hint, e.g. when the entry shown was deleted.
export function clearEntry(): void {
  shownEntry = null;
  const b = box();
  if (b) b.hidden = true;
  el("logvHint")?.removeAttribute("hidden");
  el("logEntryWin")?.setAttribute("hidden", "");
}

export function closeEntryWin(): void {
  el("logEntryWin")?.setAttribute("hidden", "");
}

function tileKind(): TileKind {
  const v = load("ravik-psk-tiles") ?? "";
  return v in TILES ? (v as TileKind) : "osmdark";
}

const ll = (p: LatLon): LatLng => [p.lat, p.lon];

async function drawMap(e: LogEntry, d: QrzData | null): Promise<void> {
  const host = el("logEntryMap");
  const msg = el("logEntryMapMsg");
  if (!host || !msg) return;
  const there = qrzPosition(d, e.grid);
  const me = gridToLatLon(e.myGrid || ownGrid());
  if (!there) {
    host.hidden = true;
    msg.textContent = NO_PLACE;
    msg.hidden = false;
    return;
  }
  try {
    if (!map) {
      host.hidden = false;
      map = await createMap(host, { minZoom: 1, maxZoom: 18, bounds: "firm" });
      map.tiles(tileKind());
      layers = map.group();
    }
  } catch {
    host.hidden = true;
    msg.textContent = MAP_FAIL;
    msg.hidden = false;
    return;
  }
  if (shownEntry !== e || !layers) return;
  host.hidden = false;
  msg.hidden = true;
  map.resized();
  layers.clearLayers();
  const other = map.circle(layers, ll(there), { radius: 7, color: "#fff", weight: 2, fillColor: "#f29a38", fillOpacity: 0.9 });
  map.tooltip(other, e.call, { permanent: true, offset: [0, -8], className: "logMapLabel" });
  if (!me) return map.setView(ll(there), ALONE_ZOOM, false);
  map.ownMarker(layers, ll(me), e.my || "Eigene Station");
  map.line(layers, [ll(me), ll(there)], { color: "#f29a38", weight: 2, dashArray: "6 6", ignorePointer: true });
  if (distBearing(me, there).km < NEAR_KM) map.setView(ll(there), MAX_ZOOM, false);
  else map.fitPoints([ll(me), ll(there)], FIT_PAD_PX, MAX_ZOOM);
}

export const ENTRY_HTML = `
<div id="logEntryWin" class="dlg" hidden>
  <div class="dlgBox" role="dialog" aria-label="Logeintrag">
    <div class="dlgHead"><span>Logeintrag</span><button type="button" class="close" id="logEntryClose" aria-label="Schließen">✕</button></div>
    <div id="logEntrySlot">
      <div id="logEntryBox" hidden>
        <div class="logEntryCols">
          <div><div id="logQrzPanel" class="qrzPanel"></div><table id="logEntryRows" class="qrzRows"></table></div>
          <div class="logEntryMapCol"><div id="logEntryMap" class="logEntryMap"></div><p id="logEntryMapMsg" class="later" hidden></p></div>
        </div>
      </div>
    </div>
  </div>
</div>`;
