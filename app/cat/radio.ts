// Applying the set's replies to the radio state, live polling and the operations other parts act through.
import { sleep } from "../shell/dom";
import {
  accepted, bcdToFreq, dataOf, freqToBcd, hex, inCb, OK, id19, id1d, lengthOk, NG, poRaw, ritFromBytes, sMeterRaw, staleKey, txpFromRaw,
  type Bytes,
} from "./civ";
import { env } from "./env";
import { emit } from "./hooks";
import { setTx } from "./keying";
import {
  bumpPollGen, connected, lastSent, LOCK_CB, markedRecently, NOT_CONNECTED, pendingCmds, replyArrived, send, showLock, txLock,
} from "./queue";
import { derivePreAtt, state } from "./state";

export const MODE_WINDOW_MS = 1500;
export const MODE_CONFIRM_MS = 1600;
export const TUNE_WINDOW_MS = 400;
export const FREQ_SEND_DELAY_MS = 60;
const SYNC_GAP_MS = 40;
const MAX_PENDING_FOR_TICK = 3;
export const FREQ_MIN_HZ = 100_000;
export const FREQ_MAX_HZ = 54_000_000;

// Identities of the last identification.
export const ravikDev: { id1d: number | null; id19: number | null } = { id1d: null, id19: null };

let polling = false;

// While polling, these replies are logged only with "Laufende Abfragen mitprotokollieren".
const POLLED = new Set([0x00, 0x03, 0x04, 0x0f, 0x11, 0x14, 0x15, 0x16, 0x1c, 0x21, 0x25, 0x26, OK]);

export function handleFrame(f: Bytes): void {
  if (f.length < 6) return;
  const cmd = f[4]!;
  const sub = f[5]!;
  if (!(polling && POLLED.has(cmd)) || env.logLive()) env.log("RX " + hex(f));
  if (!accepted(f)) return;
  replyArrived();
  if (!lengthOk(f)) return;
  const key = staleKey([cmd, sub]);
  if (key && markedRecently(key)) return;
  const now = Date.now();
  switch (cmd) {
    case 0x00:
    case 0x03: {
      const hz = bcdToFreq(Array.from(f).slice(5, 10));
      if (hz === null || now - state.lastTune <= TUNE_WINDOW_MS) return;
      state.freq = hz;
      emit("renderFreq");
      return;
    }
    case 0x04:
      if (state.modeSetAt !== null && now - state.modeSetAt < MODE_WINDOW_MS) return;
      state.mode = sub;
      if (sub > 0x01) state.digital = false;
      emit("renderMode");
      return;
    case 0x26:
      if (state.modeSetAt !== null && now - state.modeSetAt < MODE_WINDOW_MS) return;
      state.mode = f[6]!;
      state.digital = f[7] === 0x01;
      emit("renderMode");
      return;
    case 0x15:
      if (sub === 0x02) emit("renderSmeter", sMeterRaw(f));
      else if (sub === 0x11) {
        const raw = poRaw(f);
        if (raw !== null) emit("power", raw, dataOf(f));
      }
      return;
    case 0x1c:
      if (sub === 0x00) setTx(f[6] === 0x01);
      else if (sub === 0x01) {
        state.tunerOn = f[6] !== 0x00;
        state.tunerNote = f[6] === 0x02 ? "stimmt ab …" : "";
        emit("renderTuner", state.tunerNote);
      }
      return;
    case 0x21:
      if (sub === 0x01) {
        state.ritOn = f[6] === 0x01;
        emit("renderRit");
      } else if (sub === 0x00) {
        const hz = ritFromBytes(dataOf(f));
        if (hz === null) return;
        state.ritHz = hz;
        emit("renderRit");
      }
      return;
    case 0x0f:
      state.split = sub === 0x01;
      emit("renderSplit");
      return;
    case 0x14: {
      const pct = txpFromRaw(dataOf(f));
      if (pct !== null && [0x01, 0x03, 0x09, 0x0a, 0x0c, 0x12].includes(sub)) emit("level", sub, pct);
      return;
    }
    case 0x11:
      state.attOn = sub !== 0x00;
      derivePreAtt();
      emit("renderPreAtt");
      return;
    case 0x16: {
      const v = f[6]!;
      emit("switchCheck", sub, v);
      if (sub === 0x02) {
        state.preOn = v !== 0x00;
        derivePreAtt();
        emit("renderPreAtt");
      } else if (sub === 0x12) {
        if (v <= 3) state.agc = v;
        emit("renderAgc");
      } else if (sub === 0x22) state.nb = v === 0x01;
      else if (sub === 0x44) state.comp = v === 0x01;
      else if (sub === 0x50) state.dialLock = v === 0x01;
      emit("renderDevice");
      return;
    }
    case 0x19:
      ravikDev.id19 = id19(f);
      return;
    case 0x1d:
      if (sub === 0x19) ravikDev.id1d = id1d(f);
      return;
    case 0x25: {
      const hz = bcdToFreq(Array.from(f).slice(6, 11));
      if (hz === null || hz === 0) return;
      state.otherFreq = hz;
      emit("renderOther");
      return;
    }
    case NG: {
      env.log("Der Ravik hat einen Befehl abgelehnt (NG).");
      const last = lastSent();
      if (last.quiet) return;
      if (last.cmd === 0x21) {
        state.ritBlocked = true;
        state.ritOn = false;
        emit("renderRit");
        env.toast("Der Ravik lehnt den RIT-Befehl ab. RIT ist über CAT bei dieser Firmware nicht verfügbar.");
      } else {
        env.toast("Der Ravik hat den Befehl abgelehnt.");
      }
      return;
    }
  }
}

