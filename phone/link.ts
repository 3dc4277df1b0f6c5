// The connection: PIN login, one WebRTC offer through the helper, connection states and hanging up.
import { dispatch } from "./bus";
import { channelOpen, currentChannel, micTracks, send, setChannel, setMic } from "./channel";
import { $, errText, showMsg } from "./dom";
import { setPtt } from "./ptt";
import { resetStatus } from "./state";
import { save, storedWfHi } from "./store";

const ICE_WAIT_MS = 2500;
// The helper holds an offer up to 20 s; a dropped Wi-Fi must not leave the page waiting for minutes.
export const OFFER_TIMEOUT_MS = 30_000;
const DISARM_MS = 3000;

export const TEXT = {
  noPin: "Bitte die PIN aus den Einstellungen von Ravik Connect eingeben.",
  https: "Das Mikrofon geht nur über https. Bitte die Adresse mit https:// öffnen.",
  micRefused: "Mikrofon nicht erlaubt – bitte im Browser freigeben.",
  noAnswer: "Ravik Connect antwortet nicht – ist die App am PC offen?",
  tapToHear: "Zum Hören einmal auf die Seite tippen.",
  lost: "Verbindung verloren.",
  hungUp: "Getrennt.",
};

let pc: RTCPeerConnection | null = null;
let online = false;
let attempt = 0;
let armTimer: ReturnType<typeof setTimeout> | null = null;

export interface LinkHooks {
  device: () => string;
  volume: () => number;
  offline: () => void; // controls back to their idle state
}
let hooks: LinkHooks;

function connLabel(text: string, cls: "" | "ok" | "arm" = ""): void {
  $("connText").textContent = text;
  $("connBtn").className = cls;
}

function gathered(conn: RTCPeerConnection): Promise<void> {
  return new Promise((resolve) => {
    if (conn.iceGatheringState === "complete") return resolve();
    const timer = setTimeout(resolve, ICE_WAIT_MS);
    conn.addEventListener("icegatheringstatechange", () => {
      if (conn.iceGatheringState !== "complete") return;
      clearTimeout(timer);
      resolve();
    });
  });
}

function disarm(): void {
  if (armTimer !== null) clearTimeout(armTimer);
  armTimer = null;
}

function goOffline(): void {
  online = false;
  disarm();
  setPtt(false);
  connLabel("getrennt");
  $("login").hidden = false;
  $("rigInd").hidden = true;
  resetStatus();
  hooks.offline();
}

export function hangup(quiet: boolean): void {
  setPtt(false);
  const dc = currentChannel();
  setChannel(null);
  dc?.close();
  const conn = pc;
  pc = null;
  conn?.close();
  for (const t of micTracks()) t.stop();
  setMic(null);
  goOffline();
  if (!quiet) showMsg(TEXT.hungUp);
}

async function postOffer(pin: string, sdp: string): Promise<string> {
  const ctrl = new AbortController();
  const timer = setTimeout(() => ctrl.abort(), OFFER_TIMEOUT_MS);
  let status = 0;
  let reply: Record<string, unknown> = {};
  try {
    const res = await fetch("/r/offer", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ pin, sdp }),
      signal: ctrl.signal,
    });
    status = res.status;
    const ok = res.ok;
    try {
      const v: unknown = JSON.parse(await res.text());
      if (typeof v === "object" && v !== null) reply = v as Record<string, unknown>;
    } catch (e) {
      if (ctrl.signal.aborted) throw e;
      // an unparseable reply counts as empty
    }
    if (ok && typeof reply.sdp === "string" && reply.sdp) return reply.sdp;
  } catch (e) {
    throw ctrl.signal.aborted ? new Error(TEXT.noAnswer) : e;
  } finally {
    clearTimeout(timer);
  }
  throw new Error(typeof reply.error === "string" && reply.error ? reply.error : "Fehler " + status);
}

