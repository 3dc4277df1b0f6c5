// The SSB view: voice operation on and off, the talk key on the transmit coordinator, the level
// meter, the receive monitor with its recorder, and the voice keyer's buttons and storage.
import {
  claimTx, connected, forceReceive, getPb, inCb, isConnected, meterReset, meterSet, onCat, onPbChange, pbKind, releaseTx, setDigital, setPtt, state,
  txHolder,
} from "../cat";
import { refillDevices } from "../ftx/devices";
import { el, errText, INSECURE_MSG, load, log, onStart, onViewEnter, onViewLeave, currentView, saveFile, save, toast } from "../shell";
import { applyChain, chainParams, EQ_FREQS, eqGains, eqMove, gateClose, gateOpen, gateShut, loadEq, saveEq, voBuildChain, type ChainNodes, type EqProf, type EqState } from "./chain";
import { checkSlot, ESC_STOP, Keyer, RS_MAX_REC, type Slot } from "./keyer";
import { VOICE_CSS, voiceHtml } from "./markup";
import { liftQuiet, recFileName, RecRing } from "./ring";
import { dataSideband, TalkKey } from "./talk";
import { rsWav } from "./wav";
import { nbCreateNode, nrCreateNode, recCreateNode, type NbNode, type NrNode } from "./worklet";

interface Monitor {
  ctx: AudioContext;
  stream: MediaStream;
  gain: GainNode;
  nb: NbNode;
  nr: NrNode;
  pbf: BiquadFilterNode[];
}

export const voice = {
  on: false,
  ctx: null as AudioContext | null,
  mic: null as MediaStream | null,
  src: null as MediaStreamAudioSourceNode | null,
  nodes: null as ChainNodes | null,
  meterRaf: 0,
  peak: -90,
  peakT: 0,
  mon: null as Monitor | null,
  prevMode: "" as "" | "L-D" | "U-D",
  keyDown: false,
  gen: 0, // start generation: a stale start closes what it opened
  want: false, // the last asked state, so quick clicks toggle the wish rather than the slow result
  monGen: 0,
};
let eqSt: EqState = { prof: "flach", own: [0, 0, 0, 0, 0] };
const ring = new RecRing();
let pttInFlight = false;
let holdUntil = 0;
const HOLD_MS = 300;

const num = (id: string, dflt: number) => {
  const v = Number(el<HTMLInputElement>(id)?.value);
  return Number.isFinite(v) ? v : dflt;
};
const checked = (id: string) => !!el<HTMLInputElement>(id)?.checked;
const setText = (id: string, t: string) => {
  const e = el(id);
  if (e && e.textContent !== t) e.textContent = t;
};

// ---- talk key on the coordinator

const talk = new TalkKey({
  now: () => Date.now(),
  setTimer: (fn, ms) => setTimeout(fn, ms),
  clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  on: () => voice.on,
  linked: () => connected(),
  claim: (p) => claimTx(p),
  release: (n) => releaseTx(n),
  setPtt: async (on) => {
    if (on) {
      pttInFlight = true;
      monApply();
    }
    try {
      return await setPtt(on);
    } finally {
      if (on) pttInFlight = false;
      else holdUntil = Date.now() + HOLD_MS;
      monApply();
    }
  },
  forceReceive: (r) => void forceReceive(r),
  gateOpen: () => voice.ctx && voice.nodes && gateOpen(voice.ctx, voice.nodes.gate),
  gateClose: () => voice.ctx && voice.nodes && gateClose(voice.ctx, voice.nodes.gate),
  gateShut: () => voice.ctx && voice.nodes && gateShut(voice.ctx, voice.nodes.gate),
  keyerBusy: () => keyer.busy(),
  keyerStop: (m) => keyer.stop(m),
  changed: () => {
    renderVoice();
    voApplySettings();
  },
  toast,
});

export const voPress = (fromKeyer = false): Promise<boolean> => talk.press(fromKeyer);

export function voRelease(): void {
  if (keyer.playing >= 0 && !releasing) {
    keyer.stop();
    return;
  }
  talk.release();
}

// ---- keyer

let releasing = false;
let micMuted = false;
const keyer = new Keyer({
  now: () => Date.now(),
  setTimer: (fn, ms) => setTimeout(fn, ms),
  clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  voiceOn: () => voice.on,
  linked: () => connected(),
  talkHeld: () => talk.ptt,
  press: () => voPress(true),
  release: () => {
    releasing = true;
    try {
      talk.release();
    } finally {
      releasing = false;
    }
  },
  play: (slot, ended) => playSlot(slot, ended),
  muteMic: (on) => {
    micMuted = on;
    const g = voice.nodes?.micIn.gain;
    if (g && voice.ctx) g.setTargetAtTime(on ? 0 : 1, voice.ctx.currentTime, 0.01);
  },
  status: (t) => setText("rsStatus", t),
  toast,
  log,
});

