// The remote session: switch and PIN, the poll loop, one WebRTC peer per phone, its control channel,
// push-to-talk through the voice chain, watchdog, status and waterfall rows.
import {
  BANDS, devName, isConnected, MODES, ravikCbLock, setDigital, setFreq, setMode, startTune, state,
} from "../cat";
import { request, bridgeBase } from "../client";
import { wfPalette, wfScheme } from "../ftx";
import { currentView, el, errText, load, log, save, toast } from "../shell";
import { nbCreateNode, nrCreateNode, voEnable, voice, voKeyed, voPress, voRelease } from "../voice";
import { Budget, tuneTarget, zoomOf } from "./rules";
import { BUDGETED, intake, REMOTE_VIEWS, type Action } from "./intake";
import { audioFft, b64, pnRow, wfRow, type PnState } from "./rows";
import { buildSt } from "./status";
import { feeds } from "./providers";

export const REMOTE_MIC = "__handy__";
export const REMOTE_VIEW_NAMES: Readonly<Record<string, string>> = {
  console: "Konsole", pn: "Panorama", ssb: "SSB", ft8: "FT8/FT4", cw: "CW", rtty: "RTTY", sstv: "SSTV", psk: "PSKReporter",
  log: "Log", nv: "NanoVNA", am: "Broadcast", device: "Gerät",
};
export const KEY_ON = "ravik-remote-on";
export const KEY_PIN = "ravik-remote-pin";

const CONFIG_MS = 4000;
const POLL_MS = 30_000;
const POLL_PAUSE_MS = 3000;
const ANSWER_MS = 5000;
const ICE_MS = 2500;
const STATUS_MS = 400;
const WF_LO_MS = 110;
const WF_HI_MS = 55;
const WATCHDOG_MS = 250;
const BEAT_LOST_MS = 1500;
const IQ_MS = 400;
const WF_BACKLOG = 64_000;

export const TXT = {
  notLinked: "Ravik ist am PC nicht verbunden.",
  cb: "Auf dieser Frequenz sendet der Ravik nicht.",
  view: "In dieser Ansicht wird nicht gesendet.",
  nv: "MESSEN – im NanoVNA-Reiter ist Senden gesperrt.",
  ssbOnly: "Die Fernbedienung sendet nur in SSB (LSB/USB).",
  voiceOff: "Sprachbetrieb am PC ließ sich nicht starten.",
  notKeyed: "Senden ging nicht (FT8/CW aktiv oder gesperrt).",
  beat: "Kein Lebenszeichen vom Mobiltelefon – auf Empfang geschaltet.",
  appRx: "Die App hat auf Empfang geschaltet.",
  closed: "Verbindung zum Mobiltelefon beendet.",
  lost: "Verbindung zum Mobiltelefon unterbrochen.",
  txFirst: "Erst Senden beenden.",
  bcNoTx: "In der Ansicht Broadcast wird nicht gesendet.",
  tuning: "Tuner stimmt ab …",
  tuneFailed: "Abstimmen ging nicht (gesperrt oder keine Verbindung).",
  noHelper: "Helfer nicht erreichbar – die Fernbedienung braucht Ravik.exe.",
} as const;

export interface Session {
  pc: RTCPeerConnection;
  dc: RTCDataChannel | null;
  from: string;
  name: string;
  inStream: MediaStream | null;
  sink: HTMLAudioElement | null;
  rxStream: MediaStream | null;
  rxCtx: AudioContext | null;
  radG: GainNode | null;
  iqG: GainNode | null;
  rxGain: GainNode | null;
  nb: { node: AudioNode; setNb(on: boolean, thr: number): void } | null;
  nr: { node: AudioNode; setStrength(s: number): void } | null;
  an: AnalyserNode | null;
  vol: number;
  pttOn: boolean;
  want: boolean; // the phone's latest push-to-talk request
  pressing: boolean;
  lastBeat: number;
  stT?: ReturnType<typeof setInterval>;
  wd?: ReturnType<typeof setInterval>;
  wfT?: ReturnType<typeof setInterval>;
  iqT?: ReturnType<typeof setInterval>;
  wfHi: boolean;
  zoom: number | null;
  pn: PnState;
  pnTried: boolean;
  useIq: boolean;
  iqBusy: boolean;
  iqClaimed: boolean;
  iqSrc: MediaStreamAudioSourceNode | null;
  iqRef: MediaStream | null;
  bclKey: string;
  pskKey: string;
  pal: string;
  budget: Budget;
  ended: boolean;
}

