// The console's front panel: frequency digits and entry, steps and grid, bands, modes, filter presets,
// sliders, switches, VFO and split, tuner, RIT and own commands. Acts only through the CAT operations.
import { el, sleep } from "../shell/dom";
import { logLines, logShown } from "../shell/log";
import { load, loadJSON, save, saveJSON, isPlainObject } from "../shell/storage";
import {
  BANDS, bandByName, bandEntry, bandOf, bandTitle, DEFAULT_STEP, ENTRY_HINT, fmtHz, fmtLevel, gridStep, MODES, parseMHz,
  pbLit, pbPreset, pbText, pickFromMemory, PB_WIDTHS, segmentOf, snapTo, SPLIT_HINT, validStep, WheelSum, type Band,
} from "./bands";
import { hex } from "./civ";
import { CMD, LEVEL, SW } from "./commands";
import { env } from "./env";
import { emit, onCat } from "./hooks";
import { connected, NOT_CONNECTED, send } from "./queue";
import { setDigital, setFreq, setMode, startLive, stopLive } from "./radio";
import { setCls, setTxt } from "./redraw";
import { derivePreAtt, state } from "./state";
import { claimTx, releaseTx } from "./tx";
import { getPb, pbKind, setPb } from "./passband";

// --- tuning

const STEP_KEY = "ravik-step";
const SNAP_KEY = "ravik-snap";
const BANDS_KEY = "ravik-bands";
const BANDMEM_KEY = "ravik-bandmem2";
const MEM_VIEWS = new Set(["cw", "rtty", "sstv", "ssb"]);

let snapOn = true;

// The Broadcast view's grid (its stations' channel raster); the Broadcast part sets it.
let broadcastGrid: () => number = () => 5000;
export function setBroadcastGrid(fn: () => number): void {
  broadcastGrid = fn;
}

export function loadStep(): void {
  const s = Number(load(STEP_KEY));
  state.step = validStep(s) ? s : DEFAULT_STEP;
  snapOn = load(SNAP_KEY) !== "0";
}

export const snapIsOn = (): boolean => snapOn;

export function tuneStep(n: number): void {
  if (!Number.isFinite(n) || n === 0) return;
  const am = env.view() === "am";
  const g = am ? broadcastGrid() : state.step || DEFAULT_STEP;
  setFreq(gridStep(state.freq, Math.trunc(n), g, am || snapOn));
}

// The grid point for a click or drag in the panorama.
export function snapStep(hz: number): number {
  if (env.view() === "am") return snapTo(hz, broadcastGrid());
  return snapTo(hz, snapOn ? state.step || DEFAULT_STEP : 10);
}

export function setStep(hz: number): void {
  if (!validStep(hz)) return;
  state.step = hz;
  snapOn = true;
  save(STEP_KEY, String(hz));
  save(SNAP_KEY, "1");
  renderSteps();
}

function toggleSnap(): void {
  snapOn = !snapOn;
  save(SNAP_KEY, snapOn ? "1" : "0");
  env.toast(snapOn ? "Raster ein: Abstimmen im gewählten Schritt." : "Kein Raster: genaue Frequenz.");
  renderSteps();
}

export function freqEntry(input: HTMLInputElement, hint = ENTRY_HINT): number | null {
  const hz = parseMHz(input.value);
  if (hz === null) {
    env.toast(hint);
    return null;
  }
  return hz;
}

// --- band memory

export function rememberBandFreq(): void {
  const b = bandOf(state.freq);
  if (!b) return;
  const bands = loadJSON(BANDS_KEY, isPlainObject) ?? {};
  bands[b.name] = { f: state.freq, m: state.mode, d: state.digital };
  saveJSON(BANDS_KEY, bands);
  const v = env.view();
  if (MEM_VIEWS.has(v)) {
    const mem = loadJSON(BANDMEM_KEY, isPlainObject) ?? {};
    const per = isPlainObject(mem[v]) ? mem[v] : {};
    mem[v] = { ...per, [b.name]: state.freq };
    saveJSON(BANDMEM_KEY, mem);
  }
}

export function viewBandPick(view: string, band: string, std: number): { f: number; remembered: boolean } {
  return pickFromMemory(loadJSON(BANDMEM_KEY, isPlainObject), view, band, std, state.freq);
}

