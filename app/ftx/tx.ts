// FT8/FT4 transmit: arming, the scheduler on the cycle tick, keying through the transmit
// coordinator, synthesis and playback on the output sound card, and the transmit controls.
import { claimTx, inCb, isConnected, keyTx, releaseTx, scheduledTx, setDigital, state, takeTx, txHolder, unkeyTx, type TxPath } from "../cat";
import { el, errText, esc, load, log, save, toast } from "../shell";
import { hooks } from "./hooks";
import { armRefusal, txText } from "./messages";
import { ftx, ftxStart, insertRows, occ, txLink } from "./rx";
import { ftxPickFree, pickText } from "./occupancy";
import { ftxSynth, levelAmp, levelDb, signalWidth } from "./synth";
import { audioStart, fallbackEndMs, slotMs, txPlan, txStopReason, TX_KEY_LEAD_MS } from "./timing";
import { ftxLoadWasm, txEncode } from "./wasm";

const num = (key: string, def: number, lo: number, hi: number): number => {
  const v = Number(load(key));
  return load(key) !== null && Number.isFinite(v) && v >= lo && v <= hi ? v : def;
};

export const tx = {
  enabled: false,
  autoCq: false,
  period: num("ravik-tx-per", 0, 0, 1),
  hz: 1500,
  level: 40,
  dx: "",
  dxGrid: "",
  rpt: -10,
  rptRcvd: null as number | null,
  next: 6,
  tries: 0,
  logged: false,
  scheduled: null as number | null,
  slotTx: null as number | null,
  sending: false,
  sentNo: 0,
  text: "",
  src: null as AudioBufferSourceNode | null,
  ctx: null as AudioContext | null,
  ctxDev: null as string | null,
  gainNode: null as GainNode | null,
  timerPtt: null as ReturnType<typeof setTimeout> | null,
  timerEnd: null as ReturnType<typeof setTimeout> | null,
  lastUser: Date.now(),
  lastDx: "",
  lastDxGrid: "",
  audioAtMs: 0, // wall time the current audio starts
  audioWhen: 0, // the same on the output's clock
};

const sentSlots = new Set<number>();
const myCall = (): string => (el<HTMLInputElement>("myCall")?.value ?? load("ravik-call") ?? "").trim().toUpperCase();
const myGrid = (): string => (el<HTMLInputElement>("myGrid")?.value ?? load("ravik-grid") ?? "").trim().slice(0, 4).toUpperCase();
const station = () => ({ call: myCall(), grid: myGrid(), dx: tx.dx, rpt: tx.rpt });
export const message = (no: number): string => txText(no, station());

export function userAction(): void {
  tx.lastUser = Date.now();
}

const PATH: TxPath = {
  name: "ftx",
  label: "FT8/FT4",
  busy: "FT8/FT4-Senden ist aktiv. Erst dort stoppen.",
  // The coordinator unkeys; this closes the audio and disarms with the caller's text.
  stop: (reason) => {
    stopAudio(false);
    clearTimers();
    const ran = tx.enabled || tx.sending;
    tx.enabled = tx.autoCq = tx.sending = false;
    tx.scheduled = null;
    if (ran) log(reason);
    renderTx();
  },
};

// --- output

async function openOut(): Promise<AudioContext> {
  const dev = load("ravik-tx-dev") ?? "";
  if (tx.ctx && tx.ctxDev === dev && tx.ctx.state !== "closed") return tx.ctx;
  void tx.ctx?.close().catch(() => {});
  tx.ctx = null;
  const ctx = new AudioContext();
  try {
    if (dev) {
      const sink = (ctx as AudioContext & { setSinkId?: (id: string) => Promise<void> }).setSinkId;
      if (!sink) throw new Error("Dieser Browser kann die Ausgabe-Soundkarte nicht wählen. Bitte Chrome oder Edge verwenden.");
      await sink.call(ctx, dev);
    }
    if (ctx.state !== "running") await ctx.resume().catch(() => {});
  } catch (e) {
    void ctx.close().catch(() => {});
    throw e;
  }
  tx.ctx = ctx;
  tx.ctxDev = dev;
  tx.gainNode = ctx.createGain();
  tx.gainNode.connect(ctx.destination);
  if (load("ravik-test-txtap") === "1") await addTap(ctx, tx.gainNode);
  return ctx;
}