export const remote = {
  on: false,
  pin: "",
  urls: [] as string[],
  polling: false,
  cur: null as Session | null,
};

// Hooks the settings block and the microphone entry register (kept apart to keep this module about the session).
export const ui = {
  render: (_err?: string) => {},
  micReady: () => {},
  micGone: () => {},
  micChosen: () => false,
  micCaption: () => "",
};

const open = (s: Session | null): s is Session => !!s && !s.ended && s.dc?.readyState === "open";
const keyed = (): boolean => voKeyed();
const sending = (): boolean => state.tx || keyed();

export function remoteSend(msg: unknown): void {
  const s = remote.cur;
  if (!open(s)) return;
  try {
    s.dc!.send(JSON.stringify(msg));
  } catch {
    // a channel closing under us: the close handler ends the session
  }
}

// ---- PIN and switch

export function newPin(): string {
  const a = new Uint32Array(1);
  crypto.getRandomValues(a);
  return String(100000 + (a[0]! % 900000));
}

export function loadPin(): void {
  const p = load(KEY_PIN) ?? "";
  remote.pin = /^\d{6}$/.test(p) ? p : newPin();
  save(KEY_PIN, remote.pin);
  remote.on = load(KEY_ON) === "1";
}

export async function remoteConfigure(): Promise<void> {
  const r = await request("POST", "/remote/config", { on: remote.on, pin: remote.pin }, CONFIG_MS);
  if (typeof r === "string") {
    remote.urls = [];
    ui.render(TXT.noHelper);
  } else {
    remote.urls = Array.isArray(r.urls) ? r.urls.filter((u): u is string => typeof u === "string") : [];
    const err = typeof r.error === "string" ? r.error : "";
    if (err) {
      ui.render(err);
    } else {
      ui.render();
      if (remote.on && r.on === true) void remotePoll();
      if (remote.on) log("Fernbedienung an: " + remote.urls.join(" "));
    }
  }
  if (!remote.on) remoteHangup();
}

export function remoteSwitch(on: boolean): void {
  remote.on = on;
  save(KEY_ON, on ? "1" : "0");
  if (on) toast("Fernbedienung an. Nur benutzen, wenn du direkt beim Funkgerät bist und es jederzeit unter Kontrolle hast.");
  // Switching off releases at once, not only when the helper has answered.
  else remoteHangup();
  void remoteConfigure();
}

export function remoteNewPin(): void {
  remote.pin = newPin();
  save(KEY_PIN, remote.pin);
  remoteHangup();
  if (remote.on) void remoteConfigure();
  else ui.render();
}

// ---- poll loop

const sleepMs = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

export async function remotePoll(): Promise<void> {
  if (remote.polling) return;
  remote.polling = true;
  try {
    while (remote.on) {
      const r = await request("GET", "/remote/poll", undefined, POLL_MS);
      if (!remote.on) break;
      if (typeof r === "string") {
        await sleepMs(POLL_PAUSE_MS);
        continue;
      }
      if (typeof r.id === "string" && r.id) {
        try {
          await remoteAccept({ id: r.id, sdp: typeof r.sdp === "string" ? r.sdp : "", from: typeof r.from === "string" ? r.from : "" });
        } catch (e) {
          log("Fernbedienung: " + errText(e));
        }
      }
    }
  } finally {
    remote.polling = false;
  }
}

// ---- answering an offer

function iceDone(pc: RTCPeerConnection): Promise<void> {
  if (pc.iceGatheringState === "complete") return Promise.resolve();
  return new Promise((resolve) => {
    const t = setTimeout(done, ICE_MS);
    function done() {
      clearTimeout(t);
      pc.removeEventListener("icegatheringstatechange", check);
      resolve();
    }
    function check() {
      if (pc.iceGatheringState === "complete") done();
    }
    pc.addEventListener("icegatheringstatechange", check);
  });
}

