// The serial link to the set: open and close, the read loop, identification, auto-connect and recovery
// from a lost USB connection.
import { errText, INSECURE_MSG, sleep } from "../shell/dom";
import { load, save } from "../shell/storage";
import { MODELS } from "./civ";
import { FrameCutter } from "./cutter";
import { env } from "./env";
import { emit } from "./hooks";
import { send, useLine } from "./queue";
import { handleFrame, ravikDev, startLive, stopLive, syncFromRadio } from "./radio";
import { state } from "./state";
import { setTx } from "./keying";
import { forceReceive, reStopTx, txHolder } from "./tx";

// The parts of Web Serial this link uses.
export interface SerialPortInfo {
  usbVendorId?: number;
  usbProductId?: number;
}
export interface SerialPortLike extends EventTarget {
  readonly readable: ReadableStream<Uint8Array> | null;
  readonly writable: WritableStream<Uint8Array> | null;
  open(o: { baudRate: number; dataBits: number; stopBits: number; parity: string; flowControl: string }): Promise<void>;
  close(): Promise<void>;
  setSignals(s: { dataTerminalReady?: boolean; requestToSend?: boolean }): Promise<void>;
  getInfo(): SerialPortInfo;
}
export interface SerialLike extends EventTarget {
  requestPort(o?: object): Promise<SerialPortLike>;
  getPorts(): Promise<SerialPortLike[]>;
}
export const serial = (): SerialLike | undefined => (navigator as unknown as { serial?: SerialLike }).serial;

// The NanoVNA's side of the reconnect machinery; empty until its part fills it.
export interface NvSlot {
  open(port: SerialPortLike): Promise<void>;
  closeQuiet(): void;
  port(): SerialPortLike | null;
}
let nv: NvSlot | null = null;
export function setNanoVnaSlot(s: NvSlot): void {
  nv = s;
}

const RETRY_MS = 3000;
const RETRY_FIRST_MS = 800;
const RETRY_COUNTED = 10;
const PLUG_DELAY_MS = 600;
const ARM_MS = 3000;
const PTT_OFF_WAIT_MS = 1000;
const RELEASE_WAIT_MS = 500;
const ID_GAP_MS = 60;
const ID_WAIT_MS = 200;
const LAST_PORT = "ravik-last-port";

let port: SerialPortLike | null = null;
let reader: ReadableStreamDefaultReader<Uint8Array> | null = null;
let writer: WritableStreamDefaultWriter<Uint8Array> | null = null;
let readLoopActive = false;
let baud = 19200;
const cutter = new FrameCutter();

export const isConnected = (): boolean => writer !== null;
export const currentPort = (): SerialPortLike | null => port;

useLine({
  connected: isConnected,
  write: (f) => (writer ? writer.write(f) : Promise.reject(new Error("nicht verbunden"))),
});

const el = <T extends HTMLElement = HTMLElement>(id: string) => document.getElementById(id) as T | null;
const checked = (id: string, def: boolean) => el<HTMLInputElement>(id)?.checked ?? def;
function baudRate(): number {
  const v = Number(el<HTMLSelectElement>("baudRate")?.value);
  return v === 9600 || v === 4800 ? v : 19200;
}

// A promise that may hang on a lost device is given up after a while.
function settle(p: Promise<unknown> | undefined, ms = RELEASE_WAIT_MS): Promise<unknown> {
  if (!p) return Promise.resolve();
  return Promise.race([p.catch(() => {}), sleep(ms)]);
}

const isOpen = (p: SerialPortLike) => p.readable !== null || p.writable !== null;

interface Ids {
  v: number;
  p: number;
}
function remembered(): Ids | null {
  try {
    const o = JSON.parse(load(LAST_PORT) ?? "null") as unknown;
    if (typeof o !== "object" || o === null) return null;
    const { v, p } = o as Record<string, unknown>;
    return Number.isInteger(v) && Number.isInteger(p) ? { v: v as number, p: p as number } : null;
  } catch {
    return null;
  }
}
const matches = (port: SerialPortLike, ids: Ids) => {
  const i = port.getInfo();
  return i.usbVendorId === ids.v && i.usbProductId === ids.p;
};

// --- show the link

let armTimer: ReturnType<typeof setTimeout> | undefined;
let devText = "";

function disarm(): void {
  clearTimeout(armTimer);
  armTimer = undefined;
  const b = el("connectTab");
  b?.classList.remove("armed");
  const name = b?.querySelector(".brand");
  if (name) name.textContent = "Ravik Connect";
}

function connTitle(): string {
  return writer
    ? "Verbunden" + (devText ? " mit " + devText + "," : ",") + " " + baud + " Baud – zum Trennen zweimal klicken"
    : "Nicht verbunden – klicken zum Verbinden";
}