const BAND_MODE_DELAY_MS = 80;

export function bandClick(b: Band): void {
  const e = bandEntry(loadJSON(BANDS_KEY, isPlainObject), b);
  setFreq(e.f);
  setTimeout(() => (e.d ? setDigital(e.m) : setMode(e.m)), BAND_MODE_DELAY_MS);
}

// --- filter presets

export function kindNow(): ReturnType<typeof pbKind> {
  return pbKind(env.view(), state.mode, state.digital);
}

function filterClick(w: number): void {
  const kind = kindNow();
  const pb = pbPreset(w, kind);
  if (!pb) return;
  const k = kind ?? "ssb";
  setPb(k, pb);
  renderFilter();
  env.toast(pbText(pb, k) + " – wirkt auf das Mithören am PC und die Anzeige im Panorama (den Ravik-Filter kann die App nicht umstellen).");
}

const FTX_PB_AGAIN_MS = 400;

// The view change's passband reset.
export function setFilter(view: string): void {
  if (view === "cw") setPb("cw", { lo: 450, hi: 750 });
  else if (view === "ssb") setPb("ssb", segmentOf(state.freq) === "digi" ? { lo: 100, hi: 3000 } : { lo: 300, hi: 2700 });
  else if (view === "ft8") {
    setPb("ssb", { lo: 200, hi: 3200 });
    setTimeout(() => {
      if (env.view() === "ft8") {
        setPb("ssb", { lo: 200, hi: 3200 });
        renderFilter();
      }
    }, FTX_PB_AGAIN_MS);
  }
  renderFilter();
}

// --- sliders

export interface SliderDef {
  id: string;
  label: string;
  min: number;
  max: number;
  step: number;
  def: number;
  sub: number;
  power?: true;
}

export const SLIDERS: readonly SliderDef[] = [
  { id: "afSlider", label: "Lautstärke", min: 0, max: 100, step: 1, def: 50, sub: LEVEL.af },
  { id: "sqlSlider", label: "Squelch", min: 0, max: 100, step: 1, def: 0, sub: LEVEL.sql },
  { id: "nbSlider", label: "NB-Pegel", min: 0, max: 100, step: 1, def: 50, sub: LEVEL.nb },
  { id: "txpSlider", label: "Leistung", min: 5, max: 100, step: 5, def: 100, sub: LEVEL.power, power: true },
  { id: "cwsSlider", label: "Tempo", min: 0, max: 100, step: 1, def: 50, sub: LEVEL.cwSpeed },
  { id: "cwpSlider", label: "Tonhöhe", min: 0, max: 100, step: 1, def: 50, sub: LEVEL.cwPitch },
];

export const SLIDER_THROTTLE_MS = 150;
const OWN_CHANGE_MS = 1200;
const slide = new Map<string, { last: number; timer?: ReturnType<typeof setTimeout>; userAt: number }>();
let sqlRemembered = 30;

const sliderEl = (id: string) => el<HTMLInputElement>(id);
export const powerPct = (): number => Number(sliderEl("txpSlider")?.value ?? 100);

function sendLevel(d: SliderDef, v: number): void {
  const c = CMD.level(d.sub, v);
  if (c) void send(c, true);
}

function sliderText(d: SliderDef, v: number): void {
  setTxt(el(d.id + "Val"), fmtLevel(v, d.power));
}

function sliderInput(d: SliderDef): void {
  const v = Number(sliderEl(d.id)!.value);
  const s = slide.get(d.id)!;
  s.userAt = Date.now();
  sliderText(d, v);
  if (d.sub === LEVEL.sql) {
    if (v > 0) sqlRemembered = v;
    renderSql();
  }
  emit("renderDevice");
  const now = Date.now();
  clearTimeout(s.timer);
  if (now - s.last > SLIDER_THROTTLE_MS) {
    s.last = now;
    sendLevel(d, v);
  } else {
    s.timer = setTimeout(() => {
      s.timer = undefined;
      s.last = Date.now();
      sendLevel(d, Number(sliderEl(d.id)!.value));
    }, SLIDER_THROTTLE_MS);
  }
}