// --- initial read and live polling

const SYNC_READS: readonly number[][] = [
  [0x03], [0x04], [0x14, 0x01], [0x14, 0x03], [0x14, 0x0a], [0x14, 0x09], [0x14, 0x0c], [0x14, 0x12], [0x11],
  [0x16, 0x02], [0x16, 0x12], [0x16, 0x22], [0x16, 0x44], [0x16, 0x50], [0x0f], [0x1c, 0x01], [0x21, 0x00],
  [0x21, 0x01], [0x26, 0x00], [0x25, 0x01],
];

// Queues the reads 40 ms apart without waiting for their answers.
export async function syncFromRadio(): Promise<void> {
  for (let i = 0; i < SYNC_READS.length; i++) {
    if (i > 0) await sleep(SYNC_GAP_MS);
    if (!connected()) return;
    void send(SYNC_READS[i]!, true);
  }
}

// One settings entry per tick; AF volume comes five times per round, it is turned most often.
export const SETTINGS_ROUND: readonly number[][] = [
  [0x14, 0x01], [0x14, 0x03], [0x14, 0x0a], [0x14, 0x01], [0x14, 0x12], [0x16, 0x02], [0x11], [0x14, 0x01],
  [0x16, 0x12], [0x16, 0x22], [0x14, 0x01], [0x16, 0x44], [0x16, 0x50], [0x1c, 0x01], [0x14, 0x01], [0x21, 0x01],
  [0x21, 0x00], [0x14, 0x09], [0x14, 0x0c],
];

// What tick number n asks, in order.
export function tickCommands(n: number, tx: boolean, tunedRecently: boolean): number[][] {
  const out: number[][] = [];
  if (!tunedRecently) out.push([0x03]);
  out.push([0x15, 0x02], [0x1c, 0x00]);
  if (tx && n % 2 === 1) out.push([0x15, 0x11]);
  if (n % 4 === 0) out.push([0x04]);
  if (n % 8 === 2) out.push([0x26, 0x00]);
  if (n % 4 === 1) out.push([0x25, 0x01]);
  if (n % 10 === 5) out.push([0x0f]);
  out.push(SETTINGS_ROUND[n % SETTINGS_ROUND.length]!);
  return out;
}