export function renderDot(): void {
  const dot = el("connDot");
  if (!dot) return;
  dot.classList.toggle("tx", state.tx && writer !== null);
  dot.classList.toggle("on", writer !== null && !state.tx);
}

export function setConnected(on: boolean, rate: number): void {
  const text = on ? `Verbunden, ${rate} Baud` : "Nicht verbunden";
  const t = el("connText");
  if (t) t.textContent = text;
  if (!on) devText = "";
  disarm();
  const b = el("connectTab");
  b?.classList.toggle("off", !on);
  b?.setAttribute("title", connTitle());
  renderDot();
  env.log(on ? `Verbunden mit ${rate} Baud.` : "Verbindung getrennt.");
  emit("renderDevice");
  emit("connection", on);
}

// --- open, read, close

export async function ravikOpen(p: SerialPortLike): Promise<string | null> {
  baud = baudRate();
  let opened = false;
  try {
    await p.open({ baudRate: baud, dataBits: 8, stopBits: 1, parity: "none", flowControl: "none" });
    opened = true;
    // The browser raises both; on some interfaces either one keys the transmitter.
    try {
      await p.setSignals({ dataTerminalReady: false, requestToSend: false });
      env.log("RTS und DTR ausgeschaltet.");
    } catch (e) {
      env.log("RTS/DTR konnten nicht geschaltet werden: " + errText(e));
    }
    if (!p.writable) throw new Error("Schnittstelle ohne Schreibkanal");
    writer = p.writable.getWriter();
    port = p;
    readLoopActive = true;
    cutter.clear();
    void readLoop(p);
    setConnected(true, baud);
    reDone("ravik");
    const info = p.getInfo();
    if (info.usbVendorId !== undefined) save(LAST_PORT, JSON.stringify({ v: info.usbVendorId, p: info.usbProductId ?? 0 }));
    // A set keyed over CAT when the cable went stays keyed: unkey before anything else.
    await send([0x1c, 0x00, 0x00], true);
    setTx(false);
    await syncFromRadio();
    const model = await ravikIdentify();
    startLive();
    return model;
  } catch (e) {
    readLoopActive = false;
    stopLive();
    if (writer) {
      try {
        writer.releaseLock();
      } catch {
        // already gone
      }
    }
    const wasOurs = port === p;
    writer = null;
    port = null;
    if (opened) {
      await settle(reader?.cancel());
      await settle(p.close());
    }
    if (wasOurs) setConnected(false, baud);
    throw e;
  }
}

async function readLoop(p: SerialPortLike): Promise<void> {
  while (p.readable && readLoopActive && port === p) {
    const stream = p.readable;
    let failed = false;
    reader = stream.getReader();
    try {
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        if (value) for (const f of cutter.push(value)) handleFrame(f);
      }
    } catch (e) {
      failed = true;
      if (readLoopActive) env.log("Lesefehler: " + errText(e));
    } finally {
      try {
        reader.releaseLock();
      } catch {
        // released by the close
      }
      reader = null;
    }
    // The browser replaces the stream after a recoverable error; the same stream again means gone.
    if (failed && p.readable === stream) break;
  }
}

async function releasePort(): Promise<void> {
  readLoopActive = false;
  const r = reader;
  const w = writer;
  const p = port;
  writer = null;
  port = null;
  await settle(r?.cancel());
  try {
    r?.releaseLock();
  } catch {
    // the loop released it
  }
  try {
    w?.releaseLock();
  } catch {
    // nothing to release
  }
  await settle(p?.close());
}

export async function disconnectPort(): Promise<void> {
  stopLive();
  // A stalled port gets 1 s for the PTT-off, then it is closed anyway.
  if ((state.tx || txHolder()) && writer) await Promise.race([forceReceive("Verbindung getrennt."), sleep(PTT_OFF_WAIT_MS)]);
  setTx(false);
  readLoopActive = false;
  try {
    const r = reader;
    const w = writer;
    const p = port;
    writer = null;
    port = null;
    if (r) await Promise.race([r.cancel(), sleep(RELEASE_WAIT_MS)]);
    try {
      r?.releaseLock();
    } catch {
      // the loop released it
    }
    w?.releaseLock();
    if (p) await Promise.race([p.close(), sleep(PTT_OFF_WAIT_MS)]);
  } catch (e) {
    env.log("Fehler beim Trennen: " + errText(e));
  }
  setConnected(false, baud);
}

// --- identification