function newSession(pc: RTCPeerConnection, from: string): Session {
  return {
    pc, dc: null, from, name: "Mobiltelefon", inStream: null, sink: null, rxStream: null, rxCtx: null, radG: null, iqG: null, rxGain: null,
    nb: null, nr: null, an: null, vol: 1, pttOn: false, want: false, pressing: false, lastBeat: 0, wfHi: false, zoom: null,
    pn: { n: 0, floor: null }, pnTried: false, useIq: false, iqBusy: false, iqClaimed: false, iqSrc: null, iqRef: null, bclKey: "", pskKey: "",
    pal: "", budget: new Budget(), ended: false,
  };
}

export async function remoteAccept(offer: { id: string; sdp: string; from: string }): Promise<void> {
  remoteHangup();
  const pc = new RTCPeerConnection({ iceServers: [] });
  const s = newSession(pc, offer.from);
  remote.cur = s;
  // The watchdog runs from the session's creation, so no await can leave a key unwatched.
  s.wd = setInterval(() => watchdog(s), WATCHDOG_MS);
  const mine = () => remote.cur === s && !s.ended;

  pc.ontrack = (e) => {
    if (!mine()) return;
    s.inStream = e.streams[0] ?? new MediaStream([e.track]);
    // Remote WebRTC audio reaches the audio graph only while it also plays in a media element.
    const a = new Audio();
    a.muted = true;
    a.srcObject = s.inStream;
    void a.play().catch(() => {});
    s.sink = a;
    ui.micReady();
  };
  pc.ondatachannel = (e) => {
    const ch = e.channel;
    if (!mine() || ch.label !== "ctl" || s.dc) {
      ch.close();
      return;
    }
    s.dc = ch;
    ch.onopen = () => {
      if (!mine() || s.dc !== ch) return;
      ui.micReady();
      sendPal(s);
      remoteSend(cfgMessage());
      s.bclKey = "";
      log("Fernbedienung: Mobiltelefon " + s.from + " verbunden.");
      toast("Fernbedienung: Mobiltelefon verbunden (" + s.from + ").");
      ui.render();
    };
    ch.onclose = () => {
      if (!mine() || s.dc !== ch) return;
      remotePttOff(TXT.closed);
      remoteHangup();
      log("Fernbedienung: Mobiltelefon getrennt.");
    };
    ch.onmessage = (m) => {
      if (!mine() || s.dc !== ch) return;
      const a = intake(m.data);
      if (a) act(s, a);
    };
  };
  pc.onconnectionstatechange = () => {
    if (!mine()) return;
    const st = pc.connectionState;
    if (st === "failed" || st === "disconnected" || st === "closed") remotePttOff(TXT.lost);
    ui.render();
  };

  try {
    await pc.setRemoteDescription({ type: "offer", sdp: offer.sdp });
  } catch (e) {
    log("Fernbedienung: Verbindungswunsch ungültig (" + errText(e) + ").");
    if (mine()) remoteHangup();
    return;
  }
  if (!mine()) return;
  try {
    await buildRx(s);
  } catch (e) {
    log("Fernbedienung: Empfangston nicht verfügbar (" + errText(e) + ").");
  }
  if (!mine()) return;
  await pc.setLocalDescription(await pc.createAnswer());
  await iceDone(pc);
  if (!mine()) return;
  const r = await request("POST", "/remote/answer", { id: offer.id, sdp: pc.localDescription?.sdp ?? "" }, ANSWER_MS);
  if (typeof r === "string" || r.ok !== true) {
    log("Fernbedienung: Verbindungswunsch abgelaufen.");
    if (mine()) remoteHangup();
    return;
  }
  if (!mine()) return;
  s.stT = setInterval(() => remoteStatus(s), STATUS_MS);
  setWfRate(s, false);
}

