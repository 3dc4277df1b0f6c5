// The one path to the writer: each command waits for its turn, then for its reply or the limit.
import { errText, sleep } from "../shell/dom";
import {
  buildFrame, CIV_DEFAULT, framable, hex, inCb, isSetCommand, isUnkey, keysTransmitter, staleKey, type Bytes,
} from "./civ";
import { env } from "./env";
import { setTx } from "./keying";
import { state } from "./state";

export const REPLY_TIMEOUT = 150;
export const CMD_PAUSE = 5;
export const STALE_MS = 1200;

export const NOT_CONNECTED = "Erst mit dem Ravik verbinden.";
export const CB_LOCK = "Auf 11 m (CB) sendet der Ravik nicht – nur Empfang.";

export interface Line {
  connected(): boolean;
  write(frame: Uint8Array): Promise<void>;
}
const NO_LINE: Line = { connected: () => false, write: () => Promise.reject(new Error("kein Port")) };
let line: Line = NO_LINE;

export function useLine(l: Line | null): void {
  line = l ?? NO_LINE;
}
export const connected = (): boolean => line.connected();

let civRadio = CIV_DEFAULT;
export const civAddr = (): number => civRadio;
export function setCivAddr(a: number): void {
  civRadio = a;
}

let chain: Promise<unknown> = Promise.resolve();
let pending = 0;
let replyWaiter: (() => void) | null = null;
let pollGen = 0;
let lastCmd = -1;
let lastQuiet = false;
const staleAt = new Map<string, number>();

export const pendingCmds = (): number => pending;
export const lastSent = (): { cmd: number; quiet: boolean } => ({ cmd: lastCmd, quiet: lastQuiet });

// Queued polls that have not run yet are dropped, so what comes next goes out right after the
// command now on the line.
export function bumpPollGen(): void {
  pollGen++;
}

// Any accepted frame frees the line.
export function replyArrived(): void {
  replyWaiter?.();
}

export function markedRecently(key: string, now = Date.now()): boolean {
  const t = staleAt.get(key);
  return t !== undefined && now - t < STALE_MS;
}

export interface Lock {
  toast: string;
  log: string;
}
const LOCK_NV: Lock = { toast: "MESSEN – im NanoVNA-Reiter ist Senden gesperrt.", log: "Senden gesperrt (NanoVNA-Reiter offen)." };
const LOCK_AM: Lock = {
  toast: "Broadcast – in dieser Ansicht wird nur empfangen, Senden ist gesperrt.",
  log: "Senden gesperrt (Ansicht Broadcast).",
};
export const LOCK_CB: Lock = { toast: CB_LOCK, log: "Senden des Ravik auf 11 m gesperrt." };

// The set never transmits on 11 m; with split on the other VFO's frequency would be the one keyed.
export function ravikCbLock(): boolean {
  if (inCb(state.freq)) return true;
  return state.split && (inCb(state.otherFreq) || inCb(state.splitTx));
}

export function txLock(): Lock | null {
  const v = env.view();
  if (v === "nv") return LOCK_NV;
  if (v === "am") return LOCK_AM;
  if (ravikCbLock()) return LOCK_CB;
  return null;
}

export function showLock(l: Lock): void {
  env.toast(l.toast);
  env.log(l.log);
}

// Resolves, once the command's turn has ended, to whether its frame was written.
export function send(cmd: Bytes, quiet = false, skippable = false): Promise<boolean> {
  const bytes = Array.from(cmd);
  if (!framable(bytes)) {
    env.log("Befehl nicht gesendet (leer oder mit FE/FD): " + hex(bytes));
    return Promise.resolve(false);
  }
  if (!line.connected()) {
    if (!quiet) env.toast(NOT_CONNECTED);
    return Promise.resolve(false);
  }
  const keying = keysTransmitter(bytes);
  if (keying) {
    const l = txLock();
    if (l) {
      showLock(l);
      return Promise.resolve(false);
    }
  }
  if (isSetCommand(bytes) && !(bytes[0] === 0x1c && bytes[1] === 0x00)) {
    const k = staleKey(bytes);
    if (k) staleAt.set(k, Date.now());
  }
  const frame = buildFrame(civRadio, bytes);
  pending++;
  const gen = pollGen;
  const run = chain
    .then(() => step(bytes, frame, quiet, skippable, gen, keying))
    .catch((e: unknown) => {
      env.log("Sendefehler: " + errText(e));
      return false;
    })
    .finally(() => {
      pending--;
    });
  chain = run;
  return run;
}

async function step(cmd: number[], frame: Uint8Array, quiet: boolean, skippable: boolean, gen: number, keying: boolean): Promise<boolean> {
  if (!line.connected()) return false;
  if (skippable && gen !== pollGen) return false;
  // The view or the frequency may have changed while the command waited.
  if (keying) {
    const l = txLock();
    if (l) {
      showLock(l);
      return false;
    }
  }
  lastCmd = cmd[0]!;
  lastQuiet = quiet;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const deadline = new Promise<void>((r) => (timer = setTimeout(r, REPLY_TIMEOUT)));
  const reply = new Promise<void>((r) => (replyWaiter = r));
  let over = false;
  let written = false;
  try {
    // The write counts against the limit: a stalled port must not hold the queue.
    const w = line.write(frame).then(
      () => {
        written = true;
        // A keying frame that got out after its turn was given up must not leave the set keyed.
        if (over && keying) {
          bumpPollGen();
          void send([0x1c, 0x00, 0x00], true);
        }
      },
      (e: unknown) => env.log("Sendefehler: " + errText(e)),
    );
    await Promise.race([w, deadline]);
    if (!written) return false;
    if (!quiet || env.logLive()) env.log("TX " + hex(frame));
    if (keying) setTx(true);
    else if (isUnkey(cmd)) setTx(false);
    await Promise.race([reply, deadline]);
    return true;
  } finally {
    over = true;
    replyWaiter = null;
    clearTimeout(timer);
    await sleep(CMD_PAUSE);
  }
}

// Test seam: a fresh queue.
export function resetQueue(): void {
  chain = Promise.resolve();
  pending = 0;
  replyWaiter = null;
  pollGen = 0;
  lastCmd = -1;
  lastQuiet = false;
  staleAt.clear();
}