export function devName(): string | null {
  if (ravikDev.id1d !== null) return ravikDev.id1d === 0x0090 ? "Ravik" : (MODELS[ravikDev.id1d] ?? null);
  if (ravikDev.id19 !== null) return MODELS[ravikDev.id19] ?? null;
  return null;
}

export function identityTexts(): { text: string; detail: string; model: string | null } {
  const model = devName();
  const any = ravikDev.id1d !== null || ravikDev.id19 !== null;
  const text = model ? "Xiegu " + model : any ? "unbekanntes Gerät" : "keine Kennung";
  const parts: string[] = [];
  if (ravikDev.id1d !== null) parts.push("1D 19 → " + ravikDev.id1d.toString(16).padStart(4, "0"));
  if (ravikDev.id19 !== null) parts.push("19 00 → " + ravikDev.id19.toString(16).padStart(2, "0"));
  return { text, detail: parts.join(", "), model };
}

export async function ravikIdentify(): Promise<string | null> {
  ravikDev.id1d = null;
  ravikDev.id19 = null;
  await send([0x1d, 0x19], true);
  await sleep(ID_GAP_MS);
  await send([0x19, 0x00], true);
  await sleep(ID_WAIT_MS);
  const { text, detail, model } = identityTexts();
  const row = el("devInfo");
  if (row) row.textContent = text + (detail ? " (" + detail + ")" : "") + " · Firmware: im Gerätemenü (nicht per CAT abfragbar)";
  env.log("Gerät erkannt: " + text + (detail ? " (" + detail + ")" : "") + ".");
  devText = text;
  el("connectTab")?.setAttribute("title", connTitle());
  if (model && model !== "Ravik" && model !== "RavikS") {
    env.toast("Erkannt: Xiegu " + model + " – Ravik Connect ist für den Ravik gebaut, manches passt evtl. nicht.");
  } else if (!model && detail) {
    env.toast("Das Gerät meldet eine unbekannte Kennung – ist es ein Xiegu Ravik?");
  } else if (!model) {
    env.toast("Das Gerät meldet keine Kennung – ist die richtige Schnittstelle gewählt?");
  }
  emit("renderDevice");
  return model;
}

// --- connect button

export async function manualConnect(): Promise<void> {
  if (!window.isSecureContext) {
    env.toast(INSECURE_MSG);
    env.log(INSECURE_MSG);
    return;
  }
  const s = serial();
  if (!s) {
    env.toast("Dieser Browser kann nicht auf USB-Schnittstellen zugreifen. Öffne die Datei in Chrome oder Edge am PC.");
    return;
  }
  try {
    const p = await s.requestPort();
    await ravikOpen(p);
  } catch (e) {
    const text = "Verbindung fehlgeschlagen: " + errText(e);
    env.log(text);
    if (!(e instanceof DOMException && e.name === "NotFoundError") && (e as { name?: string })?.name !== "NotFoundError") {
      env.toast(text);
    }
  }
}

// Disconnecting needs a second click within 3 s.
export function connectClick(): void {
  if (!writer) {
    void manualConnect();
    return;
  }
  const b = el("connectTab");
  if (armTimer !== undefined) {
    disarm();
    void disconnectPort();
    return;
  }
  b?.classList.add("armed");
  const name = b?.querySelector(".brand");
  if (name) name.textContent = "Trennen?";
  armTimer = setTimeout(disarm, ARM_MS);
}

// --- auto-connect at start

export async function ravikAutoConnect(): Promise<void> {
  try {
    const s = serial();
    const ids = remembered();
    if (writer || !s || !window.isSecureContext || !checked("autoConn", true) || !ids) return;
    const nvPort = nv?.port() ?? null;
    const candidates = (await s.getPorts()).filter((p) => p !== nvPort && !isOpen(p) && matches(p, ids));
    for (const p of candidates) {
      try {
        const model = await ravikOpen(p);
        if (model) {
          env.toast("Automatisch verbunden: Xiegu " + model + ".");
          return;
        }
        env.log("Automatisch verbinden: Schnittstelle meldet keine Xiegu-Kennung – nächste probieren.");
        await disconnectPort();
      } catch (e) {
        env.log("Automatisch verbinden fehlgeschlagen: " + errText(e));
      }
    }
  } catch {
    // start-up goes on without a link
  }
}

// --- loss and reconnect

interface Slot extends Ids {
  n: number;
}
export const autoRe: { ravik: Slot | null; nv: Slot | null; timer: ReturnType<typeof setInterval> | undefined } = {
  ravik: null,
  nv: null,
  timer: undefined,
};
let reBusy = false;