// Test setting only: records what the output renders after the level node, with its context time.
async function addTap(ctx: AudioContext, after: AudioNode): Promise<void> {
  const src = `registerProcessor("ftx-rec", class extends AudioWorkletProcessor {
    process(inputs) { const ch = inputs[0] && inputs[0][0]; if (ch) this.port.postMessage({ t: currentTime, s: ch.slice(0) }); return true; }
  });`;
  await ctx.audioWorklet.addModule(URL.createObjectURL(new Blob([src], { type: "text/javascript" })));
  const rec = new AudioWorkletNode(ctx, "ftx-rec", { numberOfInputs: 1, numberOfOutputs: 0, channelCount: 1 });
  const w = window as unknown as { ftxTap: { rate: number; blocks: Array<{ t: number; s: Float32Array }> } };
  w.ftxTap = { rate: ctx.sampleRate, blocks: [] };
  rec.port.onmessage = (m) => {
    const d = m.data as { t: number; s: Float32Array };
    if (d.s.some((v) => v !== 0)) w.ftxTap.blocks.push(d);
  };
  after.connect(rec);
}

// --- arming

export async function txArm(on: boolean): Promise<boolean> {
  userAction();
  if (!on) {
    txStopAll();
    return false;
  }
  const refuse = (t: string) => {
    toast(t);
    renderTx();
    return false;
  };
  const no = armRefusal({ connected: isConnected(), cb: inCb(state.freq), call: myCall(), grid: myGrid() });
  if (no) return refuse(no);
  try {
    await openOut();
  } catch (e) {
    const t = errText(e);
    return refuse(t.startsWith("Dieser Browser") ? t : "Ausgabe-Soundkarte: " + t);
  }
  // Without a decoder nothing would ever be sent; its own message stands.
  if (!ftx.on && !(await ftxStart())) {
    renderTx();
    return false;
  }
  if (!state.digital) {
    setDigital(0x01);
    log("Funkgerät auf U-D (USB digital) umgestellt.");
  }
  takeTx(PATH);
  tx.enabled = true;
  tx.tries = 0;
  log("Senden freigegeben (" + ftx.mode + ", " + (tx.period + 1) + ". Durchgang, " + tx.hz + " Hz).");
  renderTx();
  return true;
}

// --- scheduling

export function txTick(k: number, ms: number, now: number): void {
  renderTx(); // the link may have come or gone
  if (!tx.enabled || tx.sending) return;
  const h = txHolder();
  if (h && h.name !== PATH.name) return;
  const stop = txStopReason(isConnected(), now, tx.lastUser);
  if (stop) return txStopAll(stop);
  const plan = txPlan(k, ms, now, { period: tx.period, scheduled: tx.scheduled, slotTx: tx.slotTx, lastSlot: ftx.lastSlot }, ftx.mode);
  if (plan) txSchedule(plan.slot, ms);
}

// Plans cycle k; the text is read, packed and synthesised only at keying time, so a reply chosen
// from this cycle's decodes still goes out in it.
export function txSchedule(k: number, ms: number): void {
  if (!message(tx.next)) return;
  tx.scheduled = k;
  if (tx.timerPtt) clearTimeout(tx.timerPtt);
  tx.timerPtt = setTimeout(() => void txKey(k, ms), Math.max(0, k * ms - TX_KEY_LEAD_MS - Date.now()));
}

interface Prepared {
  no: number;
  text: string;
  buf: AudioBuffer;
}

// Reads and packs the current message; null when it cannot be packed, "empty" when there is none.
async function pack(): Promise<{ no: number; text: string; tones: Uint8Array } | null | "empty"> {
  const no = tx.next;
  const text = message(no);
  if (!text) return "empty";
  const tones = txEncode(await ftxLoadWasm(), text, ftx.mode === "ft4");
  return tones ? { no, text: text.toUpperCase(), tones } : null;
}

function synth(ctx: AudioContext, m: { no: number; text: string; tones: Uint8Array }): Prepared {
  const s = ftxSynth(m.tones, ftx.mode === "ft4", tx.hz, ctx.sampleRate);
  const buf = ctx.createBuffer(1, s.length, ctx.sampleRate);
  buf.copyToChannel(s, 0);
  return { no: m.no, text: m.text, buf };
}

async function prepare(ctx: AudioContext): Promise<Prepared | null | "empty"> {
  const m = await pack();
  return m && m !== "empty" ? synth(ctx, m) : m;
}

