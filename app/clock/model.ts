// The clock state and its rules: NTP values, the estimate from FT8 time deviations, the badge.

export type ClockSource = "ntp" | "ft8";

export interface ClockState {
  ahead: number | null; // seconds the PC clock is ahead; negative when behind
  src: ClockSource | null;
  at: number; // ms since the epoch when the value was made
  dts: Array<{ d: number; t: number }>; // dt − 0.5 s of recent decodes and when they arrived
  warned: boolean;
  busy: boolean;
}

export const newClock = (): ClockState => ({ ahead: null, src: null, at: 0, dts: [], warned: false, busy: false });

const DT_KEEP_MS = 120_000;
const DT_MAX = 120;
const DT_MIN = 6;
const NTP_FRESH_MS = 15 * 60_000;
const FT8_DT_BIAS = 0.5; // dt of a signal sent on time

export const SRC_TEXT: Record<ClockSource, string> = { ntp: "Zeitserver", ft8: "geschätzt aus FT8-Signalen" };
const MINUS = "\u2212";
const WIN_SYNC = "Windows stellt die Uhr unter Einstellungen → Zeit und Sprache → Datum und Uhrzeit → „Jetzt synchronisieren“.";

// A magnitude in seconds with decimal comma, rounded half up from whole milliseconds (0.345 → "0,35").
export function secs(v: number, digits: number): string {
  const ms = Math.round(Math.abs(v) * 1000);
  const unit = 10 ** (3 - digits);
  return (Math.round(ms / unit) / 10 ** digits).toFixed(digits).replace(".", ",");
}

export type BadgeClass = "" | "ok" | "warn" | "bad";

export function badgeClass(ahead: number | null): BadgeClass {
  if (ahead === null) return "";
  const a = Math.abs(ahead);
  return a <= 0.5 ? "ok" : a <= 1.0 ? "warn" : "bad";
}

const direction = (ahead: number): string => (ahead < 0 ? "nach" : "vor");

export function badge(c: ClockState): { cls: BadgeClass; text: string; title: string } {
  if (c.ahead === null) return { cls: "", text: "Uhr …", title: "PC-Uhr noch nicht geprüft – klicken prüft sie jetzt." };
  const cls = badgeClass(c.ahead);
  const mag = secs(Math.abs(c.ahead), 1);
  const text = cls === "ok" ? "Uhr ✓ " + mag + " s" : "Uhr " + (c.ahead < 0 ? MINUS : "+") + mag + " s";
  const when = new Date(c.at).toLocaleTimeString("de-DE");
  const lines = [
    "PC-Uhr geht " + mag + " s " + direction(c.ahead) + " (" + SRC_TEXT[c.src ?? "ntp"] + ", " + when + ").",
    "FT8 verträgt etwa ±1 s.",
  ];
  if (cls !== "ok") lines.push(WIN_SYNC);
  lines.push("Klicken prüft die Uhr jetzt.");
  return { cls, text, title: lines.join("\n") };
}

export interface Warning {
  toast: string;
  log: string;
}

// Takes a new value; the warning for the first entry into the bad class, none while it stays
// there; back in the ok class the warning is armed again.
export function setValue(c: ClockState, ahead: number, src: ClockSource, now: number): Warning | null {
  c.ahead = ahead;
  c.src = src;
  c.at = now;
  const cls = badgeClass(ahead);
  if (cls === "ok") c.warned = false;
  if (cls !== "bad" || c.warned) return null;
  c.warned = true;
  const mag = secs(Math.abs(ahead), 1);
  const dir = direction(ahead);
  return {
    toast:
      "Achtung: Die PC-Uhr geht " + mag + " s " + dir +
      ". FT8 braucht ±1 s – bitte die Uhr stellen (Windows: Datum und Uhrzeit → „Jetzt synchronisieren“).",
    log: "Uhrzeit-Prüfung: PC-Uhr geht " + mag + " s " + dir + " (" + SRC_TEXT[src] + ").",
  };
}

export const NO_HELPER =
  "Für die genaue Prüfung muss der Helfer bzw. die Ravik.exe laufen. Ohne ihn schätzt die App die Abweichung aus den empfangenen FT8-Signalen.";

export interface Outcome {
  ahead: number | null; // the value to take, if any
  text: string; // what a manual check shows
}

// Reads the helper's reply (an object) or the client's failure text.
export function readReply(reply: Record<string, unknown> | string): Outcome {
  if (typeof reply === "string") return { ahead: null, text: NO_HELPER };
  const off = reply.offset_ms;
  if (reply.ok === true && typeof off === "number" && Number.isFinite(off)) {
    const verdict = Math.abs(off) < 50 ? "stimmt" : "geht " + secs(Math.abs(off) / 1000, 2) + " s " + (off < 0 ? "vor" : "nach");
    return { ahead: -off / 1000, text: "Uhrzeit geprüft (" + String(reply.server ?? "") + "): PC-Uhr " + verdict + "." };
  }
  const error = typeof reply.error === "string" && reply.error ? ": " + reply.error : "";
  return { ahead: null, text: "Zeitserver nicht erreichbar" + error + " – die App schätzt die Abweichung aus den FT8-Signalen." };
}

// Adds a cycle's decodes; the estimate, when there is one and no fresh NTP value stands.
export function feedDt(c: ClockState, results: ReadonlyArray<{ dt: unknown }>, now: number): number | null {
  for (const r of results) if (typeof r.dt === "number" && Number.isFinite(r.dt)) c.dts.push({ d: r.dt - FT8_DT_BIAS, t: now });
  c.dts = c.dts.filter((e) => now - e.t < DT_KEEP_MS).slice(-DT_MAX);
  if (c.src === "ntp" && now - c.at < NTP_FRESH_MS) return null;
  if (c.dts.length < DT_MIN) return null;
  const sorted = c.dts.map((e) => e.d).sort((a, b) => a - b);
  return Math.round(sorted[Math.floor(sorted.length / 2)]! * 10) / 10;
}

// When the next scheduled check is due, after `done` scheduled checks.
export const FIRST_MS = 2000;
const RETRY_MS = 15_000;
const RETRIES = 20;
const LATER_MS = 10 * 60_000;
export function nextDelay(done: number, haveNtp: boolean): number {
  return haveNtp || done > RETRIES ? LATER_MS : RETRY_MS;
}