export async function ravikLost(p: SerialPortLike): Promise<void> {
  const info = p.getInfo();
  reStopTx("USB-Verbindung zum Ravik unterbrochen – Senden gestoppt.");
  stopLive();
  await releasePort();
  setConnected(false, baud);
  env.log("USB-Verbindung zum Ravik unterbrochen.");
  if (!checked("autoReconn", true)) {
    env.toast("USB-Verbindung zum Ravik unterbrochen – Senden wurde gestoppt.");
    return;
  }
  env.toast("USB-Verbindung zum Ravik unterbrochen – Senden wurde gestoppt. Die App verbindet automatisch neu.");
  autoRe.ravik = { v: info.usbVendorId ?? -1, p: info.usbProductId ?? -1, n: 0 };
  reStart();
}

// The analyser's loss: closed quietly; an unplugged NanoVNA gets a message but no lasting bar.
function nvLost(p: SerialPortLike): void {
  try {
    nv?.closeQuiet();
  } catch {
    // it is gone anyway
  }
  env.log("USB-Verbindung zum NanoVNA unterbrochen.");
  if (!checked("autoReconn", true)) {
    env.toast("USB-Verbindung zum NanoVNA unterbrochen.");
    return;
  }
  env.toast("NanoVNA abgezogen – steckst du ihn wieder an, verbindet die App automatisch.");
  const info = p.getInfo();
  autoRe.nv = { v: info.usbVendorId ?? -1, p: info.usbProductId ?? -1, n: 0 };
  reStart();
}

export function reStart(): void {
  clearInterval(autoRe.timer);
  autoRe.timer = setInterval(() => void reTry(false), RETRY_MS);
  reBar();
  setTimeout(() => void reTry(false), RETRY_FIRST_MS);
}

function stopRetries(): void {
  clearInterval(autoRe.timer);
  autoRe.timer = undefined;
}

export async function reTry(plugged: boolean): Promise<void> {
  const s = serial();
  if (reBusy || !s) return;
  if (!autoRe.ravik && !autoRe.nv) return;
  reBusy = true;
  try {
    const ports = await s.getPorts();
    const nvPort = nv?.port() ?? null;
    const free = (ids: Ids) => ports.find((p) => !isOpen(p) && p !== port && p !== nvPort && matches(p, ids));
    const r = autoRe.ravik;
    if (r) {
      if (!plugged) r.n++;
      const p = free(r);
      if (p) {
        try {
          await ravikOpen(p);
        } catch {
          // ravikOpen has closed it again; the next attempt tries anew
        }
      }
    }
    const v = autoRe.nv;
    if (v && nv) {
      if (!plugged) v.n++;
      const p = free(v);
      if (p) await nv.open(p).then(() => reDone("nv"), () => {});
    }
    const slots = [autoRe.ravik, autoRe.nv].filter((x): x is Slot => x !== null);
    if (autoRe.timer !== undefined && slots.every((x) => x.n >= RETRY_COUNTED)) {
      stopRetries();
      if (slots.length) env.log("Automatisches Neu-Verbinden: weiter warten, bis das Gerät wieder angesteckt wird.");
      reBar();
    }
  } catch {
    // the next attempt tries again
  } finally {
    reBusy = false;
  }
}

export function reDone(slot: "ravik" | "nv"): void {
  if (!autoRe[slot]) return;
  autoRe[slot] = null;
  const name = slot === "ravik" ? "Ravik" : "NanoVNA";
  env.toast(name + " wieder verbunden.");
  env.log(name + ": automatisch wieder verbunden.");
  if (!autoRe.ravik && !autoRe.nv) stopRetries();
  reBar();
}

// The warning bar above the views, shown while the set's slot is filled.
export function reBar(): void {
  const bar = el("connWarn");
  if (!bar) return;
  if (!autoRe.ravik) {
    bar.hidden = true;
    bar.textContent = "";
  } else {
    bar.hidden = false;
    bar.textContent =
      "⚠ Ravik getrennt – " +
      (autoRe.timer !== undefined ? "verbinde automatisch neu …" : "wird verbunden, sobald das USB-Kabel wieder steckt");
  }
  emit("connection", writer !== null);
}

// Browser events: loss and plug-in of serial devices, and leaving the page.
export function watchSerial(): void {
  const s = serial();
  s?.addEventListener("disconnect", (e) => {
    const p = e.target as SerialPortLike | null;
    if (p && p === port) void ravikLost(p);
    else if (p && nv && p === nv.port()) nvLost(p);
  });
  s?.addEventListener("connect", () => {
    if (autoRe.ravik || autoRe.nv) setTimeout(() => void reTry(true), PLUG_DELAY_MS);
  });
  window.addEventListener("pagehide", () => {
    if (port) void disconnectPort();
  });
}