export async function connect(): Promise<void> {
  const pin = $<HTMLInputElement>("pin").value.trim();
  if (!pin) return showMsg(TEXT.noPin);
  if (!window.isSecureContext || !navigator.mediaDevices?.getUserMedia) return showMsg(TEXT.https);
  hangup(true);
  const me = ++attempt;
  showMsg("Verbinde …");
  const btn = $<HTMLButtonElement>("connect");
  btn.disabled = true;
  let micRefused = false;
  let conn: RTCPeerConnection | null = null;
  try {
    let stream: MediaStream;
    try {
      stream = await navigator.mediaDevices.getUserMedia({
        audio: { channelCount: 1, echoCancellation: true, noiseSuppression: true, autoGainControl: true },
      });
    } catch (e) {
      micRefused = e instanceof DOMException && (e.name === "NotAllowedError" || e.name === "SecurityError");
      throw e;
    }
    // live only while transmitting
    for (const t of stream.getTracks()) t.enabled = false;
    if (me !== attempt) {
      for (const t of stream.getTracks()) t.stop();
      return;
    }
    setMic(stream);
    const c = (conn = pc = new RTCPeerConnection({ iceServers: [] }));
    for (const t of stream.getTracks()) c.addTrack(t, stream);
    c.addEventListener("track", (e) => {
      if (pc !== c) return;
      const audio = $<HTMLAudioElement>("audio");
      audio.srcObject = e.streams[0] ?? new MediaStream([e.track]);
      audio.play().catch(() => {
        if (pc === c) showMsg(TEXT.tapToHear);
      });
    });
    c.addEventListener("connectionstatechange", () => {
      if (pc !== c) return;
      const s = c.connectionState;
      if (s === "connected") {
        online = true;
        connLabel("verbunden", "ok");
        $("login").hidden = true;
        showMsg("");
      } else if (s === "failed" || s === "disconnected" || s === "closed") {
        // a failed connection never comes back: free the microphone as well
        if (s === "disconnected") goOffline();
        else hangup(true);
        if (s !== "closed") showMsg(TEXT.lost);
      }
    });
    const dc = c.createDataChannel("ctl");
    setChannel(dc);
    dc.addEventListener("open", () => {
      if (currentChannel() !== dc) return;
      send({ t: "hello", name: hooks.device() });
      send({ t: "vol", v: hooks.volume() / 50 });
      send({ t: "wfq", hi: storedWfHi() });
    });
    dc.addEventListener("message", (e) => {
      if (currentChannel() === dc) dispatch(e.data);
    });
    dc.addEventListener("close", () => {
      if (currentChannel() === dc) hangup(true);
    });
    await c.setLocalDescription(await c.createOffer());
    await gathered(c);
    if (pc !== c) return;
    const sdp = await postOffer(pin, c.localDescription?.sdp ?? "");
    if (pc !== c) return;
    await c.setRemoteDescription({ type: "answer", sdp });
    save("ravikr-pin", pin);
    if (!online) connLabel("verbinde …");
  } catch (e) {
    if (me === attempt && (conn === null || pc === conn)) {
      hangup(true);
      showMsg(micRefused ? TEXT.micRefused : errText(e));
    }
  } finally {
    if (me === attempt) btn.disabled = false;
  }
}

export const isOnline = (): boolean => online;

export function initLink(h: LinkHooks): void {
  hooks = h;
  $("connect").addEventListener("click", () => void connect());
  $("pin").addEventListener("keydown", (e) => {
    if (e.key === "Enter") {
      e.preventDefault();
      if (!$<HTMLButtonElement>("connect").disabled) void connect();
    }
  });
  $("connBtn").addEventListener("click", () => {
    if (!online || !channelOpen()) return;
    if (armTimer === null) {
      connLabel("Trennen?", "arm");
      armTimer = setTimeout(() => {
        armTimer = null;
        if (online) connLabel("verbunden", "ok");
      }, DISARM_MS);
      return;
    }
    disarm();
    hangup(false);
  });
  // a later tap anywhere restarts playback the browser held back
  document.addEventListener("pointerdown", () => {
    const a = $<HTMLAudioElement>("audio");
    if (a.srcObject && a.paused) a.play().catch(() => {});
  });
  connLabel("getrennt");
}
