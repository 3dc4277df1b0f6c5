// Control messages from the phone: one pure step from the received data to an action, or nothing.

export const REMOTE_CTL = [
  "btnPre", "btnAtt", "btnNb", "btnSql", "btnVfoA", "btnVfoB", "btnVfoSwap", "btnVfoEqual", "btnSplit", "btnRit", "btnRitZero", "btnTuner",
] as const;
export const REMOTE_SL = ["sqlSlider", "nbSlider", "txpSlider", "ritSlider"] as const;
export const REMOTE_VIEWS = ["ssb", "am", "psk", "console"] as const;
export const REMOTE_MODES = ["LSB", "USB", "CW", "CW-R", "AM", "FM", "L-D", "U-D"] as const;
export const REMOTE_AGC = ["00", "01", "02", "03"] as const;
export const PSK_SRC = ["tx", "rx", "local"] as const;
export const MAX_MSG_BYTES = 4096;
export const NAME_MAX = 20;
export const DEFAULT_NAME = "Mobiltelefon";
export const FREQ_MIN = 100_000;
export const FREQ_MAX = 54_000_000;

export type CtlId = (typeof REMOTE_CTL)[number];
export type SlId = (typeof REMOTE_SL)[number];
export type ViewId = (typeof REMOTE_VIEWS)[number];
export type ModeId = (typeof REMOTE_MODES)[number];

export type Action =
  | { t: "hello"; name: string }
  | { t: "vol"; v: number }
  | { t: "wfq"; hi: boolean }
  | { t: "ptt"; on: boolean }
  | { t: "beat" }
  | { t: "tune"; n: number; step: number }
  | { t: "setf"; f: number }
  | { t: "zoom"; span: number }
  | { t: "band"; n: string; bc: boolean }
  | { t: "atu" }
  | { t: "mode"; m: ModeId }
  | { t: "view"; v: ViewId }
  | { t: "ctl"; id: CtlId }
  | { t: "sl"; id: SlId; v: number }
  | { t: "agc"; code: number }
  | { t: "nr"; on: boolean }
  | { t: "psk"; src?: (typeof PSK_SRC)[number]; span?: string; band?: string };

// Equality against a fixed list: a text like "__proto__" or "constructor" finds nothing.
function pick<T extends string>(list: readonly T[], v: unknown): T | undefined {
  return typeof v === "string" ? list.find((x) => x === v) : undefined;
}

const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : NaN);

// Control characters out, at most 20 code points, "Mobiltelefon" when nothing is left.
export function phoneName(v: unknown): string {
  const s = typeof v === "string" ? v : "";
  // eslint-disable-next-line no-control-regex
  const clean = s.replace(/[\u0000-\u001f\u007f-\u009f]/g, "");
  const name = Array.from(clean).slice(0, NAME_MAX).join("");
  return name || DEFAULT_NAME;
}

function utf8Len(s: string): number {
  if (s.length > MAX_MSG_BYTES) return s.length; // each UTF-16 unit is at least one byte
  return new TextEncoder().encode(s).length;
}

export function intake(data: unknown): Action | null {
  if (typeof data !== "string" || utf8Len(data) > MAX_MSG_BYTES) return null;
  let m: unknown;
  try {
    m = JSON.parse(data);
  } catch {
    return null;
  }
  if (typeof m !== "object" || m === null || Array.isArray(m)) return null;
  const o = m as Record<string, unknown>;
  if (typeof o.t !== "string") return null;
  switch (o.t) {
    case "hello":
      return { t: "hello", name: phoneName(o.name) };
    case "vol": {
      const v = num(o.v);
      return { t: "vol", v: Number.isNaN(v) ? 0 : Math.min(2, Math.max(0, v)) };
    }
    case "wfq":
      return typeof o.hi === "boolean" ? { t: "wfq", hi: o.hi } : null;
    case "ptt":
      return { t: "ptt", on: o.on === true };
    case "beat":
      return { t: "beat" };
    case "tune": {
      const n = num(o.n);
      const step = num(o.step);
      return { t: "tune", n: Number.isNaN(n) ? 0 : Math.trunc(n), step: Number.isNaN(step) ? 100 : step };
    }
    case "setf": {
      const f = num(o.f);
      if (Number.isNaN(f) || f < FREQ_MIN || f > FREQ_MAX) return null;
      return { t: "setf", f: Math.round(f / 10) * 10 };
    }
    case "zoom": {
      const span = num(o.span);
      return { t: "zoom", span: Number.isNaN(span) ? 0 : span };
    }
    case "band":
      return typeof o.n === "string" ? { t: "band", n: o.n, bc: o.bc === true } : null;
    case "atu":
      return { t: "atu" };
    case "mode": {
      const mode = pick(REMOTE_MODES, o.m);
      return mode ? { t: "mode", m: mode } : null;
    }
    case "view": {
      const key = typeof o.v === "string" ? o.v.replace(/[^a-z0-9]/g, "") : undefined;
      const v = pick(REMOTE_VIEWS, key);
      return v ? { t: "view", v } : null;
    }
    case "ctl": {
      const id = pick(REMOTE_CTL, o.id);
      return id ? { t: "ctl", id } : null;
    }
    case "sl": {
      const id = pick(REMOTE_SL, o.id);
      const v = num(o.v);
      return id ? { t: "sl", id, v: Number.isNaN(v) ? 0 : v } : null;
    }
    case "agc": {
      const v = o.v;
      const code = typeof v === "string" ? REMOTE_AGC.findIndex((x) => x === v.slice(0, 2)) : -1;
      return code >= 0 ? { t: "agc", code } : null;
    }
    case "nr":
      return typeof o.on === "boolean" ? { t: "nr", on: o.on } : null;
    case "psk": {
      const a: Extract<Action, { t: "psk" }> = { t: "psk" };
      const src = pick(PSK_SRC, o.src);
      if (src) a.src = src;
      if (typeof o.span === "string") a.span = o.span;
      if (typeof o.band === "string") a.band = o.band.replace(/\D/g, "");
      return a;
    }
    default:
      return null;
  }
}

// Commands that queue CAT traffic, switch views or log share one budget per session.
export const BUDGETED: ReadonlySet<Action["t"]> = new Set(["ctl", "band", "mode", "view", "agc", "nr", "psk", "atu"]);