async function buildRx(s: Session): Promise<void> {
  const id = load("ravik-vo-rxin") || load("ravik-ftx-dev") || "";
  const stream = await navigator.mediaDevices.getUserMedia({
    audio: { channelCount: 1, echoCancellation: false, noiseSuppression: false, autoGainControl: false, ...(id ? { deviceId: { exact: id } } : {}) },
  });
  if (remote.cur !== s || s.ended) {
    for (const t of stream.getTracks()) t.stop();
    return;
  }
  s.rxStream = stream;
  const ctx = new AudioContext({ latencyHint: "interactive" });
  s.rxCtx = ctx;
  const src = ctx.createMediaStreamSource(stream);
  const dest = ctx.createMediaStreamDestination();
  s.radG = ctx.createGain();
  s.iqG = ctx.createGain();
  s.iqG.gain.value = 0;
  s.rxGain = ctx.createGain();
  s.rxGain.gain.value = s.vol;
  src.connect(s.radG);
  s.iqG.connect(s.rxGain);
  try {
    s.nb = await nbCreateNode(ctx);
    s.nr = await nrCreateNode(ctx);
  } catch {
    s.nb = s.nr = null;
  }
  if (remote.cur !== s || s.ended) return;
  if (s.nb && s.nr) {
    s.radG.connect(s.nb.node).connect(s.nr.node).connect(s.rxGain);
    rxFx(s);
  } else s.radG.connect(s.rxGain);
  s.rxGain.connect(dest);
  s.iqT = setInterval(() => void iqTick(s), IQ_MS);
  s.pnTried = false;
  s.an = ctx.createAnalyser();
  s.an.fftSize = audioFft(ctx.sampleRate);
  s.an.smoothingTimeConstant = 0.3;
  src.connect(s.an);
  if (ctx.state === "suspended") await ctx.resume();
  for (const t of dest.stream.getAudioTracks()) s.pc.addTrack(t, dest.stream);
}

// Off for the views that decode; else the PC monitor's settings.
function rxFx(s: Session): void {
  const v = currentView();
  const off = v === "ft8" || v === "rtty" || v === "sstv";
  const checked = (id: string) => !!el<HTMLInputElement>(id)?.checked;
  const num = (id: string, d: number) => {
    const x = Number(el<HTMLInputElement>(id)?.value);
    return Number.isFinite(x) ? x : d;
  };
  s.nb?.setNb(!off && checked("voRxNb"), num("voRxNbThr", 8));
  s.nr?.setStrength(!off && checked("voRxNr") ? num("voRxNrStr", 50) / 100 : 0);
}

// ---- ending

export function remoteHangup(): void {
  const s = remote.cur;
  if (!s) return;
  remotePttOff();
  s.ended = true;
  remote.cur = null;
  for (const t of [s.stT, s.wd, s.wfT, s.iqT]) clearInterval(t);
  s.iqSrc?.disconnect();
  s.iqSrc = null;
  if (s.iqClaimed) feeds.bc?.iq()?.release();
  try {
    s.dc?.close();
  } catch {
    // already closed
  }
  s.pc.close();
  for (const t of s.rxStream?.getTracks() ?? []) t.stop();
  void s.rxCtx?.close().catch(() => {});
  if (s.sink) {
    s.sink.pause();
    s.sink.srcObject = null;
  }
  s.sink = null;
  s.inStream = s.rxStream = null;
  s.rxCtx = null;
  s.radG = s.iqG = s.rxGain = s.an = null;
  s.nb = s.nr = null;
  s.zoom = null;
  ui.micGone();
  ui.render();
}

// ---- push-to-talk

const fade = (s: Session, g: GainNode | null, v: number, tc: number) => {
  if (g && s.rxCtx) g.gain.setTargetAtTime(v, s.rxCtx.currentTime, tc);
};

function refusal(): string | null {
  if (!isConnected()) return TXT.notLinked;
  if (ravikCbLock()) return TXT.cb;
  const v = currentView();
  if (v === "am" || v === "psk") return TXT.view;
  if (v === "nv") return TXT.nv;
  if (state.mode !== 0x00 && state.mode !== 0x01) return TXT.ssbOnly;
  return null;
}

function rel(text: string): void {
  remoteSend({ t: "rel", text });
}