function playSlot(slot: Slot, ended: () => void): () => void {
  const ctx = voice.ctx;
  const nodes = voice.nodes;
  if (!ctx || !nodes) {
    ended();
    return () => {};
  }
  const buf = ctx.createBuffer(1, slot.data.length, slot.rate);
  buf.copyToChannel(slot.data as Float32Array<ArrayBuffer>, 0);
  const src = ctx.createBufferSource();
  src.buffer = buf;
  src.connect(nodes.gain);
  src.onended = ended;
  src.start();
  let monSrc: AudioBufferSourceNode | null = null;
  const mon = voice.mon;
  if (mon) {
    const b = mon.ctx.createBuffer(1, slot.data.length, slot.rate);
    b.copyToChannel(slot.data as Float32Array<ArrayBuffer>, 0);
    monSrc = mon.ctx.createBufferSource();
    monSrc.buffer = b;
    const g = mon.ctx.createGain();
    g.gain.value = num("voMonVol", 70) / 100;
    monSrc.connect(g).connect(mon.ctx.destination);
    monSrc.start();
  }
  renderKeyer();
  return () => {
    src.onended = null;
    for (const s of [src, monSrc]) {
      try {
        s?.stop();
      } catch {
        // already ended
      }
    }
    renderKeyer();
  };
}

// ---- enabling

async function pickOutput(ctx: AudioContext, id: string): Promise<void> {
  if (!id) return;
  const c = ctx as AudioContext & { setSinkId?: (id: string) => Promise<void> };
  if (!c.setSinkId) throw new Error("Dieser Browser kann die Ausgabe-Soundkarte nicht wählen. Bitte Chrome oder Edge verwenden.");
  await c.setSinkId(id);
}

// A stream handed in for a microphone entry that is no device (the connected phone's).
let micSource: (id: string) => MediaStream | null = () => null;
export function setMicSource(fn: (id: string) => MediaStream | null): void {
  micSource = fn;
}

export const voKeyed = (): boolean => talk.ptt;

export async function voOpenMic(): Promise<MediaStream | null> {
  const ctx = voice.ctx;
  if (!ctx) return null;
  const id = el<HTMLSelectElement>("voMic")?.value ?? "";
  const stream = micSource(id) ?? await navigator.mediaDevices.getUserMedia({
    audio: {
      channelCount: 1, latency: 0.01, echoCancellation: false, noiseSuppression: false, autoGainControl: false,
      ...(id ? { deviceId: { exact: id } } : {}),
    } as MediaTrackConstraints,
  });
  // A newer start or a switch-off came in while the browser asked: this stream belongs to no one.
  if (voice.ctx !== ctx) {
    for (const t of stream.getTracks()) t.stop();
    return null;
  }
  voice.src?.disconnect();
  for (const t of voice.mic?.getTracks() ?? []) t.stop();
  voice.mic = stream;
  if (!voice.nodes) voice.nodes = voBuildChain(ctx);
  voice.src = ctx.createMediaStreamSource(stream);
  voice.src.connect(voice.nodes.micIn);
  return stream;
}

function closeAll(ctx: AudioContext | null, stream: MediaStream | null): void {
  for (const t of stream?.getTracks() ?? []) t.stop();
  void ctx?.close().catch(() => {});
}

export async function voEnable(on: boolean): Promise<void> {
  const gen = ++voice.gen;
  voice.want = on;
  if (!on) return voDisable();
  if (!window.isSecureContext) {
    voice.want = false;
    return void toast(INSECURE_MSG);
  }
  if (voice.on) return;
  let ctx: AudioContext | null = null;
  let stream: MediaStream | null = null;
  try {
    ctx = new AudioContext({ latencyHint: "interactive" });
    await pickOutput(ctx, el<HTMLSelectElement>("voOut")?.value ?? "");
    if (gen !== voice.gen) throw new Error("stale");
    const prevCtx = voice.ctx;
    if (prevCtx && prevCtx !== ctx) closeAll(prevCtx, voice.mic);
    voice.ctx = ctx;
    voice.mic = null;
    voice.src = null;
    voice.nodes = null;
    stream = await voOpenMic();
    if (gen !== voice.gen || !stream) throw new Error("stale");
    if (ctx.state === "suspended") await ctx.resume();
    if (gen !== voice.gen) throw new Error("stale");
    voice.on = true;
    void refillDevices(); // with the microphone allowed, the lists get their names
    pickDataSideband();
    voApplySettings();
    startMeter();
    void voStartMonitor();
    log("Panorama nicht gestartet: in der Ansicht Panorama zuerst die I/Q-Soundkarte wählen.");
    log("Sprachbetrieb ein.");
  } catch (e) {
    const stale = gen !== voice.gen;
    if (voice.ctx === ctx) {
      voice.ctx = null;
      voice.nodes = null;
      voice.mic = null;
      voice.src = null;
    }
    closeAll(ctx, stream);
    if (!stale) {
      voice.want = false;
      const denied = e instanceof DOMException && (e.name === "NotAllowedError" || e.name === "SecurityError");
      toast(denied ? "Zugriff auf das Mikrofon wurde nicht erlaubt." : "Sprachbetrieb: " + errText(e));
    }
  }
  renderVoice();
}