let liveTimer: ReturnType<typeof setInterval> | undefined;
let tickN = 0;

export const tickCount = (): number => tickN;

function tick(): void {
  if (!connected()) {
    stopLive();
    return;
  }
  if (pendingCmds() > MAX_PENDING_FOR_TICK) return;
  const recent = Date.now() - state.lastTune <= TUNE_WINDOW_MS;
  for (const c of tickCommands(tickN, state.tx, recent)) void send(c, true, true);
  tickN++;
}

export function startLive(): void {
  stopLive();
  if (!connected()) return;
  polling = true;
  liveTimer = setInterval(tick, env.liveInterval());
}

export function stopLive(): void {
  clearInterval(liveTimer);
  liveTimer = undefined;
  polling = false;
}

export const isPolling = (): boolean => polling;

// --- keying

// The only writer of PTT frames. Resolves to whether the frame reached the set.
export async function setPtt(on: boolean): Promise<boolean> {
  if (on) {
    if (!connected()) {
      env.toast(NOT_CONNECTED);
      return false;
    }
    const l = txLock();
    if (l) {
      showLock(l);
      return false;
    }
  } else if (!connected()) {
    // Nothing can be written; receive is what the state shows.
    setTx(false);
    return false;
  }
  bumpPollGen();
  if (on) emit("monInFlight", true);
  const written = await send([0x1c, 0x00, on ? 0x01 : 0x00], false);
  // Receive is never refused: whatever happened on the line, the state says receive.
  if (!on) setTx(false);
  emit("monInFlight", false);
  if (!on) emit("monHold");
  emit("monApply");
  return written;
}

// --- tuning and modes

let freqTimer: ReturnType<typeof setTimeout> | undefined;

export function setFreq(hz: number): void {
  emit("tuneCall");
  if (!Number.isFinite(hz)) return;
  const f = Math.round(Math.min(FREQ_MAX_HZ, Math.max(FREQ_MIN_HZ, hz)));
  if (state.tx && inCb(f)) {
    showLock(LOCK_CB);
    return;
  }
  state.freq = f;
  state.lastTune = Date.now();
  emit("renderFreq");
  clearTimeout(freqTimer);
  freqTimer = setTimeout(() => {
    freqTimer = undefined;
    void send([0x05, ...freqToBcd(state.freq)!], true);
    emit("bandMemory");
  }, FREQ_SEND_DELAY_MS);
}

export function tuneBy(hz: number): void {
  if (!Number.isFinite(hz)) return;
  setFreq(state.freq + hz);
}

let modeTimer: ReturnType<typeof setTimeout> | undefined;

// Shows what the set really took once its own answers can be trusted again.
function confirmMode(): void {
  state.modeSetAt = Date.now();
  clearTimeout(modeTimer);
  modeTimer = setTimeout(() => {
    modeTimer = undefined;
    if (connected()) void send([0x26, 0x00], true);
  }, MODE_CONFIRM_MS);
}

export function setMode(code: number): void {
  emit("tuneCall");
  const wasData = state.digital;
  state.mode = code;
  state.digital = false;
  emit("renderMode");
  confirmMode();
  // From data mode a plain 06 would leave the set in data mode.
  void send(wasData ? [0x26, 0x00, code, 0x00, 0x01] : [0x06, code, 0x01]);
  emit("bandMemory");
}

export function setDigital(sb: number): void {
  emit("tuneCall");
  state.mode = sb;
  state.digital = true;
  emit("renderMode");
  void send([0x26, 0x00, sb, 0x01, 0x01]);
  emit("bandMemory");
  confirmMode();
}

// Test seam.
export function resetRadio(): void {
  stopLive();
  tickN = 0;
  clearTimeout(freqTimer);
  clearTimeout(modeTimer);
  ravikDev.id1d = null;
  ravikDev.id19 = null;
}
