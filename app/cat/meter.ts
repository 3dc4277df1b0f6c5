// Level bars of the whole page: fast rise, slow fall, a held peak, at most 25 redraws a second,
// and the S-meter calibration of the set.

export interface MeterRec {
  t: number; // target %
  d: number; // displayed %
  p: number; // peak %
  pt: number; // when the peak was last raised
  att: number; // rise time constant, ms
  rel: number; // fall time constant, ms
  onDraw?: (d: number, p: number) => void;
  drawn: { clip?: string; pk?: string; pkShow?: string };
}

export const METERS: Readonly<Record<string, { att: number; rel: number }>> = {
  meterFill: { att: 70, rel: 450 },
  ftxLevelFill: { att: 60, rel: 600 },
  voLevelFill: { att: 25, rel: 350 },
  cwLevelFill: { att: 20, rel: 120 },
  rttyLevelFill: { att: 45, rel: 380 },
  sstvLevelFill: { att: 60, rel: 600 },
  wizLevelFill: { att: 60, rel: 600 },
};

const DEFAULT_ATT = 45;
const DEFAULT_REL = 380;
export const MIN_STEP_MS = 38;
const MAX_DT_MS = 100;
export const PEAK_HOLD_MS = 1200;
const PEAK_FALL_PER_MS = 0.03;
const REST = 0.05;
const PEAK_SHOWN_ABOVE = 0.5;

const meters = new Map<string, MeterRec>();
let running = false;
let lastStep = 0;

// Seams for tests: the clock and the frame scheduler.
let clock: () => number = () => (typeof performance !== "undefined" ? performance.now() : Date.now());
// The step reads the clock itself: a frame's own time stamp need not share the clock's time base.
let frame: (fn: () => void) => void = (fn) =>
  typeof requestAnimationFrame !== "undefined" ? void requestAnimationFrame(() => fn()) : void setTimeout(fn, 16);

export function setMeterClock(now: () => number, schedule: (fn: () => void) => void): void {
  clock = now;
  frame = schedule;
}

function rec(id: string): MeterRec {
  let m = meters.get(id);
  if (!m) {
    const c = METERS[id];
    m = { t: 0, d: 0, p: 0, pt: 0, att: c?.att ?? DEFAULT_ATT, rel: c?.rel ?? DEFAULT_REL, drawn: {} };
    meters.set(id, m);
  }
  return m;
}

export const meterRec = (id: string): MeterRec | undefined => meters.get(id);

export function meterSet(id: string, pct: number, opts: { att?: number; rel?: number; onDraw?: (d: number, p: number) => void } = {}): void {
  const m = rec(id);
  m.t = Number.isFinite(pct) ? Math.min(100, Math.max(0, pct)) : 0;
  if (opts.att !== undefined) m.att = opts.att;
  if (opts.rel !== undefined) m.rel = opts.rel;
  if (opts.onDraw) m.onDraw = opts.onDraw;
  if (!running) {
    running = true;
    lastStep = clock();
    frame(stepNow);
  }
}

export function meterReset(id: string): void {
  const m = rec(id);
  m.t = 0;
  m.d = 0;
  m.p = 0;
  draw(id, m);
}

export const meterRunning = (): boolean => running;

const stepNow = (): void => meterStep();

// One animation frame: at most one step per 38 ms, dt capped at 100 ms.
export function meterStep(now: number = clock()): void {
  if (now - lastStep < MIN_STEP_MS) {
    frame(stepNow);
    return;
  }
  const dt = Math.min(MAX_DT_MS, now - lastStep);
  lastStep = now;
  let moving = false;
  for (const [id, m] of meters) {
    const tau = m.t > m.d ? m.att : m.rel;
    m.d += (m.t - m.d) * (1 - Math.exp(-dt / tau));
    if (m.d >= m.p) {
      m.p = m.d;
      m.pt = now;
    } else if (now - m.pt > PEAK_HOLD_MS) {
      m.p = Math.max(m.d, m.p - PEAK_FALL_PER_MS * dt);
    }
    draw(id, m);
    if (Math.abs(m.t - m.d) > REST || m.p > m.d + REST) moving = true;
  }
  if (moving) frame(stepNow);
  else running = false;
}

// Each property is written only when its text changed.
function draw(id: string, m: MeterRec): void {
  if (typeof document !== "undefined") {
    const bar = document.getElementById(id);
    if (bar) {
      const clip = "inset(0 " + (100 - m.d).toFixed(1) + "% 0 0)";
      if (m.drawn.clip !== clip) {
        bar.style.clipPath = clip;
        m.drawn.clip = clip;
      }
    }
    const pk = document.getElementById(id + "Pk");
    if (pk) {
      const left = "calc(" + m.p.toFixed(1) + "% - 3px)";
      const show = m.p > PEAK_SHOWN_ABOVE ? "" : "hidden";
      if (m.drawn.pk !== left) {
        pk.style.left = left;
        m.drawn.pk = left;
      }
      if (m.drawn.pkShow !== show) {
        pk.style.visibility = show;
        m.drawn.pkShow = show;
      }
    }
  }
  m.onDraw?.(m.d, m.p);
}

// Test seam.
export function resetMeters(): void {
  meters.clear();
  running = false;
}

// --- S-meter calibration: raw 0…607 → dB above S0, measured on the set

export const S_TAB: ReadonlyArray<readonly [number, number]> = [
  [0, 0],
  [40, 0],
  [98, 24],
  [285, 54],
  [310, 59],
  [607, 114],
];
export const S9_PCT = 49.8;
const S9_DB = 54;
const DB_PER_S = 6;
const S9_DBM = -73;

export function sDb(raw: number): number {
  if (!Number.isFinite(raw) || raw <= 0) return 0;
  let i = 1;
  while (i < S_TAB.length - 1 && raw > S_TAB[i]![0]) i++;
  const [r0, d0] = S_TAB[i - 1]!;
  const [r1, d1] = S_TAB[i]!;
  return Math.max(0, d0 + ((raw - r0) * (d1 - d0)) / (r1 - r0));
}

export interface SReading {
  pct: number;
  text: string;
  sUnits: number; // 0…9, fractional below S9
  db: number; // dB above S9, 0 up to S9
}

export function sReading(raw: number): SReading {
  const db = sDb(raw);
  if (db <= S9_DB) {
    const s = db / DB_PER_S;
    return { pct: (s / 9) * S9_PCT, text: "S" + Math.max(0, Math.round(s)), sUnits: s, db: 0 };
  }
  const x = db - S9_DB;
  return { pct: Math.min(100, S9_PCT + (x / 60) * (100 - S9_PCT)), text: "S9+" + Math.round(x), sUnits: 9, db: x };
}

export function gmDbm(r: SReading): number {
  return Math.round(r.db > 0 ? S9_DBM + r.db : S9_DBM + (r.sUnits - 9) * DB_PER_S);
}

export function gmFmtDbm(dbm: number): string {
  return (dbm < 0 ? "-" : "+") + String(Math.abs(dbm)).padStart(3, "0") + "dBm";
}