function pickDataSideband(): void {
  if (!isConnected() || state.digital) return;
  const sb = dataSideband(state.mode, state.freq);
  voice.prevMode = sb;
  void setDigital(sb === "L-D" ? 0x00 : 0x01);
  toast("Funkgerät auf " + sb + " gestellt: der Ravik nimmt den Ton jetzt von der Soundkarte. Ausgesendet wird normales SSB.");
}

function voDisable(): void {
  keyer.stop();
  stopRecording(false);
  if (talk.ptt) talk.release();
  const wasOn = voice.on;
  voice.on = false;
  cancelAnimationFrame(voice.meterRaf);
  meterReset("voLevelFill");
  closeAll(voice.ctx, voice.mic);
  voice.ctx = null;
  voice.mic = null;
  voice.src = null;
  voice.nodes = null;
  voStopMonitor();
  voice.prevMode = "";
  if (wasOn) log("Sprachbetrieb aus.");
  renderVoice();
}

// ---- settings

export function voApplySettings(): void {
  const ctx = voice.ctx;
  const n = voice.nodes;
  if (ctx && n) {
    applyChain(ctx, n, chainParams({ gainDb: num("voGain", 0), compPct: num("voComp", 40), filter: checked("voFilter"), eq: eqGains(eqSt) }));
  }
  monApply();
}

function renderEq(): void {
  const sel = el<HTMLSelectElement>("voEqProf");
  if (sel) sel.value = eqSt.prof;
  eqGains(eqSt).forEach((g, i) => {
    const s = el<HTMLInputElement>("voEq" + i);
    if (s) s.value = String(g);
    setText("voEq" + i + "Val", (g > 0 ? "+" : "") + g);
  });
}

// ---- level meter

function startMeter(): void {
  const buf = new Float32Array(1024);
  let shown = 0;
  const step = (t: number) => {
    const n = voice.nodes;
    if (!voice.on || !n) return;
    n.meter.getFloatTimeDomainData(buf);
    let p = 0;
    for (const v of buf) p = Math.max(p, Math.abs(v));
    const db = p > 0 ? 20 * Math.log10(p) : -90;
    if (db > voice.peak || t - voice.peakT > 1500) {
      voice.peak = db;
      voice.peakT = t;
    }
    meterSet("voLevelFill", ((db + 42) / 48) * 100); // the shared smoothing: 25 ms up, 350 ms down
    if (t - shown >= 250) {
      shown = t;
      const pk = Math.round(voice.peak);
      const v = el("voMeterVal");
      if (v) {
        v.textContent = voice.peak <= -60 ? "—" : (pk > 0 ? "+" : "") + pk + " dB";
        v.classList.toggle("over", pk > 0);
      }
    }
    voice.meterRaf = requestAnimationFrame(step);
  };
  voice.meterRaf = requestAnimationFrame(step);
}

// ---- receive monitor

export async function voStartMonitor(): Promise<void> {
  voStopMonitor();
  const gen = ++voice.monGen;
  if (!voice.on || !checked("voMon")) return;
  let ctx: AudioContext | null = null;
  let stream: MediaStream | null = null;
  try {
    ctx = new AudioContext({ latencyHint: "interactive" });
    const id = el<HTMLSelectElement>("voRxIn")?.value ?? "";
    stream = await navigator.mediaDevices.getUserMedia({
      audio: { channelCount: 1, echoCancellation: false, noiseSuppression: false, autoGainControl: false, ...(id ? { deviceId: { exact: id } } : {}) },
    });
    const nb = await nbCreateNode(ctx);
    const nr = await nrCreateNode(ctx);
    ring.setRate(ctx.sampleRate);
    const rec = await recCreateNode(ctx, (x) => {
      if (voice.mon?.ctx === ctx) ring.write(x);
    });
    if (gen !== voice.monGen) throw new Error("stale");
    const src = ctx.createMediaStreamSource(stream);
    const pbf = ["highpass", "highpass", "lowpass", "lowpass"].map((t) => {
      const b = ctx!.createBiquadFilter();
      b.type = t as BiquadFilterType;
      b.Q.value = 20 * Math.log10(0.707);
      return b;
    });
    const gain = ctx.createGain();
    gain.gain.value = 0;
    const silent = ctx.createGain();
    silent.gain.value = 0;
    src.connect(rec);
    if (rec.numberOfOutputs) rec.connect(silent).connect(ctx.destination);
    const line: AudioNode[] = [src, nb.node, nr.node, ...pbf, gain, ctx.destination];
    for (let i = 0; i + 1 < line.length; i++) line[i].connect(line[i + 1]);
    if (ctx.state === "suspended") await ctx.resume();
    if (gen !== voice.monGen) throw new Error("stale");
    voice.mon = { ctx, stream, gain, nb, nr, pbf };
    applyPassband();
    nbApply();
    nrApply();
    monApply();
    const el2 = el<HTMLButtonElement>("voRecSave");
    if (el2) el2.disabled = false;
    log("Mithören: " + ctx.sampleRate + " Hz, Zustand " + ctx.state + ", Puffer " + Math.round(ctx.baseLatency * 1000) +
      " ms + Ausgabe " + Math.round((ctx.outputLatency || 0) * 1000) + " ms.");
  } catch (e) {
    closeAll(ctx, stream);
    if (gen === voice.monGen) {
      toast("Mithören nicht möglich: " + errText(e));
      const cb = el<HTMLInputElement>("voMon");
      if (cb) cb.checked = false;
    }
  }
}