async function txKey(k: number, ms: number): Promise<void> {
  tx.timerPtt = null;
  if (!tx.enabled || tx.scheduled !== k) return;
  let ctx: AudioContext;
  try {
    ctx = await openOut();
  } catch (e) {
    return txStopAll("Ausgabe-Soundkarte: " + errText(e));
  }
  const m = await pack();
  if (m === "empty") {
    tx.scheduled = null;
    return;
  }
  if (!m) return txStopAll("Diese Meldung lässt sich nicht senden: „" + message(tx.next).toUpperCase() + "“");
  if (!tx.enabled || tx.scheduled !== k) return;
  tx.sending = true;
  tx.slotTx = k;
  sentSlots.add(k);
  // The key frame goes out first; the signal is synthesised while it travels.
  const keying = state.tx ? Promise.resolve(claimTx(PATH)) : keyTx(PATH);
  await Promise.resolve();
  const p = synth(ctx, m);
  const keyed = await keying;
  // A refused key sends nothing: no audio, no row, no hand-off.
  if (!keyed || !tx.enabled) {
    tx.sending = false;
    sentSlots.delete(k);
    tx.slotTx = null;
    if (!keyed) txStopAll();
    return;
  }
  const start = k * ms;
  play(ctx, p, start);
  const end = fallbackEndMs(start, p.buf.duration);
  tx.timerEnd = setTimeout(() => finish(), Math.max(0, end - Date.now()));
  const hhmmss = txRow(start, p.text);
  log("TX " + hhmmss + " " + tx.hz + " Hz: " + p.text);
  renderTx();
}

// The list row of a transmission; a text swapped within the cycle gets its own row.
function txRow(start: number, text: string): string {
  const hhmmss = new Date(start).toISOString().slice(11, 19);
  insertRows(`<tr class="tx"><td>${hhmmss.replaceAll(":", "")}</td><td></td><td></td><td>${tx.hz}</td><td></td><td>TX ${tx.hz} Hz</td><td>${esc(text)}</td></tr>`);
  return hhmmss;
}

function play(ctx: AudioContext, p: Prepared, slotStart: number, keepWhen?: number): void {
  const now = Date.now();
  const a = audioStart(slotStart, now, p.buf.duration, ftx.mode);
  const src = ctx.createBufferSource();
  src.buffer = p.buf;
  src.connect(tx.gainNode!);
  tx.gainNode!.gain.setValueAtTime(levelAmp(tx.level), ctx.currentTime);
  const when = keepWhen ?? ctx.currentTime + a.delayMs / 1000;
  src.start(when, a.skipS);
  src.onended = () => {
    if (tx.src === src) finish();
  };
  tx.src = src;
  tx.sentNo = p.no;
  tx.text = p.text;
  tx.audioAtMs = slotStart + 500;
  tx.audioWhen = when;
  const w = window as unknown as { ftxTx?: Array<{ slotStart: number; when: number; skip: number; text: string }> };
  if (load("ravik-test-txtap") === "1") (w.ftxTx ??= []).push({ slotStart, when: when - a.skipS, skip: a.skipS, text: p.text });
  if (a.warn) log("Später Einstieg (" + a.skipS.toFixed(1) + " s): Anfang fehlt, die Gegenstation kann die Meldung evtl. nicht lesen.");
}

// The text changed before the audio began: play the new one, PTT stays on. Later changes wait.
export async function txRefresh(): Promise<void> {
  renderTx();
  if (!tx.sending || !tx.ctx || tx.slotTx === null || Date.now() >= tx.audioAtMs || message(tx.next).toUpperCase() === tx.text) return;
  const ctx = tx.ctx;
  const p = await prepare(ctx);
  if (!p || p === "empty" || !tx.sending || Date.now() >= tx.audioAtMs) return;
  const old = tx.src;
  tx.src = null;
  try {
    old?.stop();
  } catch {
    /* not started */
  }
  play(ctx, p, tx.slotTx * slotMs(ftx.mode), Math.max(tx.audioWhen, ctx.currentTime));
  txRow(tx.slotTx * slotMs(ftx.mode), p.text);
  log("TX geändert: " + p.text);
}

// End of playback, or the fallback 600 ms after the expected end; the audio stops there too.
function finish(): void {
  if (!tx.sending) return;
  stopAudio(false);
  clearTimers();
  tx.sending = false;
  tx.scheduled = null;
  void unkeyTx(PATH.name);
  const no = tx.sentNo;
  try {
    hooks.txAfterSend?.(no);
  } catch (e) {
    log("FT8/FT4 (Ablauf): " + errText(e));
  }
  renderTx();
}

function stopAudio(fade: boolean): void {
  const src = tx.src;
  tx.src = null;
  if (!src) return;
  src.onended = null;
  try {
    if (fade && tx.ctx && tx.gainNode) {
      const t = tx.ctx.currentTime;
      tx.gainNode.gain.setTargetAtTime(0, t, 0.004);
      src.stop(t + 0.03);
      tx.gainNode.gain.setValueAtTime(levelAmp(tx.level), t + 0.035);
    } else src.stop();
  } catch {
    /* never started */
  }
}

function clearTimers(): void {
  if (tx.timerPtt) clearTimeout(tx.timerPtt);
  if (tx.timerEnd) clearTimeout(tx.timerEnd);
  tx.timerPtt = tx.timerEnd = null;
}

// --- stopping

