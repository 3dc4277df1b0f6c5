// The console's S-meter: segmented S and Po rows like the set's own display, S/dBm texts, output power
// while transmitting, the SWR of the stored antenna profile, and the measurement report after sending.
import { el } from "../shell/dom";
import { watts } from "./bands";
import { env } from "./env";
import { emit, onCat } from "./hooks";
import { gmDbm, gmFmtDbm, meterRec, meterSet, S9_PCT, sReading } from "./meter";
import { setCls, setHtml, setTxt } from "./redraw";
import { state } from "./state";

export const PO_FULL_RAW = 607;
const PO_STALE_MS = 3000;
const TEXT_EVERY_MS = 400;
const S_SEGS = 18;
const CHEVS = 6;
const PO_SEGS = 20;

// Output power readings since keying.
export const GM = { tx: { po: null as number | null, poT: 0, poN: 0 } };
const notes = { min: Infinity, max: -Infinity, bytes: [] as number[], n: 0 };

// The SWR of the active antenna profile at a frequency and the profile's name; the antenna part fills these.
let antSwrAt: (hz: number) => number | null = () => null;
let antActive: () => string | null = () => null;
export function setAntennaProfile(swrAt: (hz: number) => number | null, active: () => string | null): void {
  antSwrAt = swrAt;
  antActive = active;
}

// The transmit-power slider in %, read when the texts are drawn.
let powerPct: () => number = () => 100;
export function setPowerSource(fn: () => number): void {
  powerPct = fn;
}

export const TIP_TUNER = "Tuner ist an – das SWR hinter dem Tuner ist nicht bekannt.";
export const TIP_NONE = "Kein SWR: erst im Reiter NanoVNA die Antenne messen und als Profil speichern.";
const GREEN = "#7dff5a";
const YELLOW = "#ffd23a";
const RED = "#ff4a4a";

export interface GmView {
  sText: string;
  dbmText: string;
  poLit: number; // Po segments lit
  swrText: string;
  swrTip: string;
  swrText2: string; // colour of the text ("" = default)
  swrBar: string; // colour of the bar
  swrPct: number; // bar width
  swrDim: boolean;
  stripText: string;
}

export interface GmInput {
  tx: boolean;
  raw: number | null;
  powerPct: number;
  po: number | null;
  poT: number;
  poN: number;
  now: number;
  tunerOn: boolean;
  swr: number | null;
  profile: string | null;
}

// What the texts and rows read, from the state alone.
export function gmCompute(i: GmInput): GmView {
  if (!i.tx) {
    const sText = i.raw === null ? "S-" : sReading(i.raw).text;
    const dbmText = i.raw === null ? "" : gmFmtDbm(gmDbm(sReading(i.raw)));
    return { sText, dbmText, poLit: 0, swrText: "SWR --", swrTip: TIP_NONE, swrText2: "", swrBar: "", swrPct: 0, swrDim: true, stripText: sText };
  }
  const set = watts(i.powerPct);
  const usable = i.po !== null && i.now - i.poT < PO_STALE_MS && i.poN >= 2;
  const w = usable ? Math.max(0, Math.round((set * i.po!) / 100)) : set;
  const base = { sText: "TX " + w + " W", dbmText: "", poLit: Math.min(PO_SEGS, w), swrDim: false, stripText: "TX" };
  if (i.tunerOn) return { ...base, swrText: "SWR --", swrTip: TIP_TUNER, swrText2: "", swrBar: "", swrPct: 0 };
  if (i.swr === null || !Number.isFinite(i.swr)) return { ...base, swrText: "SWR --", swrTip: TIP_NONE, swrText2: "", swrBar: "", swrPct: 0 };
  const s = i.swr;
  const colour = s < 1.6 ? GREEN : s < 2.5 ? YELLOW : RED;
  return {
    ...base,
    swrText: "SWR ≈" + (s >= 9.9 ? "∞" : s.toFixed(1)),
    swrTip: "SWR laut NanoVNA-Antennenprofil „" + (i.profile ?? "") + "“ (ohne Tuner gemessen) – keine Live-Messung, achte auf die SWR-Anzeige des Ravik",
    swrText2: colour === GREEN ? "" : colour,
    swrBar: colour,
    swrPct: Math.max(0, Math.min(100, ((s - 1) / 3) * 100)),
  };
}

// --- the segmented rows

function segRow(prefix: string): string {
  let h = "";
  for (let n = 1; n <= S_SEGS; n++) h += `<i class="seg${n > 10 ? " hi" : ""}" data-n="${n}"></i>`;
  h += '<span class="chevs">';
  for (let n = 1; n <= CHEVS; n++) h += `<i class="chev" data-n="${n}"></i>`;
  h += "</span>";
  let s = "";
  for (const v of [1, 3, 5, 7, 9]) s += `<span style="left:${((v / 9) * 50).toFixed(2)}%">${v}</span>`;
  for (const v of [11, 13, 15]) s += `<span class="red" style="left:${(50 + ((v - 9) / 6) * 50).toFixed(2)}%">+${(v - 9) * 10}</span>`;
  return `<div class="srow" id="${prefix}Row">${h}</div><div class="sscale">${s}</div>`;
}

export const SMETER_HTML = `
<section class="mod" id="smeterMod">
  <h4 class="cap">S-Meter</h4>
  <div class="body gm">
    <div class="gmHead"><span id="sBig" class="sbig">—</span><span id="sText" class="stext">S-</span><span id="dbmText" class="dbm"></span></div>
    ${segRow("gmS")}
    <div class="porow" id="gmPoRow">${Array.from({ length: PO_SEGS }, (_, i) => `<i class="po" data-n="${i + 1}"></i>`).join("")}</div>
    <div class="sscale">${[1, 5, 10, 20].map((w) => `<span style="left:${(((w - 0.5) / 20) * 100).toFixed(2)}%">${w}</span>`).join("")}</div>
    <div class="swrrow dim" id="swrRow" title="${TIP_NONE}"><span id="swrText">SWR --</span><span class="swrtrack"><span id="swrBar"></span></span></div>
  </div>
</section>`;