export function voStopMonitor(): void {
  voice.monGen++;
  const m = voice.mon;
  voice.mon = null;
  if (m) closeAll(m.ctx, m.stream);
  const b = el<HTMLButtonElement>("voRecSave");
  if (b) b.disabled = true;
}

// The controls' passband per kind of mode; without a kind 30–6000 Hz.
function applyPassband(): void {
  const m = voice.mon;
  if (!m) return;
  const kind = pbKind(currentView(), state.mode, state.digital);
  const { lo, hi } = kind ? getPb(kind) : { lo: 30, hi: 6000 };
  const t = m.ctx.currentTime;
  m.pbf.forEach((b, i) => b.frequency.setTargetAtTime(i < 2 ? Math.max(20, lo) : Math.min(hi, m.ctx.sampleRate / 2 - 100), t, 0.02));
}

export function nbApply(): void {
  voice.mon?.nb.setNb(checked("voRxNb"), num("voRxNbThr", 8));
  setText("voRxNbThrVal", num("voRxNbThr", 8) + "×");
}

export function nrApply(): void {
  voice.mon?.nr.setStrength(checked("voRxNr") ? num("voRxNrStr", 50) / 100 : 0);
}

export function monApply(): void {
  const m = voice.mon;
  if (!m) return;
  const mute = talk.ptt || state.tx || pttInFlight || Date.now() < holdUntil || (txHolder() !== null && txHolder()?.name !== "voice");
  const t = m.ctx.currentTime;
  m.gain.gain.cancelScheduledValues(t);
  m.gain.gain.setTargetAtTime(mute ? 0 : num("voMonVol", 70) / 100, t, mute ? 0.004 : 0.03);
  if (!mute && Date.now() < holdUntil + 50) setTimeout(monApply, holdUntil - Date.now() + 5);
}

export async function rxRecSave(): Promise<void> {
  if (ring.seconds() < 1) {
    toast("Noch kein Mitschnitt: „Empfang über PC-Lautsprecher mithören“ einschalten und kurz warten.");
    return;
  }
  const x = ring.unroll();
  liftQuiet(x);
  const name = recFileName(new Date(), state.freq);
  await saveFile(name, new Blob([rsWav(x, ring.rate) as Uint8Array<ArrayBuffer>], { type: "audio/wav" }));
  toast("Letzte " + Math.round(x.length / ring.rate) + " s Empfang gespeichert.");
}

// ---- keyer recording, preview, files, storage

const DEFAULT_NAMES = ["CQ-Ruf", "Rufzeichen", "Speicher 3", "Speicher 4"];
let rec: { slot: number; node: ScriptProcessorNode; chunks: Float32Array[]; rate: number; timer: ReturnType<typeof setTimeout> } | null = null;
let preview: { ctx: AudioContext; slot: number } | null = null;
const delArmed = new Map<number, number>();

function slotName(i: number): string {
  return (el<HTMLInputElement>("rsName" + i)?.value.trim() || DEFAULT_NAMES[i]).slice(0, 20);
}

function rsRecStart(i: number): void {
  if (rec) return stopRecording(true);
  if (!voice.on || !voice.ctx || !voice.src) return void setText("rsStatus", "Zum Aufnehmen erst „Sprachbetrieb“ einschalten (dann ist das Mikrofon offen).");
  if (keyer.busy()) keyer.stop(); // a recording start ends a series, playing or waiting
  if (talk.ptt || state.tx) return void setText("rsStatus", "Während gesendet wird, kann nicht aufgenommen werden.");
  const ctx = voice.ctx;
  const node = ctx.createScriptProcessor(4096, 1, 1);
  const chunks: Float32Array[] = [];
  node.onaudioprocess = (e) => chunks.push(e.inputBuffer.getChannelData(0).slice());
  voice.src.connect(node);
  const silent = ctx.createGain();
  silent.gain.value = 0;
  node.connect(silent).connect(ctx.destination);
  rec = { slot: i, node, chunks, rate: ctx.sampleRate, timer: setTimeout(() => stopRecording(true), RS_MAX_REC * 1000) };
  setText("rsStatus", "Aufnahme läuft (Speicher " + (i + 1) + ") – sprechen, dann ■ drücken. Höchstens " + RS_MAX_REC + " s.");
  renderKeyer();
}

