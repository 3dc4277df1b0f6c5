// FT8/FT4 receive: capture into the ring, the 100-ms cycle tick, decoding a cut cycle, the decode
// list with its station records, and the audio waterfall with the call marks.
import { bandOf, meterSet, setDigital, setFreq, state } from "../cat";
import { el, errText, esc, INSECURE_MSG, load, log, save, toast } from "../shell";
import { distBearing, gridToLatLon } from "../log";
import { refillDevices } from "./devices";
import { dxccOf, flagStyle } from "./dxcc";
import { hooks } from "./hooks";
import { ftxParse } from "./messages";
import { Occupancy, HIT_STEPS } from "./occupancy";
import { signalWidth } from "./synth";
import { cutSlot, ftxPush, newCapture, slotMs, slotOf, slotToDecode, type Capture, type FtxMode } from "./timing";
import { ftxDecodeAsync, ftxLoadWasm, ftxWorkerStart, type Decode, type FtxExports } from "./wasm";
import { SpectrumLine, wfFftLen, wfPalette, wfScheme } from "./wf";
import { WF_HI, WF_LO, WfHistory, wfHz, wfSpan, type WfView } from "./wfdraw";

const WF_ROWS = 500; // the tallest waterfall the grip allows

export interface StationRec {
  count: number;
  last: number;
  snr: number;
  hz: number;
  cq: boolean;
  grid: string | null;
  mode: FtxMode;
  freq: number;
}

export const FTX_FREQS: Readonly<Record<FtxMode, Readonly<Record<string, number>>>> = {
  ft8: { "160": 1840000, "80": 3573000, "60": 5357000, "40": 7074000, "30": 10136000, "20": 14074000, "17": 18100000, "15": 21074000, "12": 24915000, "10": 28074000 },
  ft4: { "80": 3575000, "40": 7047500, "30": 10140000, "20": 14080000, "17": 18104000, "15": 21140000, "12": 24919000, "10": 28180000 },
};

const storedMode = load("ravik-ftx-mode");
export const ftx = {
  mode: (storedMode === "ft4" ? "ft4" : "ft8") as FtxMode,
  on: false,
  wasm: null as FtxExports | null,
  ctx: null as AudioContext | null,
  stream: null as MediaStream | null,
  source: null as MediaStreamAudioSourceNode | null,
  inG: null as GainNode | null,
  node: null as AudioNode | null,
  analyser: null as AnalyserNode | null,
  rate: 48000,
  cap: newCapture(48000) as Capture,
  lastSlot: null as number | null,
  timer: null as ReturnType<typeof setInterval> | null,
  calls: new Map<string, StationRec>(),
  lastInfo: "",
  wfTimer: null as ReturnType<typeof setInterval> | null,
  wfPos: 0,
  wfTxEnd: 0,
  wfFloor: 0,
  gen: 0, // bumped by stop and mode change: late results are dropped
  lastMs: 0, // decode time of the last cycle
};

export const occ = new Occupancy();
const slotBand = new Map<number, string>(); // band at each cycle's start
const ROWS_MAX = 300;
const TAP_WORKLET = `registerProcessor("ftx-tap", class extends AudioWorkletProcessor {
  process(inputs) { const ch = inputs[0] && inputs[0][0]; if (ch) this.port.postMessage(ch.slice(0)); return true; }
});`;

// Transmit side, set by tx.ts so the tick can end with its scheduler.
export const txLink = {
  tick: (_k: number, _ms: number, _now: number) => {},
  sentIn: (_k: number) => false,
  stopAll: (_msg?: string) => {},
  halt: (_keepPtt: boolean) => {},
  sending: () => false,
  myGrid: () => "",
  myCall: () => "",
};

const now = (): number => Date.now();
const utc = (ms: number, sep = ":"): string => new Date(ms).toISOString().slice(11, 19).replaceAll(":", sep);

// --- start and stop

