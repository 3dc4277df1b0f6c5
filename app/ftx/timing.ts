// Cycle clock of FT8/FT4: the capture ring with its clock anchor, cutting a cycle out of it, and
// which cycle to decode or to transmit in. Plain functions of `now` so tests drive them directly.

export type FtxMode = "ft8" | "ft4";

export const FTX_SLOT: Readonly<Record<FtxMode, number>> = { ft8: 15, ft4: 7.5 }; // seconds
export const FTX_DECODE_AT: Readonly<Record<FtxMode, number>> = { ft8: 14.3, ft4: 6.7 }; // seconds
export const RING_SECONDS = 40;
const ANCHOR_TOLERANCE_MS = 250;
const START_GAP_S = 1; // missing at the start of the first cycle, filled with silence
const MIN_SHARE = 0.8;

export const slotMs = (mode: FtxMode): number => FTX_SLOT[mode] * 1000;
export const slotOf = (now: number, ms: number): number => Math.floor(now / ms);
export const parity = (k: number): number => ((k % 2) + 2) % 2;

export interface Capture {
  rate: number;
  ring: Float32Array;
  total: number; // samples since capture start, never wraps
  anchorMs: number; // 0 = not anchored
  anchorSample: number;
  anchorFrom: number; // samples before this were timed by an earlier anchor
  level: number;
}

export function newCapture(rate: number): Capture {
  return { rate, ring: new Float32Array(Math.ceil(rate * RING_SECONDS)), total: 0, anchorMs: 0, anchorSample: 0, anchorFrom: 0, level: 0 };
}

// One block from the capture node; re-anchors when the sound card's clock and the PC's part.
export function ftxPush(c: Capture, block: Float32Array, now: number): void {
  const len = c.ring.length;
  let peak = 0;
  const before = c.total;
  for (let i = 0; i < block.length; i++) {
    const v = block[i]!;
    c.ring[(before + i) % len] = v;
    const a = Math.abs(v);
    if (a > peak) peak = a;
  }
  c.total += block.length;
  c.level = Math.max(peak, 0.85 * c.level);
  const expected = c.anchorMs + ((c.total - c.anchorSample) / c.rate) * 1000;
  if (!c.anchorMs || Math.abs(expected - now) > ANCHOR_TOLERANCE_MS) {
    // The first anchor times everything received; a later one only what follows the jump.
    if (c.anchorMs) c.anchorFrom = before;
    c.anchorMs = now;
    c.anchorSample = c.total;
  }
}

export type Cut = { samples: Float32Array; first: number } | { skip: string };

// Cuts cycle k; what is missing at the end (not yet received) is silence.
export function cutSlot(c: Capture, k: number, ms: number): Cut {
  if (!c.anchorMs) return { skip: "ohne Zeitbezug" };
  const n = Math.round((ms / 1000) * c.rate);
  const first = Math.round(c.anchorSample + ((k * ms - c.anchorMs) / 1000) * c.rate);
  if (c.anchorFrom > 0 && first < c.anchorFrom) return { skip: "Lücke im Ton" };
  if (first < -START_GAP_S * c.rate) return { skip: "zu spät begonnen" };
  if (first < c.total - c.ring.length) return { skip: "überschrieben" };
  const from = Math.max(first, 0);
  const to = Math.min(first + n, c.total);
  if (to - from < MIN_SHARE * n) return { skip: "zu wenig Ton" };
  const out = new Float32Array(n);
  const len = c.ring.length;
  for (let p = from; p < to; p++) out[p - first] = c.ring[p % len]!;
  return { samples: out, first };
}

// The cycle the tick decodes now, or null: the current one once its decode moment passed, else
// the previous one; only after `lastSlot`, and never one the application transmitted in.
export function slotToDecode(now: number, mode: FtxMode, lastSlot: number | null, sentIn: (k: number) => boolean): { k: number; run: boolean } | null {
  const ms = slotMs(mode);
  const k = slotOf(now, ms);
  const want = now - k * ms >= FTX_DECODE_AT[mode] * 1000 ? k : k - 1;
  if (lastSlot !== null && want <= lastSlot) return null;
  return { k: want, run: !sentIn(want) };
}

// --- transmit timing

export const TX_WATCHDOG_MIN = 10;
export const TX_MAX_TRIES = 6;
export const TX_LATE_MS: Readonly<Record<FtxMode, number>> = { ft8: 12800, ft4: 5200 };
export const TX_LATE_OK_MS: Readonly<Record<FtxMode, number>> = { ft8: 3500, ft4: 1000 };
export const TX_KEY_LEAD_MS = 150;
export const TX_AUDIO_AT_MS = 500;
const TX_PLAN_AHEAD_MS = 700;

export interface TxTiming {
  period: number;
  scheduled: number | null;
  slotTx: number | null;
  lastSlot: number | null;
}

// The cycle to plan now: the next own one right after the current cycle's decode, or the current
// own one as a late start.
export function txPlan(k: number, ms: number, now: number, t: TxTiming, mode: FtxMode): { slot: number; late: boolean } | null {
  const next = k + 1;
  if (parity(next) === t.period && next * ms - now <= TX_PLAN_AHEAD_MS && t.scheduled !== next && (t.lastSlot === k || t.slotTx === k)) {
    return { slot: next, late: false };
  }
  if (parity(k) === t.period && now - k * ms < TX_LATE_MS[mode] && t.scheduled !== k && t.slotTx !== k) {
    return { slot: k, late: true };
  }
  return null;
}

export const watchdogDue = (now: number, lastUser: number): boolean => now - lastUser > TX_WATCHDOG_MIN * 60_000;

// Why an armed transmitter must stop now (Auto-CQ is no operator action), or null.
export function txStopReason(connected: boolean, now: number, lastUser: number): string | null {
  if (!connected) return "CAT-Verbindung getrennt – Senden gestoppt.";
  if (watchdogDue(now, lastUser)) return "Sicherheitsabschaltung: " + TX_WATCHDOG_MIN + " Minuten ohne Bedienung – Senden gestoppt.";
  return null;
}

// Where the audio starts: on time at cycle start + 0.5 s, or at once with the missed part skipped.
export function audioStart(slotStartMs: number, now: number, signalS: number, mode: FtxMode): { delayMs: number; skipS: number; warn: boolean } {
  const at = slotStartMs + TX_AUDIO_AT_MS;
  if (now <= at) return { delayMs: at - now, skipS: 0, warn: false };
  const skipMs = now - at;
  const skipS = Math.min(skipMs / 1000, Math.max(0, signalS - 0.2));
  return { delayMs: 0, skipS, warn: skipMs > TX_LATE_OK_MS[mode] };
}

// The latest end of a transmission: cycle start + 0.5 s + signal + 600 ms, however late it began.
export const fallbackEndMs = (slotStartMs: number, signalS: number): number => slotStartMs + TX_AUDIO_AT_MS + signalS * 1000 + 600;