function stopRecording(keep: boolean): void {
  const r = rec;
  if (!r) return;
  rec = null;
  clearTimeout(r.timer);
  r.node.disconnect();
  try {
    voice.src?.disconnect(r.node);
  } catch {
    // the source was already replaced
  }
  renderKeyer();
  if (!keep) return void setText("rsStatus", "Aufnahme abgebrochen.");
  const all = new Float32Array(r.chunks.reduce((s, c) => s + c.length, 0));
  let o = 0;
  for (const c of r.chunks) {
    all.set(c, o);
    o += c.length;
  }
  if (all.length <= 0.3 * r.rate) return void setText("rsStatus", "Aufnahme zu kurz – nichts gespeichert.");
  const data = trimSilence(all.subarray(0, RS_MAX_REC * r.rate), r.rate);
  const n = r.slot + 1;
  void storeSlot(r.slot, { name: slotName(r.slot), rate: r.rate, data });
  const s = (data.length / r.rate).toFixed(1);
  setText("rsStatus", "Speicher " + n + " aufgenommen (" + s.replace(".", ",") + " s). Mit „Anhören“ prüfen.");
  log("Rufspeicher " + n + ": " + s + " s aufgenommen.");
}

function trimSilence(x: Float32Array, rate: number): Float32Array {
  let peak = 0;
  for (const v of x) peak = Math.max(peak, Math.abs(v));
  const thr = 0.06 * peak;
  let a = 0;
  let b = x.length - 1;
  while (a < b && Math.abs(x[a]) < thr) a++;
  while (b > a && Math.abs(x[b]) < thr) b--;
  const m = Math.round(0.15 * rate);
  return x.slice(Math.max(0, a - m), Math.min(x.length, b + 1 + m));
}

function rsHear(i: number): void {
  const n = i + 1;
  if (preview) {
    const was = preview.slot;
    void preview.ctx.close().catch(() => {});
    preview = null;
    renderKeyer();
    if (was === i) return void setText("rsStatus", "Anhören gestoppt.");
  }
  const s = keyer.slots[i];
  if (!s) return void setText("rsStatus", "Speicher " + n + " ist leer. Erst mit „●“ aufnehmen.");
  const ctx = new AudioContext();
  const b = ctx.createBuffer(1, s.data.length, s.rate);
  b.copyToChannel(s.data as Float32Array<ArrayBuffer>, 0);
  const src = ctx.createBufferSource();
  src.buffer = b;
  src.connect(ctx.destination);
  src.onended = () => {
    if (preview?.ctx !== ctx) return;
    void ctx.close().catch(() => {});
    preview = null;
    setText("rsStatus", "Speicher " + n + " angehört.");
    renderKeyer();
  };
  preview = { ctx, slot: i };
  src.start();
  renderKeyer();
}

const DB_NAME = "ravik-rufspeicher";

function openDb(): Promise<IDBDatabase> {
  return new Promise((res, rej) => {
    const rq = indexedDB.open(DB_NAME, 1);
    rq.onupgradeneeded = () => rq.result.createObjectStore("slots");
    rq.onsuccess = () => res(rq.result);
    rq.onerror = () => rej(rq.error);
  });
}

async function storeSlot(i: number, s: Slot | null): Promise<void> {
  keyer.slots[i] = s;
  renderKeyer();
  try {
    const db = await openDb();
    await new Promise<void>((res, rej) => {
      const t = db.transaction("slots", "readwrite");
      if (s) t.objectStore("slots").put(s, i);
      else t.objectStore("slots").delete(i);
      t.oncomplete = () => res();
      t.onerror = () => rej(t.error);
      t.onabort = () => rej(t.error);
    });
    db.close();
  } catch (e) {
    toast("Rufspeicher " + (i + 1) + " konnte nicht gespeichert werden: " + errText(e));
  }
}

