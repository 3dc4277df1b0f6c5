// The station information panel: what is known locally about a call, and QRZ data once a lookup answers.
import { el, errText, esc } from "../shell/dom";
import { distBearing, gridToLatLon, type LatLon } from "./locator";
import { book } from "./store";

export type QrzData = Record<string, string>;
export interface QrzAnswer {
  data: QrzData | null;
  error: string;
  sub: string; // subscription text; "non-subscriber" without the XML subscription
}
export interface StationInfo {
  call: string;
  grid?: string;
  snr?: number;
  hz?: number;
  text?: string; // a decoded message
  slot?: number;
  psk?: string; // a PSK Reporter note
}
export type PanelPrefix = "qrz" | "pskQrz" | "logQrz";

// Supplied by the QRZ lookup; until then the panel shows only what is known locally.
export interface QrzSource {
  on: () => boolean;
  lookup: (call: string) => Promise<QrzAnswer>;
}
let source: QrzSource | null = null;
export function setQrzSource(s: QrzSource): void {
  source = s;
}
let ownGrid: () => string = () => "";
let answer: ((info: StationInfo) => void) | null = null;
export function setStationEnv(grid: () => string, answerFn?: (info: StationInfo) => void): void {
  ownGrid = grid;
  if (answerFn) answer = answerFn;
}

export const OFF_TEXT = "QRZ-Abfrage aus. Zugang in den Einstellungen eintragen, dann erscheinen hier Name, Ort und Foto.";
export const qrzUrl = (call: string): string => "https://www.qrz.com/db/" + encodeURIComponent(call);

const current = new Map<PanelPrefix, string>();
const shown = new Map<PanelPrefix, StationInfo>();

const fmtKm = (km: number) => km.toLocaleString("de-DE");

// QRZ coordinates when given, else a locator.
export function qrzPosition(d: QrzData | null, grid: string | undefined): LatLon | null {
  const lat = Number(d?.lat);
  const lon = Number(d?.lon);
  if (d?.lat && d?.lon && Number.isFinite(lat) && Number.isFinite(lon) && Math.abs(lat) <= 90 && Math.abs(lon) <= 180) return { lat, lon };
  return gridToLatLon(d?.grid || grid || "");
}

function rows(info: StationInfo, d: QrzData | null): Array<[string, string]> {
  const out: Array<[string, string]> = [];
  const add = (k: string, v: string | undefined) => v && out.push([k, v]);
  if (d) {
    add("Name", [d.fname, d.name].filter(Boolean).join(" ") || d.name_fmt || d.nickname);
    add("Ort", [d.addr2, d.state].filter(Boolean).join(", "));
    add("Land", d.country);
  }
  add("Locator", d?.grid || info.grid);
  const me = gridToLatLon(ownGrid());
  const there = qrzPosition(d, info.grid);
  if (me && there) {
    const r = distBearing(me, there);
    add("Entfernung", fmtKm(r.km) + " km · Richtung " + r.deg + "°");
  }
  if (d) {
    add("QSL", [d.lotw === "1" && "LoTW", d.eqsl === "1" && "eQSL", d.mqsl === "1" && "direkt"].filter(Boolean).join(", "));
    add("QSL-Manager", d.qslmgr);
  }
  const worked = book.log.filter((e) => e.call === info.call);
  const last = worked.at(-1);
  if (last) {
    const band = last.freq > 0 ? bandLabel(last.freq) : "";
    add("Gearbeitet", worked.length + "× · zuletzt " + last.t.slice(0, 10) + (band ? " " + band : "") + " " + last.mode);
  }
  if (info.text) add("Empfangen", info.snr + " dB · " + info.hz + " Hz · " + info.text);
  add("PSKReporter", info.psk);
  return out;
}

let bandLabel: (hz: number) => string = () => "";
export function setBandLabel(fn: (hz: number) => string): void {
  bandLabel = fn;
}

// The rows of a panel; every text goes through esc.
export function qrzRender(d: QrzData | null, prefix: PanelPrefix, info: StationInfo = shown.get(prefix) ?? { call: "" }, note = ""): void {
  const box = el(prefix + "Panel");
  if (!box) return;
  const photo = d?.image?.startsWith("https://") ? `<img class="qrzPhoto" alt="" src="${esc(d.image)}">` : "";
  box.innerHTML =
    `<div class="qrzHead"><b class="qrzCall">${esc(info.call)}</b> <a href="${esc(qrzUrl(info.call))}" target="_blank" rel="noopener">QRZ.com</a>` +
    (prefix === "qrz" ? ` <button type="button" class="qrzAnswer"${info.text ? "" : " disabled"}>Antworten</button>` : "") +
    `</div>${photo}<table class="qrzRows">` +
    rows(info, d).map(([k, v]) => `<tr><th>${esc(k)}</th><td>${esc(v)}</td></tr>`).join("") +
    `</table>` + (note ? `<p class="qrzNote">${esc(note)}</p>` : "");
  box.querySelector<HTMLImageElement>(".qrzPhoto")?.addEventListener("error", (e) => ((e.target as HTMLElement).hidden = true));
  box.querySelector(".qrzAnswer")?.addEventListener("click", () => answer?.(info));
}

// Shows the panel for a call; resolves with the QRZ data (null without), or null when the panel moved on.
export async function qrzShow(info: StationInfo, prefix: PanelPrefix): Promise<QrzData | null> {
  current.set(prefix, info.call);
  shown.set(prefix, info);
  if (!source || !source.on()) {
    qrzRender(null, prefix, info, OFF_TEXT);
    return null;
  }
  qrzRender(null, prefix, info, "Frage QRZ.com …");
  let a: QrzAnswer;
  try {
    a = await source.lookup(info.call);
  } catch (e) {
    if (current.get(prefix) === info.call) qrzRender(null, prefix, info, errText(e));
    return null;
  }
  if (current.get(prefix) !== info.call) return null;
  const note = !a.data ? a.error : a.sub === "non-subscriber" ? "Ohne QRZ-XML-Abo liefert QRZ nur einen Teil der Daten." : "";
  qrzRender(a.data, prefix, info, note);
  return a.data;
}