function sliderRelease(d: SliderDef): void {
  const v = Number(sliderEl(d.id)!.value);
  const s = slide.get(d.id)!;
  clearTimeout(s.timer);
  s.timer = undefined;
  s.last = Date.now();
  s.userAt = Date.now();
  sendLevel(d, v);
  env.log(d.label + " auf " + (d.power ? fmtLevel(v, true) : v + " %") + " gesetzt.");
}

// Moves a slider as the user would: its input and release handling run.
export function moveSlider(id: string, v: number): void {
  const s = sliderEl(id);
  if (!s) return;
  s.value = String(v);
  s.dispatchEvent(new Event("input"));
  s.dispatchEvent(new Event("change"));
}

// Replies put the sliders back, except right after the user's own change.
function levelReply(sub: number, pct: number): void {
  const d = SLIDERS.find((x) => x.sub === sub);
  const s = d && slide.get(d.id);
  const input = d && sliderEl(d.id);
  if (!d || !s || !input || Date.now() - s.userAt < OWN_CHANGE_MS || s.timer) return;
  input.value = String(pct);
  sliderText(d, Number(input.value));
  if (sub === LEVEL.sql) renderSql();
  if (sub === LEVEL.power) emit("renderDevice");
}

function sqlClick(): void {
  const v = Number(sliderEl("sqlSlider")?.value ?? 0);
  if (v > 0) {
    sqlRemembered = v;
    moveSlider("sqlSlider", 0);
  } else moveSlider("sqlSlider", sqlRemembered);
}

// --- switches

export function setAgc(code: number): void {
  if (!Number.isInteger(code) || code < 0 || code > 3) return;
  state.agc = code;
  void send(CMD.agc(code));
  renderAgc();
}

const VERIFY_AFTER_MS = 1300; // past the stale window of the set command
const VERIFY_FOR_MS = 1500;
let nbExpect: { want: number; until: number } | null = null;
let nbVerifyTimer: ReturnType<typeof setTimeout> | undefined;

function nbClick(): void {
  state.nb = !state.nb;
  const want = state.nb ? 1 : 0;
  void send(CMD.switch(SW.nb, state.nb));
  renderSwitches();
  clearTimeout(nbVerifyTimer);
  nbExpect = null;
  nbVerifyTimer = setTimeout(() => {
    nbExpect = { want, until: Date.now() + VERIFY_FOR_MS };
    void send([0x16, SW.nb], true);
  }, VERIFY_AFTER_MS);
}

function switchCheck(sub: number, v: number): void {
  if (sub !== SW.nb || !nbExpect) return;
  const e = nbExpect;
  nbExpect = null;
  if (Date.now() > e.until) return;
  const name = "Störaustaster (NB)";
  const got = v === 0x01 ? "ein" : "aus";
  if (v !== e.want) {
    const msg =
      "Der Ravik hat den " + name + " nicht " + (e.want ? "eingeschaltet" : "ausgeschaltet") + " (Befehl 16 " + hex([sub]) + " " + hex([e.want]) +
      " gesendet, Gerät meldet " + got + "). Die Firmware setzt diesen Befehl offenbar nicht um.";
    env.toast(msg);
    env.log(msg);
  } else env.log(name + ": vom Ravik bestätigt (" + got + ").");
}

function lockClick(): void {
  state.dialLock = !state.dialLock;
  void send(CMD.switch(SW.lock, state.dialLock));
  renderSwitches();
}

function preClick(): void {
  state.preOn = !state.preOn;
  derivePreAtt();
  void send(CMD.switch(SW.pre, state.preOn));
  renderPreAtt();
}

// The set's reply corrects the display; read once the set command's stale window is over.
const ATT_READ_MS = 1300;
function attClick(): void {
  void send(CMD.att());
  state.attOn = !state.attOn;
  derivePreAtt();
  renderPreAtt();
  setTimeout(() => void send([0x11], true), ATT_READ_MS);
}

// --- VFO and split

const REREAD_MS = 150;
const VFO_GAP_MS = 80;
const SWAP_CHECK_MS = 700;

function reRead(): void {
  setTimeout(() => {
    void send([0x03], true);
    void send([0x25, 0x01], true);
  }, REREAD_MS);
}

export function selectVfo(v: "A" | "B"): void {
  if (v === state.vfo) {
    reRead();
    return;
  }
  void send(CMD.vfo(v));
  if (state.otherFreq !== null) {
    const f = state.freq;
    state.freq = state.otherFreq;
    state.otherFreq = f;
    emit("renderFreq");
  }
  state.vfo = v;
  renderOther();
  reRead();
}