async function loadSlots(): Promise<void> {
  try {
    const db = await openDb();
    const vals = await new Promise<unknown[]>((res, rej) => {
      const rq = db.transaction("slots").objectStore("slots").getAll(IDBKeyRange.bound(0, 3));
      const keys = db.transaction("slots").objectStore("slots").getAllKeys(IDBKeyRange.bound(0, 3));
      keys.onsuccess = () => {
        rq.onsuccess = () => {
          const out: unknown[] = [null, null, null, null];
          (keys.result as number[]).forEach((k, j) => (out[k] = rq.result[j]));
          res(out);
        };
      };
      rq.onerror = () => rej(rq.error);
    });
    db.close();
    vals.forEach((v, i) => {
      if (v == null) return;
      const s = checkSlot(v);
      if (!s) log("Rufspeicher " + (i + 1) + ": gespeicherte Aufnahme unbrauchbar, bleibt leer.");
      keyer.slots[i] = s;
    });
  } catch (e) {
    log("Rufspeicher: " + errText(e));
  }
  renderKeyer();
}

function loadNames(): void {
  let names: Record<string, unknown> = {};
  try {
    const v = JSON.parse(load("ravik-rs-names") ?? "{}");
    if (v && typeof v === "object" && !Array.isArray(v)) names = v;
  } catch {
    // defaults
  }
  for (let i = 0; i < 4; i++) {
    const inp = el<HTMLInputElement>("rsName" + i);
    const n = names[i];
    if (inp) inp.value = typeof n === "string" && n.trim() ? n.slice(0, 20) : DEFAULT_NAMES[i];
  }
}

function saveNames(): void {
  const o: Record<number, string> = {};
  for (let i = 0; i < 4; i++) o[i] = slotName(i);
  save("ravik-rs-names", JSON.stringify(o));
}

async function saveSlotWav(i: number): Promise<void> {
  const s = keyer.slots[i];
  if (!s) return void setText("rsStatus", "Speicher " + (i + 1) + " ist leer. Erst mit „●“ aufnehmen.");
  const safe = s.name.replace(/[^A-Za-z0-9ÄÖÜäöüß-]/g, "_");
  await saveFile("rufspeicher-" + (i + 1) + "-" + safe + ".wav", new Blob([rsWav(s.data, s.rate) as Uint8Array<ArrayBuffer>], { type: "audio/wav" }));
}

let loadTarget = 0;
async function loadSlotFile(f: File): Promise<void> {
  const i = loadTarget;
  try {
    const ctx = new OfflineAudioContext(1, 1, 48000);
    const buf = await ctx.decodeAudioData(await f.arrayBuffer());
    let data = buf.getChannelData(0).slice();
    const max = RS_MAX_REC * buf.sampleRate;
    if (data.length > max) {
      data = data.slice(0, max);
      toast("Die Datei war länger als " + RS_MAX_REC + " s und wurde gekürzt.");
    }
    const name = f.name.replace(/\.[^.]*$/, "").slice(0, 20);
    const inp = el<HTMLInputElement>("rsName" + i);
    if (inp) inp.value = name;
    saveNames();
    await storeSlot(i, { name, rate: buf.sampleRate, data });
    setText("rsStatus", "„" + f.name + "“ in Speicher " + (i + 1) + " geladen (" + (data.length / buf.sampleRate).toFixed(1).replace(".", ",") + " s).");
  } catch (e) {
    setText("rsStatus", "Die Datei konnte nicht gelesen werden: " + errText(e));
  }
}

function rsDelete(i: number): void {
  const armed = delArmed.get(i) ?? 0;
  const b = el("rsDel" + i);
  if (Date.now() - armed > 3000) {
    delArmed.set(i, Date.now());
    if (b) b.textContent = "Sicher?";
    setTimeout(() => b && (b.textContent = "Löschen"), 3000);
    return;
  }
  delArmed.delete(i);
  if (b) b.textContent = "Löschen";
  if (keyer.playing === i || keyer.waiting === i) keyer.stop();
  void storeSlot(i, null);
}

// ---- rendering

function stateLine(): string {
  if (!voice.on) return "Aus. Einschalten, dann Sprechtaste gedrückt halten (oder Leertaste).";
  if (talk.ptt) return "Auf Sendung – Mikrofon geht zum Funkgerät.";
  const sb = state.digital ? (state.mode === 0x00 ? "L-D" : state.mode === 0x01 ? "U-D" : "") : "";
  return "Bereit · " + (sb || "Achtung: Funkgerät nicht in U-D/L-D") + " · Leertaste oder Taste halten" +
    (checked("voLatch") ? " (eingerastet: einmal drücken an, nochmal aus)" : "");
}

export function renderVoice(): void {
  const b = el<HTMLButtonElement>("voTalk");
  if (b) {
    b.disabled = !voice.on;
    b.textContent = talk.ptt ? "SENDEN" : "SPRECHEN";
    b.classList.toggle("keyed", talk.ptt);
  }
  const en = el("voEnable");
  if (en) {
    en.textContent = voice.on ? "Sprachbetrieb ausschalten" : "Sprachbetrieb einschalten";
    en.classList.toggle("on", voice.on);
  }
  setText("voState", stateLine());
}