export async function ftxStart(): Promise<boolean> {
  if (ftx.on) return true;
  if (!window.isSecureContext) {
    toast(INSECURE_MSG);
    log(INSECURE_MSG);
    return false;
  }
  if (!navigator.mediaDevices?.getUserMedia) {
    toast("Dieser Browser kann nicht auf die Soundkarte zugreifen. Bitte Chrome oder Edge verwenden.");
    return false;
  }
  try {
    ftx.wasm = await ftxLoadWasm();
    await ftxWorkerStart();
    const dev = load("ravik-ftx-dev") ?? "";
    ftx.stream = await navigator.mediaDevices.getUserMedia({
      audio: { ...(dev ? { deviceId: { exact: dev } } : {}), channelCount: 1, echoCancellation: false, noiseSuppression: false, autoGainControl: false },
    });
    const rate = ftx.stream.getAudioTracks()[0]?.getSettings().sampleRate;
    ftx.ctx = rate ? new AudioContext({ sampleRate: rate }) : new AudioContext();
    ftx.rate = ftx.ctx.sampleRate; // what we got, whatever was asked
    ftx.cap = newCapture(ftx.rate);
    ftx.lastSlot = null;
    ftx.wfPos = 0;
    ftx.source = ftx.ctx.createMediaStreamSource(ftx.stream);
    ftx.inG = ftx.ctx.createGain();
    ftx.inG.gain.value = Math.pow(10, Number(load("ravik-ftx-ingain") ?? 0) / 20) || 1;
    ftx.source.connect(ftx.inG);
    ftx.node = await tapNode(ftx.ctx, (b) => ftxPush(ftx.cap, b, now()));
    ftx.inG.connect(ftx.node);
    const silent = ftx.ctx.createGain();
    silent.gain.value = 0;
    ftx.node.connect(silent).connect(ftx.ctx.destination);
    ftx.analyser = ftx.ctx.createAnalyser();
    ftx.analyser.fftSize = 8192;
    ftx.analyser.smoothingTimeConstant = 0;
    ftx.analyser.minDecibels = -120;
    ftx.analyser.maxDecibels = -40;
    ftx.inG.connect(ftx.analyser);
    if (ftx.ctx.state !== "running") await ftx.ctx.resume().catch(() => {});
    ftx.on = true;
    ftx.gen++;
    ftx.timer = setInterval(ftxTick, 100);
    ftx.wfTimer = setInterval(wfRun, 100);
    void refillDevices();
    log("FT8/FT4-Dekoder gestartet (" + ftx.mode + ", " + ftx.rate + " Hz).");
    hooks.clockCheck?.();
    renderOn();
    return true;
  } catch (e) {
    teardown();
    const name = (e as { name?: string })?.name;
    toast(name === "NotAllowedError" || name === "SecurityError" ? "Zugriff auf die Soundkarte wurde nicht erlaubt." : "Soundkarte konnte nicht geöffnet werden: " + errText(e));
    renderOn();
    return false;
  }
}

async function tapNode(ctx: AudioContext, push: (b: Float32Array) => void): Promise<AudioNode> {
  try {
    const url = URL.createObjectURL(new Blob([TAP_WORKLET], { type: "text/javascript" }));
    await ctx.audioWorklet.addModule(url);
    const n = new AudioWorkletNode(ctx, "ftx-tap", { numberOfInputs: 1, numberOfOutputs: 1, channelCount: 1 });
    n.port.onmessage = (m) => push(m.data as Float32Array);
    return n;
  } catch {
    const sp = ctx.createScriptProcessor(4096, 1, 1);
    sp.onaudioprocess = (ev) => push(ev.inputBuffer.getChannelData(0).slice());
    return sp;
  }
}

function teardown(): void {
  if (ftx.timer) clearInterval(ftx.timer);
  if (ftx.wfTimer) clearInterval(ftx.wfTimer);
  ftx.timer = ftx.wfTimer = null;
  for (const t of ftx.stream?.getTracks() ?? []) t.stop();
  void ftx.ctx?.close().catch(() => {});
  ftx.ctx = null;
  ftx.stream = null;
  ftx.source = ftx.inG = ftx.node = ftx.analyser = null;
  ftx.on = false;
  ftx.gen++;
}

export function ftxStop(): void {
  if (!ftx.on) return;
  txLink.stopAll("Dekoder ausgeschaltet – Senden gestoppt.");
  teardown();
  log("FT8/FT4-Dekoder gestoppt.");
  renderOn();
  const s = el("ftxStatus");
  if (s) s.textContent = "Dekoder aus.";
}

function renderOn(): void {
  const b = el("ftxOnBtn");
  if (b) {
    b.textContent = ftx.on ? "Dekoder stoppen" : "Dekoder starten";
    b.classList.toggle("on", ftx.on);
  }
  for (const m of ["ft8", "ft4"] as const) el(m === "ft8" ? "ftxMode8" : "ftxMode4")?.classList.toggle("on", ftx.mode === m);
}

// --- the tick