const other = (v: "A" | "B"): "A" | "B" => (v === "A" ? "B" : "A");

export async function writeOtherVfo(hz: number, mode?: number): Promise<void> {
  const f = CMD.freq(hz);
  if (!f) return;
  stopLive();
  try {
    await send(CMD.vfo(other(state.vfo)));
    await sleep(VFO_GAP_MS);
    await send(f);
    await sleep(VFO_GAP_MS);
    if (mode !== undefined) {
      await send(CMD.mode(mode));
      await sleep(VFO_GAP_MS);
    }
    await send(CMD.vfo(state.vfo));
    await sleep(VFO_GAP_MS);
  } finally {
    startLive();
  }
}

export async function vfoSwap(): Promise<void> {
  if (!connected()) {
    env.toast(NOT_CONNECTED);
    return;
  }
  const sel = state.freq;
  const oth = state.otherFreq;
  void send(CMD.swap());
  reRead();
  await sleep(SWAP_CHECK_MS);
  if (oth !== null && oth !== sel && state.freq === sel) {
    env.log("A⇄B: Der Ravik hat nicht getauscht, die App tauscht die Frequenzen selbst.");
    await writeOtherVfo(sel);
    setFreq(oth);
    state.otherFreq = sel;
    renderOther();
  }
}

export async function vfoEqual(): Promise<void> {
  if (!connected()) {
    env.toast(NOT_CONNECTED);
    return;
  }
  const f = state.freq;
  await writeOtherVfo(f, state.digital ? undefined : state.mode);
  state.otherFreq = f;
  renderOther();
  env.log("A=B: Frequenz auf den anderen VFO übertragen.");
}

function splitClick(): void {
  state.split = !state.split;
  void send(CMD.split(state.split));
  renderSplit();
}

export async function splitSet(): Promise<void> {
  const input = el<HTMLInputElement>("splitTxIn");
  if (!input) return;
  const hz = freqEntry(input, SPLIT_HINT);
  if (hz === null) return;
  if (!connected()) {
    env.toast(NOT_CONNECTED);
    return;
  }
  const f = CMD.freq(hz)!;
  stopLive();
  try {
    await send(CMD.vfo("B"));
    await sleep(VFO_GAP_MS);
    await send(f);
    await sleep(VFO_GAP_MS);
    await send(CMD.vfo("A"));
    await sleep(VFO_GAP_MS);
    await send(CMD.split(true));
    state.split = true;
    state.splitTx = hz;
    state.vfo = "A";
    renderSplit();
    env.log("Split: senden auf " + (hz / 1e6).toFixed(6) + " MHz (VFO B).");
  } finally {
    startLive();
  }
}

// --- tuner

const TUNE_READ_MS = 4000;
export const TUNE_NOTE = "stimmt ab …";

export function setTuner(on: boolean): void {
  state.tunerOn = on;
  if (!on) state.tunerNote = "";
  void send(CMD.tuner(on));
  renderTuner();
}

// A tuning run sends a carrier: it holds the transmitter as "tune" and acts only when 1C 01 02 went out.
export async function startTune(): Promise<boolean> {
  if (!connected()) {
    env.toast(NOT_CONNECTED);
    return false;
  }
  if (!claimTx({ name: "tune", label: "der Tuner", stop: () => {} })) return false;
  const written = await send(CMD.tuneRun());
  if (!written) {
    releaseTx("tune");
    return false;
  }
  state.tunerOn = true;
  state.tunerNote = TUNE_NOTE;
  renderTuner();
  env.log("Antennentuner: Abstimmen gestartet.");
  setTimeout(() => {
    releaseTx("tune");
    void send([0x1c, 0x01], true);
  }, TUNE_READ_MS);
  return true;
}

// --- RIT

const RIT_SEND_MS = 80;
const RIT_MAX = 1000;
let ritTimer: ReturnType<typeof setTimeout> | undefined;