export async function remotePttOn(): Promise<void> {
  const s = remote.cur;
  if (!s || s.ended) return;
  s.want = true;
  if (s.pttOn || s.pressing) return;
  // Every await ends here unless the same session is current, its channel open and the phone still asks.
  const goOn = () => remote.cur === s && open(s) && s.want;
  const no = refusal();
  if (no) {
    s.want = false;
    rel(no);
    return;
  }
  s.pressing = true;
  try {
    if (!voice.on) {
      await voEnable(true);
      if (!goOn()) return;
      if (!voice.on) {
        s.want = false;
        rel(TXT.voiceOff);
        return;
      }
    }
    s.pttOn = true;
    s.lastBeat = Date.now();
    fade(s, s.rxGain, 0, 0.005);
    const ok = await voPress();
    if (!goOn() || !s.pttOn) {
      // Released while the key was on its way: the set ends unkeyed, and the phone already knows.
      if (s.pttOn) {
        s.pttOn = false;
        voRelease();
      } else if (ok) voRelease();
      return;
    }
    if (!ok) {
      s.pttOn = false;
      s.want = false;
      rel(TXT.notKeyed);
    }
  } finally {
    s.pressing = false;
    ui.render();
  }
}

export function remotePttOff(text?: string): void {
  const s = remote.cur;
  if (!s) return;
  s.want = false;
  if (!s.pttOn) return;
  s.pttOn = false;
  voRelease();
  if (text) {
    rel(text);
    log("Fernbedienung: " + text);
  }
  ui.render();
}

function watchdog(s: Session): void {
  if (remote.cur !== s || !s.pttOn) return;
  if (Date.now() - s.lastBeat > BEAT_LOST_MS) remotePttOff(TXT.beat);
  else if (!keyed()) remotePttOff(TXT.appRx);
}

// ---- the phone's commands

function msg(text: string): void {
  remoteSend({ t: "msg", text });
}

const press = (id: string): void => el(id)?.click();

function act(s: Session, a: Action): void {
  if (BUDGETED.has(a.t) && !s.budget.take(Date.now(), a.t === "atu")) return;
  const linked = isConnected();
  switch (a.t) {
    case "hello":
      s.name = a.name;
      ui.micReady();
      ui.render();
      return;
    case "vol":
      s.vol = a.v;
      if (!sending()) fade(s, s.rxGain, s.vol, 0.03);
      return;
    case "wfq":
      setWfRate(s, a.hi);
      return;
    case "ptt":
      if (a.on) void remotePttOn();
      else remotePttOff();
      return;
    case "beat":
      s.lastBeat = Date.now();
      return;
    case "tune":
      return remoteTune(a.n, a.step);
    case "setf":
      if (linked && !sending()) setFreq(a.f);
      return;
    case "zoom": {
      const fs = feeds.pn?.rate();
      if (fs) s.zoom = zoomOf(fs, a.span);
      return;
    }
    case "band":
      if (!linked || sending()) return;
      if (a.bc) {
        if (currentView() === "am") feeds.bc?.go(a.n);
        return;
      }
      for (const b of document.querySelectorAll<HTMLElement>("#bandBtns [data-band]")) {
        if (b.dataset.band === a.n.replace(/\D/g, "")) return void b.click();
      }
      return;
    case "atu":
      return void atu();
    case "mode": {
      if (!linked || sending()) return;
      if (a.m === "L-D") return setDigital(0x00);
      if (a.m === "U-D") return setDigital(0x01);
      const m = MODES.find((x) => x.name === a.m);
      if (m) setMode(m.code);
      return;
    }
    case "view": {
      const btn = document.querySelector<HTMLElement>(`[data-view-btn="${a.v}"]`);
      if (!btn || sending()) return;
      btn.click();
      log("Fernbedienung: Ansicht " + remoteViewName(a.v) + ".");
      if ((a.v === "ssb" || a.v === "am") && feeds.pn && !feeds.pn.running() && feeds.pn.hasDevice()) feeds.pn.start();
      s.bclKey = "";
      return;
    }
    case "ctl": {
      if (!linked || sending()) return;
      // The console's RIT reset button carries the id btnRit0.
      const b = el(a.id === "btnRitZero" ? "btnRit0" : a.id);
      if (!b) return;
      b.click();
      log("Fernbedienung: " + (b.textContent?.trim() || a.id) + ".");
      return;
    }
    case "sl": {
      if (!linked || (state.tx && a.id !== "txpSlider")) return;
      const sl = el<HTMLInputElement>(a.id);
      if (!sl) return;
      const v = Math.min(Number(sl.max || 100), Math.max(Number(sl.min || 0), a.v));
      sl.value = String(v);
      sl.dispatchEvent(new Event("input"));
      sl.dispatchEvent(new Event("change"));
      return;
    }
    case "agc": {
      if (!linked || state.tx) return;
      document.querySelector<HTMLElement>(`#agcBtns [data-agc="${a.code}"]`)?.click();
      return;
    }
    case "nr": {
      const box = currentView() === "am" ? feeds.bc?.nr() ?? null : el<HTMLInputElement>("voRxNr");
      if (!box || box.checked === a.on) return;
      box.checked = a.on;
      box.dispatchEvent(new Event("input"));
      box.dispatchEvent(new Event("change"));
      log("Fernbedienung: Rauschunterdrückung " + (a.on ? "an" : "aus") + ".");
      return;
    }
    case "psk":
      feeds.psk?.choose(a.src, a.span, a.band);
      s.pskKey = "";
      return;
  }
}