export function ftxTick(): void {
  const t = now();
  const ms = slotMs(ftx.mode);
  const k = slotOf(t, ms);
  if (!slotBand.has(k)) {
    slotBand.set(k, bandOf(state.freq)?.name ?? "");
    for (const old of slotBand.keys()) if (old < k - 4) slotBand.delete(old);
  }
  const left = Math.ceil(((k + 1) * ms - t) / 1000);
  const st = el("ftxStatus");
  const text = "Nächster Durchgang in " + left + " s" + (ftx.lastInfo ? " · " + ftx.lastInfo : "");
  if (st && st.textContent !== text) st.textContent = text;
  const bar = el("ftxBar");
  if (bar) bar.style.width = ((100 * (t - k * ms)) / ms).toFixed(1) + "%";
  const lvl = ftx.cap.level;
  meterSet("ftxLevelFill", lvl > 0 ? Math.max(0, Math.min(100, ((20 * Math.log10(lvl) + 48) / 48) * 100)) : 0);
  ftx.cap.level *= 0.9;
  if (ftx.cap.anchorMs) {
    const d = slotToDecode(t, ftx.mode, ftx.lastSlot, txLink.sentIn);
    if (d) {
      ftx.lastSlot = d.k;
      if (d.run) void ftxDecodeSlot(d.k, ms);
    }
  }
  txLink.tick(k, ms, t);
}

export async function ftxDecodeSlot(k: number, ms: number): Promise<void> {
  const cut = cutSlot(ftx.cap, k, ms);
  if ("skip" in cut) return;
  const gen = ftx.gen;
  const band = slotBand.get(k);
  const t0 = performance.now();
  let res: Decode[];
  try {
    res = await ftxDecodeAsync(cut.samples, ftx.rate, ftx.mode === "ft4");
  } catch (e) {
    if (gen === ftx.gen) log("FT8-Dekoder: " + errText(e));
    return;
  }
  // Stopped, mode changed, or the band changed under the cycle: these results belong nowhere now.
  if (gen !== ftx.gen || (band !== undefined && band !== (bandOf(state.freq)?.name ?? ""))) return;
  ftx.lastMs = Math.round(performance.now() - t0);
  const start = k * ms;
  ftxShow(start, res);
  placeMarks(res, k);
  const call = (name: string, fn: () => void) => {
    try {
      fn();
    } catch (e) {
      log("FT8/FT4 (" + name + "): " + errText(e));
    }
  };
  call("Uhr", () => hooks.clockFeedDt?.(res));
  call("Spots", () => hooks.bridgeSpots?.(start, res));
  call("Ablauf", () => hooks.qsoOnDecodes?.(k, res));
  ftx.lastInfo = utc(start) + " UTC: " + res.length + (res.length === 1 ? " Meldung" : " Meldungen") + " (" + ftx.lastMs + " ms)";
}

// --- the decode list

let loggedSet: ReadonlySet<string> | null = null;
export function logChanged(): void {
  loggedSet = null;
}