export function setRitHz(hz: number): void {
  if (!Number.isFinite(hz)) return;
  state.ritHz = Math.max(-RIT_MAX, Math.min(RIT_MAX, Math.round(hz / 10) * 10));
  renderRit();
  clearTimeout(ritTimer);
  ritTimer = setTimeout(() => {
    ritTimer = undefined;
    const c = CMD.ritHz(state.ritHz);
    if (c) void send(c);
  }, RIT_SEND_MS);
}

export function setRit(on: boolean): void {
  if (state.ritBlocked) return;
  state.ritOn = on;
  void send(CMD.rit(on));
  renderRit();
}

export const ritText = (hz: number): string => (hz > 0 ? "+" : "") + hz + " Hz";

// --- own commands

export const HEX_HINT = "Bitte Hex-Bytes eingeben, z. B. 03 oder 15 02.";
export const FRAME_BYTES_MSG = "FE und FD sind Rahmenzeichen und gehören nicht in den Befehl.";

// Typed hex → command bytes, or the message saying what is wrong.
export function parseHexCmd(text: string): number[] | string {
  const t = text.replace(/\s+/g, "");
  if (t === "" || t.length % 2 !== 0 || !/^[0-9a-f]+$/i.test(t)) return HEX_HINT;
  const bytes = t.match(/../g)!.map((p) => parseInt(p, 16));
  if (bytes.some((b) => b === 0xfe || b === 0xfd)) return FRAME_BYTES_MSG;
  return bytes;
}

function hexSend(): void {
  const input = el<HTMLInputElement>("hexCmd");
  if (!input) return;
  const r = parseHexCmd(input.value);
  if (typeof r === "string") {
    env.toast(r);
    return;
  }
  void send(r, false);
}

// --- drawing

export function renderFreqDigits(): void {
  const box = el("freqDigits");
  if (!box) return;
  const text = String(Math.round(state.freq)).padStart(8, "0").slice(-8);
  const first = text.search(/[1-9]/);
  box.querySelectorAll<HTMLElement>(".dg").forEach((c, i) => {
    setTxt(c, text[i]!);
    setCls(c, "lead", first < 0 || i < first);
  });
  const b = bandOf(state.freq);
  for (const btn of document.querySelectorAll<HTMLElement>("#bandBtns [data-band]")) setCls(btn, "lit", btn.dataset.band === b?.name);
}

export function renderMode(): void {
  for (const btn of document.querySelectorAll<HTMLElement>("#modeBtns [data-mode]")) {
    const code = Number(btn.dataset.mode);
    setCls(btn, "lit", btn.dataset.data === "1" ? state.digital && state.mode === code : !state.digital && state.mode === code);
  }
  const cw = el("cwBlock");
  if (cw) cw.hidden = !(state.mode === 0x03 || state.mode === 0x07);
  renderFilter();
}

function renderSteps(): void {
  for (const b of document.querySelectorAll<HTMLElement>("#stepBtns [data-step]")) setCls(b, "lit", snapOn && Number(b.dataset.step) === state.step);
  setCls(el("btnSnap"), "lit", !snapOn);
}

export function renderFilter(): void {
  const kind = kindNow();
  const pb = getPb(kind ?? "ssb");
  for (const b of document.querySelectorAll<HTMLElement>("#filterBtns [data-pb]")) setCls(b, "lit", kind !== "am" && pbLit(Number(b.dataset.pb), pb, kind ?? "ssb"));
  setTxt(el("filterText"), kind ? pbText(getPb(kind), kind) : "");
}

function renderSql(): void {
  setCls(el("btnSql"), "lit", Number(sliderEl("sqlSlider")?.value ?? 0) > 0);
}

function renderAgc(): void {
  for (const b of document.querySelectorAll<HTMLElement>("#agcBtns [data-agc]")) setCls(b, "lit", Number(b.dataset.agc) === state.agc);
}

function renderSwitches(): void {
  setCls(el("btnNb"), "lit", state.nb);
  setCls(el("btnDialLock"), "lit", state.dialLock);
}

function renderPreAtt(): void {
  setCls(el("btnPre"), "lit", state.preOn);
  setCls(el("btnAtt"), "lit", state.attOn);
  setTxt(el("preAttInfo"), state.attOn ? "ATT ein" : state.preOn ? "PRE ein" : "PRE und ATT aus");
}