export function remoteTune(n: number, step: number): void {
  if (n === 0 || !isConnected() || state.tx) return;
  setFreq(tuneTarget(state.freq, n, step));
}

async function atu(): Promise<void> {
  if (!isConnected()) return msg(TXT.notLinked);
  if (sending()) return msg(TXT.txFirst);
  const v = currentView();
  if (v === "am") return msg(TXT.bcNoTx);
  if (v === "nv") return msg(TXT.nv);
  if (ravikCbLock()) return msg(TXT.cb);
  if (await startTune()) {
    msg(TXT.tuning);
    log("Fernbedienung: Tuner abstimmen.");
  } else msg(TXT.tuneFailed);
}

// ---- what goes to the phone

export function remoteViews(): Array<{ v: string; n: string }> {
  return REMOTE_VIEWS.filter((v) => document.querySelector(`[data-view-btn="${v}"]`)).map((v) => ({ v, n: remoteViewName(v) }));
}

export function remoteViewName(key: string): string {
  return REMOTE_VIEW_NAMES[key] ?? document.querySelector(`[data-view-btn="${key}"]`)?.textContent?.trim() ?? key;
}

function cfgMessage(): Record<string, unknown> {
  return {
    t: "cfg",
    bands: BANDS.filter((b) => !b.cb && document.querySelector(`#bandBtns [data-band="${b.name}"]`)).map((b) => b.name),
    modes: ["LSB", "USB", "L-D", "U-D", "CW", "CW-R", "AM", "FM"],
    views: remoteViews(),
    bcBands: feeds.bc?.bands() ?? [],
    plan: BANDS.filter((b) => !b.cb).map((b) => ({ n: b.name, lo: b.lo, hi: b.hi, p: b.segs.map(([lo, hi, k]) => [lo, hi, k]) })),
  };
}

function sendPal(s: Session): void {
  s.pal = wfScheme();
  remoteSend({ t: "pal", d: b64(wfPalette(s.pal)) });
}

function accent(): string {
  return getComputedStyle(document.documentElement).getPropertyValue("--accent").trim() || "#f29a38";
}

function num(id: string, d = 0): number {
  const v = Number(el<HTMLInputElement>(id)?.value);
  return Number.isFinite(v) ? v : d;
}

export function remoteStatus(s: Session): void {
  if (remote.cur !== s || !open(s)) return;
  remoteBcList(s);
  remotePsk(s);
  rxFx(s);
  if (wfScheme() !== s.pal) sendPal(s);
  fade(s, s.rxGain, sending() ? 0 : s.vol, 0.02);
  const v = currentView();
  const bc = v === "am";
  const band = bc ? feeds.bc?.bandAt(state.freq) ?? null : null;
  const nrBox = bc ? feeds.bc?.nr() ?? null : el<HTMLInputElement>("voRxNr");
  remoteSend(
    buildSt({
      view: remoteViewName(v), vw: v, bc, bcN: band?.n ?? "", bandTxt: bc ? band?.l ?? "Band" : "",
      freq: state.freq, mode: state.mode, digital: state.digital, tx: state.tx, tunerOn: state.tunerOn,
      call: el<HTMLInputElement>("myCall")?.value ?? load("ravik-call") ?? "", dev: devName(), conn: isConnected(), nr: !!nrBox?.checked,
      txp: num("txpSlider", 100), raw: state.lastRaw, lock: ravikCbLock(), accent: accent(), phoneMic: ui.micChosen(), mic: ui.micCaption(),
      bcNow: bc ? feeds.bc?.nowText(state.freq) ?? "" : "",
      con: {
        pre: state.preOn, att: state.attOn, nb: state.nb, split: state.split, rit: state.ritOn, tuner: state.tunerOn,
        sqlOn: num("sqlSlider") > 0, agc: state.agc ?? 0, vfo: state.vfo === "B" ? "B" : "A", sql: num("sqlSlider"), nbl: num("nbSlider"),
        txp: num("txpSlider", 100), ritHz: state.ritHz,
      },
    }),
  );
}