export function ftxShow(start: number, res: readonly Decode[]): void {
  const k = slotOf(start, slotMs(ftx.mode));
  const w = signalWidth(ftx.mode === "ft4");
  for (const r of res) occ.markSignal(k, r.hz, w);
  const sorted = [...res].sort((a, b) => b.snr - a.snr || a.hz - b.hz);
  const me = txLink.myCall().toUpperCase();
  const myPos = gridToLatLon(txLink.myGrid());
  loggedSet ??= hooks.loggedCountries?.() ?? null;
  const rows: string[] = [];
  for (const r of sorted) {
    const p = ftxParse(r.text);
    let rec: StationRec | undefined;
    if (p.sender) {
      rec = ftx.calls.get(p.sender) ?? { count: 0, last: 0, snr: 0, hz: 0, cq: false, grid: null, mode: ftx.mode, freq: 0 };
      rec.count++;
      rec.last = start;
      rec.snr = r.snr;
      rec.hz = r.hz;
      rec.cq ||= p.cq;
      if (p.grid) rec.grid = p.grid;
      rec.mode = ftx.mode;
      rec.freq = state.freq + Math.round(r.hz);
      ftx.calls.set(p.sender, rec);
    }
    const words = r.text.trim().toUpperCase().split(/\s+/);
    const cls = [
      p.cq ? "cq" : "",
      /\b(RR73|73|RRR)$/.test(r.text.trim()) ? "end" : "",
      r.snr >= 0 ? "strong" : "",
      me && words[0] === me ? "me" : "",
    ].filter(Boolean);
    const grid = p.grid ?? rec?.grid ?? null;
    const pos = grid ? gridToLatLon(grid) : null;
    const km = myPos && pos ? distBearing(myPos, pos).km.toLocaleString("de-DE") : "";
    const land = p.sender ? dxccOf(p.sender) : null;
    const neu = land && loggedSet && !loggedSet.has(land) ? '<span class="neu">NEU</span>' : "";
    const text = r.text
      .split(/(\s+)/)
      .map((wd) => (p.calls.includes(wd.replace(/^<(.*)>$/, "$1")) ? `<span class="call">${esc(wd)}</span>` : esc(wd)))
      .join("");
    rows.push(
      `<tr class="${cls.join(" ")}" data-call="${esc(p.sender ?? "")}" data-grid="${esc(grid ?? "")}" data-snr="${Math.round(r.snr)}" data-text="${esc(r.text)}" data-k="${k}">` +
        `<td>${utc(start, "")}</td><td>${Math.round(r.snr)}</td><td>${(r.dt - 0.5).toFixed(1)}</td><td>${Math.round(r.hz)}</td>` +
        `<td>${km}</td><td>${land ? `<span class="flag" style="${flagStyle(land)}"></span>${esc(land)}${neu}` : ""}</td><td>${text}</td></tr>`,
    );
  }
  const head = `<tr class="sep"><td colspan="7">${utc(start)} · ${ftx.mode.toUpperCase()} · ${res.length === 0 ? "keine Meldungen" : res.length + (res.length === 1 ? " Meldung" : " Meldungen")}</td></tr>`;
  insertRows(head + rows.join(""));
}

export function insertRows(html: string): void {
  const body = el("ftxList")?.querySelector("tbody");
  if (!body) return;
  body.insertAdjacentHTML("afterbegin", html);
  while (body.rows.length > ROWS_MAX) body.deleteRow(body.rows.length - 1);
  applyCqOnly();
}

export function applyCqOnly(): void {
  const only = (el<HTMLInputElement>("ftxCqOnly")?.checked ?? false) === true;
  for (const tr of el("ftxList")?.querySelectorAll<HTMLTableRowElement>("tbody tr") ?? []) {
    tr.classList.toggle("hide", only && !tr.classList.contains("cq") && !tr.classList.contains("sep") && !tr.classList.contains("tx"));
  }
}

export function clearList(): void {
  const body = el("ftxList")?.querySelector("tbody");
  if (body) body.innerHTML = "";
  ftx.calls.clear();
  log("Liste geleert.");
}

// --- the waterfall

let spec: SpectrumLine | null = null;
let pal = wfPalette("nacht");
let lastRowSlot = -1;
export const wfView: WfView = { zoom: 1, center: (WF_LO + WF_HI) / 2 };
const hist = new WfHistory(WF_ROWS);
let img: ImageData | null = null;
let frame = 0; // the requested animation frame, 0 = none
let newRows = 0; // rows added since the last frame
let full = true; // the whole picture must be drawn again (scheme, size)
let marksStale = true;
let marks: Array<{ call: string; hz: number; snr: number; grid: string | null; text: string; k: number }> = [];

// Every change only asks for a frame; the frame draws once, whatever changed meanwhile.
export function wfDirty(view = false): void {
  if (view) marksStale = true;
  if (!frame) frame = requestAnimationFrame(wfDraw);
}

export function wfSetScheme(): void {
  pal = wfPalette(wfScheme());
  full = true;
  wfDirty();
}