function renderOther(): void {
  setTxt(el("otherLbl"), (state.vfo === "A" ? "VFO B" : "VFO A") + (state.split ? " (TX)" : ""));
  setTxt(el("otherFreq"), fmtHz(state.otherFreq));
  setCls(el("btnVfoA"), "lit", state.vfo === "A");
  setCls(el("btnVfoB"), "lit", state.vfo === "B");
}

function renderSplit(): void {
  setCls(el("btnSplit"), "lit", state.split);
  const note = el("splitNote");
  if (note) {
    note.innerHTML = !state.split ? "" : state.splitTx ? "Split, TX <b>" + (state.splitTx / 1e6).toFixed(3) + "</b>" : "Split ein";
  }
  renderOther();
}

function renderTuner(): void {
  setCls(el("btnTuner"), "lit", state.tunerOn);
  setTxt(el("tuneNote"), state.tunerNote);
}

export function renderRit(): void {
  setCls(el("btnRit"), "lit", state.ritOn);
  setTxt(el("ritVal"), ritText(state.ritHz));
  const s = sliderEl("ritSlider");
  if (s && document.activeElement !== s && Number(s.value) !== state.ritHz) s.value = String(state.ritHz);
  for (const id of ["btnRit", "ritSlider", "btnRit0"]) {
    const c = el<HTMLButtonElement | HTMLInputElement>(id);
    if (c && c.disabled !== state.ritBlocked) c.disabled = state.ritBlocked;
  }
}

function renderAll(): void {
  renderFreqDigits();
  renderMode();
  renderSteps();
  renderSql();
  renderAgc();
  renderSwitches();
  renderPreAtt();
  renderSplit();
  renderTuner();
  renderRit();
}

// --- building

const sliderHtml = (d: SliderDef) =>
  `<label class="sl"><span>${d.label}</span><input type="range" id="${d.id}" min="${d.min}" max="${d.max}" step="${d.step}" value="${d.def}"><span class="val" id="${d.id}Val">${fmtLevel(d.def, d.power)}</span></label>`;

function digitsHtml(): string {
  let h = "";
  for (let i = 0; i < 8; i++) {
    const p = 10 ** (7 - i);
    h += `<span class="dg" tabindex="0" data-p="${p}" aria-label="Ziffer für ${p} Hz">0</span>`;
    if (i === 1 || i === 4) h += '<span class="dot">.</span>';
  }
  return h + '<span class="unit">MHz</span>';
}

function modeButtons(): string {
  let h = "";
  for (const m of MODES) {
    h += `<button type="button" data-mode="${m.code}">${m.name}</button>`;
    if (m.code === 0x00) h += `<button type="button" data-mode="0" data-data="1" title="LSB digital über ACC (26 00 00 01 01)">L-D</button>`;
    if (m.code === 0x01) h += `<button type="button" data-mode="1" data-data="1" title="USB digital über ACC (26 00 01 01 01)">U-D</button>`;
  }
  return h;
}