export function txHalt(keepPtt: boolean): void {
  stopAudio(keepPtt);
  clearTimers();
  const was = tx.sending;
  tx.sending = false;
  tx.scheduled = null;
  if (!keepPtt && (was || txHolder()?.name === PATH.name)) void unkeyTx(PATH.name);
  else if (!keepPtt) releaseTx(PATH.name);
  renderTx();
}

export function txStopAll(msg?: string): void {
  const ran = tx.enabled || tx.sending || tx.scheduled !== null || tx.autoCq;
  tx.enabled = false;
  tx.autoCq = false;
  txHalt(false);
  if (msg) {
    log(msg);
    toast(msg);
  }
  if (ran) log("Senden ausgeschaltet.");
  renderTx();
}

export function resetStation(): void {
  tx.dx = tx.dxGrid = "";
  tx.rptRcvd = null;
  tx.next = 6;
  tx.tries = 0;
  tx.logged = false;
  for (const [id, v] of [["txDx", ""], ["txDxGrid", ""]] as const) {
    const i = el<HTMLInputElement>(id);
    if (i) i.value = v;
  }
}

export function pickFree(): void {
  userAction();
  if (!ftx.on) {
    log("Gap suchen: erst den Dekoder einschalten.");
    toast("Gap suchen: erst den Dekoder einschalten.");
    return;
  }
  const ms = slotMs(ftx.mode);
  const target = Math.round(Date.now() / ms) + 1;
  const r = ftxPickFree(occ.cycles, target, tx.hz, tx.period, tx.slotTx, signalWidth(ftx.mode === "ft4"));
  const t = pickText(r);
  log(t.log);
  toast(t.toast ?? t.log);
  if (r.kind === "move") setHz(r.to);
}

export function setHz(v: number): void {
  if (!Number.isFinite(v)) return;
  tx.hz = Math.round(Math.min(2950, Math.max(200, v)));
  const f = el<HTMLInputElement>("txHz");
  if (f && Number(f.value) !== tx.hz) f.value = String(tx.hz);
  void txRefresh();
}

export function setLevel(v: number): void {
  tx.level = Math.round(Math.min(100, Math.max(1, v)));
  if (tx.ctx && tx.gainNode) tx.gainNode.gain.setTargetAtTime(levelAmp(tx.level), tx.ctx.currentTime, 0.03);
  const d = el("txLevelDb");
  if (d) d.textContent = levelDb(tx.level) + " dB";
}

export function setPeriod(p: number): void {
  userAction();
  tx.period = p === 1 ? 1 : 0;
  save("ravik-tx-per", String(tx.period));
  if (!tx.sending && tx.scheduled !== null) {
    if (tx.timerPtt) clearTimeout(tx.timerPtt);
    tx.timerPtt = null;
    tx.scheduled = null;
  }
  renderTx();
}

export function chooseMessage(no: number): void {
  userAction();
  tx.next = no;
  tx.tries = 0;
  void txRefresh();
}

export function resetMessages(): void {
  userAction();
  resetStation();
  tx.autoCq = false;
  log("TX1–TX6 zurückgesetzt, Auto-CQ aus.");
  toast("TX1–TX6 zurückgesetzt, Auto-CQ aus.");
  renderTx();
}

// --- status

export function renderTx(): void {
  const box = el("txMsgs");
  if (box) {
    const html = [1, 2, 3, 4, 5, 6]
      .map((n) => `<button type="button" data-tx="${n}" class="${tx.next === n ? "on" : ""}">Tx${n} ${esc(message(n))}</button>`)
      .join("");
    if (box.innerHTML !== html) box.innerHTML = html;
  }
  el("txArmBtn")?.classList.toggle("on", tx.enabled);
  el("txAutoCqBtn")?.classList.toggle("on", tx.autoCq);
  el("txPer0")?.classList.toggle("on", tx.period === 0);
  el("txPer1")?.classList.toggle("on", tx.period === 1);
  const s = el("txStatus");
  if (!s) return;
  const m = message(tx.next);
  s.textContent = tx.sending
    ? "Sendet: " + tx.text
    : tx.enabled
      ? m
        ? "Bereit · " + (tx.period + 1) + ". Durchgang · als Nächstes: " + m
        : "Bereit · keine Meldung gewählt"
      : isConnected()
        ? "Senden aus. Station in der Liste anklicken oder Auto-CQ starten."
        : "Senden aus. Zum Senden mit dem Ravik verbinden.";
}

scheduledTx(PATH, () => tx.enabled); // armed, it keeps the others off between its cycles
txLink.tick = txTick;
txLink.sentIn = (k) => sentSlots.has(k);
txLink.stopAll = txStopAll;
txLink.halt = txHalt;
txLink.sending = () => tx.sending || state.tx;
txLink.myCall = myCall;
txLink.myGrid = myGrid;