export const stripMeterHtml = (): string => `<span class="stripMeter">${segRow("stripS")}</span><span id="stripSText" class="stripS">S-</span>`;

// Positions to lit segments and chevrons.
export function litOf(pos: number): { segs: number; chevs: number } {
  if (pos <= S9_PCT) return { segs: Math.round((pos / S9_PCT) * S_SEGS), chevs: 0 };
  return { segs: S_SEGS, chevs: ((pos - S9_PCT) / (100 - S9_PCT)) * CHEVS };
}

function drawRow(row: HTMLElement | null, d: number, p: number): void {
  if (!row) return;
  const on = state.tx ? { segs: 0, chevs: 0 } : litOf(d);
  const pk = state.tx ? { segs: 0, chevs: 0 } : litOf(p);
  const chevOn = Math.round(on.chevs);
  const pkChev = pk.chevs > 0 ? Math.max(1, Math.round(pk.chevs)) : 0;
  for (const i of row.querySelectorAll<HTMLElement>(".seg")) {
    const n = Number(i.dataset.n);
    setCls(i, "on", n <= on.segs);
    setCls(i, "pk", pkChev === 0 && n === pk.segs && n > on.segs);
  }
  for (const i of row.querySelectorAll<HTMLElement>(".chev")) {
    const n = Number(i.dataset.n);
    setCls(i, "on", n <= chevOn);
    setCls(i, "pk", n === pkChev && n > chevOn);
  }
}

function drawSegments(d: number, p: number): void {
  drawRow(el("gmSRow"), d, p);
  drawRow(el("stripSRow"), d, p);
}

// --- texts

export function gmText(): void {
  const v = gmCompute({
    tx: state.tx,
    raw: state.lastRaw,
    powerPct: powerPct(),
    po: GM.tx.po,
    poT: GM.tx.poT,
    poN: GM.tx.poN,
    now: Date.now(),
    tunerOn: state.tunerOn,
    swr: state.tx && !state.tunerOn ? antSwrAt(state.freq) : null,
    profile: antActive(),
  });
  if (!state.tx) {
    GM.tx.po = null;
    GM.tx.poN = 0;
  }
  setTxt(el("sText"), v.sText);
  setTxt(el("dbmText"), v.dbmText);
  setTxt(el("stripSText"), v.stripText);
  for (const i of el("gmPoRow")?.querySelectorAll<HTMLElement>(".po") ?? []) setCls(i, "on", Number(i.dataset.n) <= v.poLit);
  const row = el("swrRow");
  if (row) {
    setCls(row, "dim", v.swrDim);
    if (row.title !== v.swrTip) row.title = v.swrTip;
  }
  const t = el("swrText");
  setTxt(t, v.swrText);
  if (t && t.style.color !== v.swrText2) t.style.color = v.swrText2;
  const bar = el("swrBar");
  if (bar) {
    const w = v.swrPct.toFixed(1) + "%";
    if (bar.style.width !== w) bar.style.width = w;
    if (bar.style.background !== v.swrBar) bar.style.background = v.swrBar;
  }
}

// Every 15 02 reply.
export function renderSmeter(raw: number): void {
  state.lastRaw = raw;
  const r = sReading(raw);
  meterSet("meterFill", state.tx ? 0 : r.pct, { att: 70, rel: 450, onDraw: drawSegments });
  const now = Date.now();
  if (state.tx || state.sTextT === null || now - state.sTextT >= TEXT_EVERY_MS) {
    state.sTextT = now;
    state.sText = state.tx ? "Senden" : r.text;
    state.sPct = r.pct;
    setTxt(el("sBig"), state.sText);
    gmText();
    emit("renderDevice");
  }
}

// 15 11 while transmitting; the first reading after keying (the ramp-up) counts only when not zero.
export function powerReading(raw: number, data: number[]): void {
  notes.min = Math.min(notes.min, raw);
  notes.max = Math.max(notes.max, raw);
  notes.bytes = data;
  notes.n++;
  if (raw > 0 || GM.tx.poN >= 1) {
    GM.tx.po = Math.min(100, (raw / PO_FULL_RAW) * 100);
    GM.tx.poT = Date.now();
  }
  GM.tx.poN++;
  gmText();
}

export function meterReport(): void {
  const hexs = notes.bytes.map((b) => b.toString(16).padStart(2, "0")).join(" ");
  const values = notes.n === 0 ? "keine Antwort" : (notes.min === notes.max ? String(notes.min) : notes.min + "–" + notes.max) + " (zuletzt Bytes " + hexs + ", " + notes.n + "×)";
  env.log("Messwerte beim Senden: Leistung 15 11 = " + values + ".");
  notes.min = Infinity;
  notes.max = -Infinity;
  notes.bytes = [];
  notes.n = 0;
  GM.tx.po = null;
  GM.tx.poN = 0;
  gmText();
}

export function wireSmeter(): void {
  onCat("renderSmeter", renderSmeter);
  onCat("power", powerReading);
  onCat("txMeterReport", meterReport);
  onCat("renderTx", gmText);
  drawSegments(meterRec("meterFill")?.d ?? 0, meterRec("meterFill")?.p ?? 0);
}

// Test seam.
export function resetSmeter(): void {
  GM.tx.po = null;
  GM.tx.poT = 0;
  GM.tx.poN = 0;
  notes.min = Infinity;
  notes.max = -Infinity;
  notes.bytes = [];
  notes.n = 0;
}