const CONSOLE_HTML = () => `
<section class="mod" id="freqMod">
  <h4 class="cap">Frequenz</h4>
  <div class="body" id="freqBlock">
    <div class="frow"><span id="freqDigits">${digitsHtml()}</span>
      <input id="freqIn" type="text" inputmode="decimal" placeholder="MHz" size="10" aria-label="Frequenz in MHz"></div>
    <div class="frow" id="stepBtns">Schritt
      <button type="button" id="btnSnap">Aus</button>
      ${[10, 100, 500, 1000].map((s) => `<button type="button" data-step="${s}">${s < 1000 ? s + " Hz" : "1 kHz"}</button>`).join("")}
      <button type="button" id="stepDown">−</button><button type="button" id="stepUp">+</button></div>
    <div class="frow" id="filterBtns">Filter
      ${PB_WIDTHS.map((w) => `<button type="button" data-pb="${w}">${w === 300 ? "300" : w === 1500 ? "1,5k" : w === 2700 ? "2,7k" : "3k"}</button>`).join("")}
      <span id="filterText" class="note"></span></div>
    <div class="frow" id="bandBtns">${BANDS.filter((b) => !b.cb).map((b) => `<button type="button" data-band="${b.name}" title="${bandTitle(b)}">${b.name} m</button>`).join("")}</div>
    <div class="frow" id="modeBtns">${modeButtons()}</div>
  </div>
</section>
<section class="mod" id="vfoMod">
  <h4 class="cap">VFO, Split, Tuner, RIT</h4>
  <div class="body">
    <div class="frow"><button type="button" id="btnVfoA">VFO A</button><button type="button" id="btnVfoB">VFO B</button>
      <button type="button" id="btnVfoSwap">A⇄B</button><button type="button" id="btnVfoEqual">A=B</button>
      <span id="otherLbl">VFO B</span> <span id="otherFreq">—</span></div>
    <div class="frow"><button type="button" id="btnSplit">Split</button>
      <input id="splitTxIn" type="text" inputmode="decimal" placeholder="TX MHz" size="10" aria-label="Sendefrequenz in MHz"><button type="button" id="btnSplitSet">Setzen</button>
      <span id="splitNote"></span></div>
    <div class="frow"><button type="button" id="btnTuner">Tuner</button><button type="button" id="btnTune">Abstimmen</button><span id="tuneNote" class="note"></span></div>
    <div class="frow"><button type="button" id="btnRit">RIT</button>
      <input type="range" id="ritSlider" min="-1000" max="1000" step="10" value="0" aria-label="RIT"><span id="ritVal" class="val">0 Hz</span>
      <button type="button" id="btnRit0">0</button></div>
  </div>
</section>
<section class="mod" id="levelMod">
  <h4 class="cap">Regler und Schalter</h4>
  <div class="body">
    ${SLIDERS.filter((d) => d.sub !== LEVEL.cwSpeed && d.sub !== LEVEL.cwPitch).map(sliderHtml).join("")}
    <div id="cwBlock" hidden><h5>CW</h5>${SLIDERS.filter((d) => d.sub === LEVEL.cwSpeed || d.sub === LEVEL.cwPitch).map(sliderHtml).join("")}</div>
    <div class="frow"><button type="button" id="btnSql">SQL</button>
      <span id="agcBtns">AGC ${["Aus", "Schnell", "Mittel", "Langsam"].map((t, i) => `<button type="button" data-agc="${i}">${t}</button>`).join("")}</span></div>
    <div class="frow"><button type="button" id="btnNb">NB</button><button type="button" id="btnDialLock">Drehknopf am Gerät sperren</button>
      <button type="button" id="btnPre">PRE</button><button type="button" id="btnAtt">ATT</button><span id="preAttInfo" class="note">PRE und ATT aus</span></div>
  </div>
</section>`;

const wheel = new WheelSum();

function wireDigits(): void {
  const box = el("freqDigits");
  box?.addEventListener("click", (e) => {
    const c = (e.target as HTMLElement).closest<HTMLElement>(".dg");
    if (!c) return;
    const r = c.getBoundingClientRect();
    const p = Number(c.dataset.p);
    setFreq(state.freq + (e.clientY < r.top + r.height / 2 ? p : -p));
  });
  box?.addEventListener("keydown", (e) => {
    const c = (e.target as HTMLElement).closest<HTMLElement>(".dg");
    if (!c || (e.key !== "ArrowUp" && e.key !== "ArrowDown")) return;
    e.preventDefault();
    const p = Number(c.dataset.p);
    setFreq(state.freq + (e.key === "ArrowUp" ? p : -p));
  });
  el("freqBlock")?.addEventListener(
    "wheel",
    (e) => {
      if ((e.target as HTMLElement).closest("input, select")) return;
      e.preventDefault();
      tuneStep(wheel.add(e.deltaY, e.deltaMode));
    },
    { passive: false },
  );
}

export function buildControls(): void {
  const view = el("view-console");
  if (!view || el("freqMod")) return;
  view.querySelector(":scope > .later")?.remove();
  view.insertAdjacentHTML("afterbegin", CONSOLE_HTML());
  const hexIn = el<HTMLInputElement>("hexCmd");
  if (hexIn) {
    hexIn.placeholder = "CI-V-Befehl in Hex senden (ohne FE FE 88 E0 … FD)";
    hexIn.title = hexIn.placeholder;
    hexIn.disabled = false;
  }
  const hexBtn = el<HTMLButtonElement>("hexSend");
  if (hexBtn) hexBtn.disabled = false;
  hexBtn?.insertAdjacentHTML("afterend", '<button type="button" id="logClear">Protokoll leeren</button>');
}