function renderKeyer(): void {
  for (let i = 0; i < 4; i++) {
    const s = keyer.slots[i];
    setText("rsLen" + i, s ? (s.data.length / s.rate).toFixed(1).replace(".", ",") + " s" : "leer");
    el("rsSend" + i)?.classList.toggle("playing", keyer.playing === i || keyer.waiting === i);
    el("rsRec" + i)?.classList.toggle("playing", rec?.slot === i);
    el("rsHear" + i)?.classList.toggle("playing", preview?.slot === i);
  }
}

// ---- operator inputs

const TEXTLIKE = new Set(["text", "search", "email", "number", "password", "tel", "url", "date", "time", "datetime-local", "month", "week"]);
function inTextField(t: EventTarget | null): boolean {
  if (!(t instanceof HTMLElement)) return false;
  if (t.isContentEditable || t instanceof HTMLTextAreaElement || t instanceof HTMLSelectElement) return true;
  return t instanceof HTMLInputElement && TEXTLIKE.has(t.type);
}
const dialogOpen = () => !!document.querySelector(".qsoDlg:not([hidden])");
const wizardOpen = () => !!document.querySelector("#wizDlg:not([hidden])");

// A slot button or F-key: a running recording is abandoned first.
function rsSend(i: number): void {
  stopRecording(false);
  void keyer.send(i);
}

function toggleOrPress(): void {
  if (checked("voLatch") && talk.ptt) voRelease();
  else void voPress();
}

function wire(): void {
  const on = (id: string, ev: string, fn: (e: Event) => void) => el(id)?.addEventListener(ev, fn);
  on("voEnable", "click", () => void voEnable(!voice.want));
  on("qsoOpen", "click", () => qso?.open());
  on("ctOn", "change", () => qso?.contest(checked("ctOn")));
  const talkBtn = el<HTMLButtonElement>("voTalk");
  if (talkBtn) {
    talkBtn.addEventListener("pointerdown", (e) => {
      talkBtn.setPointerCapture(e.pointerId);
      if (checked("voLatch")) toggleOrPress();
      else void voPress();
    });
    const up = () => {
      if (!checked("voLatch")) voRelease();
    };
    talkBtn.addEventListener("pointerup", up);
    talkBtn.addEventListener("pointercancel", up);
    talkBtn.addEventListener("contextmenu", (e) => e.preventDefault());
  }
  for (const id of ["voGain", "voComp", "voFilter"]) on(id, "input", () => {
    setText("voGainVal", num("voGain", 0) + " dB");
    setText("voCompVal", num("voComp", 40) + " %");
    voApplySettings();
  });
  on("voLatch", "change", () => {
    if (!checked("voLatch") && talk.ptt) voRelease();
    renderVoice();
  });
  on("voEqProf", "change", () => {
    const p = el<HTMLSelectElement>("voEqProf")!.value as EqProf;
    eqSt = { ...eqSt, prof: p };
    saveEq(eqSt);
    renderEq();
    voApplySettings();
  });
  for (let i = 0; i < 5; i++) on("voEq" + i, "input", () => {
    eqSt = eqMove(eqSt, i, num("voEq" + i, 0));
    saveEq(eqSt);
    renderEq();
    voApplySettings();
  });
  on("voEqReset", "click", () => {
    eqSt = { prof: "own", own: [0, 0, 0, 0, 0] };
    saveEq(eqSt);
    renderEq();
    voApplySettings();
  });
  on("voOut", "change", () => {
    if (voice.ctx) pickOutput(voice.ctx, el<HTMLSelectElement>("voOut")!.value).catch((e) => toast("Ausgabe: " + errText(e)));
  });
  on("voMic", "change", () => {
    if (voice.on) voOpenMic().then(() => undefined).catch((e) => toast("Mikrofon: " + errText(e)));
  });
  on("voMon", "change", () => void voStartMonitor());
  on("voRxIn", "change", () => void voStartMonitor());
  on("voMonVol", "input", () => {
    setText("voMonVolVal", num("voMonVol", 70) + " %");
    monApply();
  });
  for (const id of ["voRxNb", "voRxNbThr"]) on(id, "input", nbApply);
  for (const id of ["voRxNr", "voRxNrStr"]) on(id, "input", () => {
    setText("voRxNrStrVal", num("voRxNrStr", 50) + " %");
    nrApply();
  });
  on("voRecSave", "click", () => void rxRecSave());
  for (let i = 0; i < 4; i++) {
    on("rsSend" + i, "click", () => rsSend(i));
    on("rsRec" + i, "click", () => rsRecStart(i));
    on("rsHear" + i, "click", () => rsHear(i));
    on("rsSave" + i, "click", () => void saveSlotWav(i));
    on("rsLoad" + i, "click", () => {
      loadTarget = i;
      el<HTMLInputElement>("rsFile")?.click();
    });
    on("rsDel" + i, "click", () => rsDelete(i));
    on("rsName" + i, "change", saveNames);
  }
  on("rsFile", "change", () => {
    const inp = el<HTMLInputElement>("rsFile")!;
    const f = inp.files?.[0];
    inp.value = "";
    if (f) void loadSlotFile(f);
  });
  on("rsStop", "click", () => {
    if (rec) return stopRecording(true);
    keyer.stop();
  });
  on("rsLoop", "change", () => (keyer.loop = checked("rsLoop")));
  on("rsPause", "change", () => (keyer.pauseS = Math.max(2, Math.min(60, num("rsPause", 6)))));

  // Capture phase, so the dialog's own handlers cannot swallow the key-up or Escape.
  window.addEventListener("keydown", (e) => {
    if (e.key === "Escape") {
      if (talk.ptt) voRelease();
      if (keyer.busy()) keyer.stop(ESC_STOP);
      return;
    }
    if (currentView() !== "ssb" || dialogOpen() || inTextField(e.target)) return;
    if (e.code === "Space" && voice.on) {
      e.preventDefault();
      if (e.repeat) return;
      if (checked("voLatch")) return toggleOrPress();
      voice.keyDown = true;
      void voPress();
      return;
    }
    const f = /^F([1-4])$/.exec(e.key);
    if (f && !wizardOpen()) {
      e.preventDefault();
      rsSend(Number(f[1]) - 1);
    }
  }, true);
  window.addEventListener("keyup", (e) => {
    if (e.code !== "Space" || !voice.keyDown) return;
    voice.keyDown = false;
    if (!checked("voLatch")) voRelease();
  }, true);
  window.addEventListener("blur", () => {
    if (voice.keyDown) {
      voice.keyDown = false;
      voRelease();
    }
  });
}