function wfRun(): void {
  const c = ftx.cap;
  if (!c.anchorMs) return;
  const n = wfFftLen(ftx.rate);
  if (!spec || spec.n !== n) spec = new SpectrumLine(n);
  const hop = Math.round(ftx.rate / 10);
  if (c.total - ftx.wfPos > 30 * ftx.rate || ftx.wfPos === 0) ftx.wfPos = Math.max(n, c.total - 30 * ftx.rate);
  let rows = 0;
  while (ftx.wfPos + hop <= c.total && rows < 300) {
    ftx.wfPos += hop;
    rows++;
    if (txLink.sending()) ftx.wfTxEnd = c.total;
    if (ftx.wfPos - n < ftx.wfTxEnd) continue; // not while the window holds own transmit audio
    const end = ftx.wfPos;
    const len = c.ring.length;
    const line = spec.run((i) => c.ring[(end - n + i) % len]!);
    const binHz = ftx.rate / n;
    const sorted = Array.from(line.subarray(Math.floor(WF_LO / binHz), Math.ceil(WF_HI / binHz))).sort((a, b) => a - b);
    const median = sorted[sorted.length >> 1] ?? 0;
    ftx.wfFloor = ftx.wfFloor ? 0.95 * ftx.wfFloor + 0.05 * median : median;
    const t = c.anchorMs + ((end - c.anchorSample) / ftx.rate) * 1000;
    const k = slotOf(t, slotMs(ftx.mode));
    occ.markRow(k, (b) => {
      const i = Math.round((b * 10 + 5) / binHz);
      return i < line.length && line[i]! - ftx.wfFloor > HIT_STEPS / 2.4;
    });
    hist.push(line, binHz, ftx.wfFloor, k !== lastRowSlot && lastRowSlot >= 0 ? k * slotMs(ftx.mode) : null);
    lastRowSlot = k;
    newRows++;
  }
  if (rows) wfDirty();
}

function wfDraw(): void {
  frame = 0;
  const cv = el<HTMLCanvasElement>("ftxWf");
  const g = cv?.getContext("2d");
  if (!cv || !g) return;
  let fresh = newRows;
  newRows = 0;
  if (!img || img.width !== cv.width || img.height !== cv.height) {
    img = g.createImageData(cv.width, cv.height);
    full = true;
  }
  if (full) fresh = -1;
  full = false;
  const { drawn, labels } = hist.render(img, wfView, pal, fresh);
  const w = cv.width;
  if (drawn < cv.height) {
    // Same view: the canvas moves its own picture down, only the new rows are written.
    if (drawn === 0) return;
    g.drawImage(cv, 0, 0, w, cv.height - drawn, 0, drawn, w, cv.height - drawn);
    g.putImageData(img, 0, 0, 0, 0, w, drawn);
  } else g.putImageData(img, 0, 0);
  g.font = "10px monospace";
  for (const l of labels) {
    if (l.y >= drawn) continue; // already on the canvas, moved down with it
    g.fillStyle = "#ffffff55";
    g.fillRect(0, l.y, w, 1);
    g.fillStyle = "#fff";
    g.fillText(utc(l.at), 4, l.y + 10);
  }
  if (marksStale) {
    marksStale = false;
    drawMarks();
  }
}

export function wfHzAt(xFrac: number): number {
  return wfHz(wfView, xFrac);
}

function placeMarks(res: readonly Decode[], k: number): void {
  marks = [...res]
    .sort((a, b) => b.snr - a.snr)
    .slice(0, 40)
    .flatMap((r) => {
      const p = ftxParse(r.text);
      return p.sender ? [{ call: p.sender, hz: r.hz, snr: r.snr, grid: p.grid, text: r.text, k }] : [];
    });
  wfDirty(true);
}

function drawMarks(): void {
  const box = el("ftxMarks");
  if (!box) return;
  const { lo, span } = wfSpan(wfView);
  box.innerHTML = marks
    .map((m, i) => {
      const x = ((m.hz - lo) / span) * 100;
      if (x < 0 || x > 100) return "";
      return `<span style="left:${x.toFixed(2)}%;top:${(i % 8) * 14}px;z-index:${100 - i}" data-call="${esc(m.call)}" data-i="${i}">${esc(m.call)}</span>`;
    })
    .join("");
}

export function markClicked(i: number): void {
  const m = marks[i];
  if (m) hooks.txFromRow?.(m.text, m.snr, m.k);
}

// --- mode and standard frequency

export function setFtxMode(m: FtxMode): void {
  if (m === ftx.mode) return;
  txLink.halt(false);
  ftx.mode = m;
  ftx.lastSlot = null;
  ftx.gen++;
  save("ravik-ftx-mode", m);
  renderOn();
  ftxGoStd();
}

export function ftxGoStd(): void {
  const b = bandOf(state.freq);
  let f = b ? FTX_FREQS[ftx.mode][b.name] : undefined;
  if (f === undefined) {
    f = FTX_FREQS[ftx.mode]["20"]!;
    log("FT8/FT4-Frequenz" + " (auf " + (b?.name ?? "?") + " m gibt es keine " + ftx.mode.toUpperCase() + "-Frequenz – 20 m)");
  }
  if (state.freq === f && state.digital && state.mode === 0x01) return;
  setFreq(f);
  setTimeout(() => setDigital(0x01), 100);
}