function remoteBcList(s: Session): void {
  const l = currentView() === "am" ? feeds.bc?.list(state.freq) ?? null : null;
  const key = l?.key ?? "-";
  if (key === s.bclKey) return;
  s.bclKey = key;
  if (l) remoteSend(l.msg);
}

function remotePsk(s: Session): void {
  const m = currentView() === "psk" ? feeds.psk?.message() ?? null : null;
  if (!m) {
    s.pskKey = "";
    return;
  }
  const text = JSON.stringify(m);
  if (text === s.pskKey) return;
  s.pskKey = text;
  remoteSend(m);
}

function setWfRate(s: Session, hi: boolean): void {
  s.wfHi = hi;
  clearInterval(s.wfT);
  s.wfT = setInterval(() => remoteWf(s), hi ? WF_HI_MS : WF_LO_MS);
}

export function remoteWf(s: Session): void {
  if (remote.cur !== s || !open(s) || s.dc!.bufferedAmount > WF_BACKLOG || sending()) return;
  const pn = feeds.pn;
  if (pn?.running()) {
    if (pn.settling()) return;
    const src = pn.source(s.zoom);
    if (src) {
      const r = pnRow(src, s.pn, s.wfHi);
      return remoteSend({ t: "pn", c: r.c, s: r.s, v: r.v, d: b64(r.d) });
    }
  }
  const an = s.an;
  if (!an || !s.rxCtx) return;
  const spec = new Float32Array(an.frequencyBinCount);
  an.getFloatFrequencyData(spec);
  remoteSend({ t: "wf", d: b64(wfRow(spec, s.rxCtx.sampleRate, an.fftSize, s.wfHi)) });
}

// ---- AM and FM audio from the I/Q receiver

async function iqTick(s: Session): Promise<void> {
  if (s.iqBusy || remote.cur !== s) return;
  s.iqBusy = true;
  try {
    const wanted = !state.digital && (state.mode === 0x02 || state.mode === 0x05);
    const pn = feeds.pn;
    const iq = feeds.bc?.iq() ?? null;
    if (wanted && pn && !pn.running() && !s.pnTried) {
      s.pnTried = true;
      log("Fernbedienung: AM/FM – Ton kommt aus dem I/Q-Signal, Panorama wird gestartet.");
      pn.start();
    }
    let stream: MediaStream | null = null;
    if (wanted && pn?.running() && iq && s.rxCtx && s.iqG) {
      s.iqClaimed = true;
      stream = await iq.ensure();
      if (remote.cur !== s) return;
      if (stream && stream !== s.iqRef) {
        s.iqSrc?.disconnect();
        s.iqSrc = s.rxCtx.createMediaStreamSource(stream);
        s.iqSrc.connect(s.iqG);
        s.iqRef = stream;
      }
    } else if (!wanted && s.iqClaimed) {
      s.iqClaimed = false;
      iq?.release();
    }
    const use = wanted && !!stream && stream === s.iqRef;
    if (use !== s.useIq) {
      s.useIq = use;
      log("Fernbedienung: Ton " + (use ? "aus dem I/Q-Signal (" + (state.mode === 0x05 ? "FM" : "AM") + ")" : "von der Funkgeräte-Soundkarte") + ".");
    }
    fade(s, s.iqG, use ? 1 : 0, 0.03);
    fade(s, s.radG, use ? 0 : 1, 0.03);
  } catch (e) {
    log("Fernbedienung: I/Q-Ton nicht möglich (" + errText(e) + ").");
  } finally {
    s.iqBusy = false;
  }
}

export const remoteBase = (): string => bridgeBase();