export function wireControls(): void {
  loadStep();
  wireDigits();
  el("freqIn")?.addEventListener("keydown", (e) => {
    if (e.key !== "Enter") return;
    const input = e.target as HTMLInputElement;
    const hz = freqEntry(input);
    if (hz === null) return;
    setFreq(hz);
    input.value = "";
  });
  el("splitTxIn")?.addEventListener("keydown", (e) => e.key === "Enter" && void splitSet());
  el("btnSnap")?.addEventListener("click", toggleSnap);
  for (const b of document.querySelectorAll<HTMLElement>("#stepBtns [data-step]")) b.addEventListener("click", () => setStep(Number(b.dataset.step)));
  el("stepDown")?.addEventListener("click", () => tuneStep(-1));
  el("stepUp")?.addEventListener("click", () => tuneStep(1));
  for (const b of document.querySelectorAll<HTMLElement>("#filterBtns [data-pb]")) b.addEventListener("click", () => filterClick(Number(b.dataset.pb)));
  for (const b of document.querySelectorAll<HTMLElement>("#bandBtns [data-band]")) {
    b.addEventListener("click", () => {
      const band = bandByName(b.dataset.band ?? "");
      if (band) bandClick(band);
    });
  }
  for (const b of document.querySelectorAll<HTMLElement>("#modeBtns [data-mode]")) {
    b.addEventListener("click", () => (b.dataset.data === "1" ? setDigital(Number(b.dataset.mode)) : setMode(Number(b.dataset.mode))));
  }
  for (const d of SLIDERS) {
    slide.set(d.id, { last: 0, userAt: 0 });
    sliderEl(d.id)?.addEventListener("input", () => sliderInput(d));
    sliderEl(d.id)?.addEventListener("change", () => sliderRelease(d));
  }
  el("btnSql")?.addEventListener("click", sqlClick);
  for (const b of document.querySelectorAll<HTMLElement>("#agcBtns [data-agc]")) b.addEventListener("click", () => setAgc(Number(b.dataset.agc)));
  el("btnNb")?.addEventListener("click", nbClick);
  el("btnDialLock")?.addEventListener("click", lockClick);
  el("btnPre")?.addEventListener("click", preClick);
  el("btnAtt")?.addEventListener("click", attClick);
  el("btnVfoA")?.addEventListener("click", () => selectVfo("A"));
  el("btnVfoB")?.addEventListener("click", () => selectVfo("B"));
  el("btnVfoSwap")?.addEventListener("click", () => void vfoSwap());
  el("btnVfoEqual")?.addEventListener("click", () => void vfoEqual());
  el("btnSplit")?.addEventListener("click", splitClick);
  el("btnSplitSet")?.addEventListener("click", () => void splitSet());
  el("btnTuner")?.addEventListener("click", () => setTuner(!state.tunerOn));
  el("btnTune")?.addEventListener("click", () => void startTune());
  el("btnRit")?.addEventListener("click", () => setRit(!state.ritOn));
  el("btnRit0")?.addEventListener("click", () => setRitHz(0));
  el("ritSlider")?.addEventListener("input", (e) => setRitHz(Number((e.target as HTMLInputElement).value)));
  el("hexSend")?.addEventListener("click", hexSend);
  el("hexCmd")?.addEventListener("keydown", (e) => e.key === "Enter" && hexSend());
  el("logClear")?.addEventListener("click", () => {
    // The shell's buffer is the one the log box shows.
    (logLines() as string[]).length = 0;
    logShown();
  });

  onCat("renderFreq", renderFreqDigits);
  onCat("renderMode", renderMode);
  onCat("renderSplit", renderSplit);
  onCat("renderOther", renderOther);
  onCat("renderTuner", renderTuner);
  onCat("renderRit", renderRit);
  onCat("renderPreAtt", renderPreAtt);
  onCat("renderAgc", renderAgc);
  onCat("renderDevice", renderSwitches);
  onCat("level", levelReply);
  onCat("switchCheck", switchCheck);
  onCat("bandMemory", rememberBandFreq);
  renderAll();
}

// Test seam.
export function resetControls(): void {
  nbExpect = null;
  clearTimeout(nbVerifyTimer);
  clearTimeout(ritTimer);
  snapOn = true;
}