// The SSB view's log button and contest switch belong to the QSO dialog, handed in at wiring.
let qso: { open: () => void; contest: (on?: boolean) => boolean } | null = null;
export function setVoiceQso(q: typeof qso): void {
  qso = q;
  const cb = el<HTMLInputElement>("ctOn");
  if (cb && q) cb.checked = q.contest();
}

// Opening the QSO dialog releases a space-held key and ends a keyer series.
export function voDialogOpening(): void {
  if (voice.keyDown) {
    voice.keyDown = false;
    voRelease();
  }
  if (keyer.busy()) keyer.stop();
}

// A user's or phone's tuning ends a keyer series.
export function voUserTuning(): void {
  if (keyer.busy()) keyer.stop();
}

export function registerVoice(): void {
  onStart("basics", "Sprachbetrieb", () => {
    const view = el("view-ssb");
    if (!view) return;
    view.innerHTML = voiceHtml(EQ_FREQS);
    const st = document.createElement("style");
    st.textContent = VOICE_CSS;
    document.head.appendChild(st);
  });
  onStart("subsystems", "Sprachbetrieb", () => {
    eqSt = loadEq();
    renderEq();
    loadNames();
    keyer.loop = checked("rsLoop");
    keyer.pauseS = Math.max(2, Math.min(60, num("rsPause", 6)));
    wire();
    onCat("monApply", monApply);
    onCat("monInFlight", (on) => {
      pttInFlight = on;
      monApply();
    });
    onCat("monHold", () => {
      holdUntil = Date.now() + HOLD_MS;
      monApply();
    });
    onCat("renderMode", () => {
      renderVoice();
      applyPassband();
    });
    onCat("renderTx", monApply);
    // Another path on the air ends a series that waits between its sends.
    onCat("renderTx", () => {
      const h = txHolder();
      if (state.tx && h && h.name !== talk.path.name && keyer.busy()) keyer.stop();
    });
    onCat("tuneCall", voUserTuning);
    onPbChange(() => applyPassband());
    onCat("connection", (up) => {
      if (!up) keyer.stop();
    });
    onViewLeave("ssb", () => {
      if (talk.ptt) voRelease();
      void voEnable(false);
    });
    onViewEnter("ssb", renderVoice);
    void loadSlots();
    renderVoice();
    renderKeyer();
  });
}

// Test hooks.
export const voTest = {
  gate: () => voice.nodes?.gate.gain.value ?? null,
  ptt: () => talk.ptt,
  keyerBusy: () => keyer.busy(),
  contexts: () => (voice.ctx ? 1 : 0) + (voice.mon ? 1 : 0),
  ringBytes: () => ring.buf.byteLength,
  micMuted: () => micMuted,
  setSlot: (i: number, rate: number, seconds: number) => {
    const data = new Float32Array(Math.round(rate * seconds));
    for (let k = 0; k < data.length; k++) data[k] = 0.3 * Math.sin((2 * Math.PI * 700 * k) / rate);
    keyer.slots[i] = { name: "Test", rate, data };
    renderKeyer();
  },
  status: () => el("rsStatus")?.textContent ?? "",
  inCb: () => inCb(state.freq),
};
