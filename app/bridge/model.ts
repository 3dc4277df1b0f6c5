// The helper bridge's texts and payloads, free of the page: what is posted and what is shown.

export const POST_TIMEOUT_MS = 2000;
export const REPEAT_MS = 5000;
const DAY_MS = 86_400_000;
const LOCATOR = /^[A-R]{2}[0-9]{2}([A-X]{2})?$/i;
// As the helper judges it: RR73 looks like a locator but is a sign-off.
const isGrid = (g: string): boolean => LOCATOR.test(g) && g.toUpperCase() !== "RR73";

export interface Station {
  call: string;
  grid: string;
  dial: number;
  mode: "FT8" | "FT4";
  decoding: boolean;
  gtOn: boolean;
  pskOn: boolean;
  cat: boolean;
}

export interface BridgePayload {
  call: string;
  grid: string;
  dial: number;
  mode: "FT8" | "FT4";
  decoding: boolean;
  gt: boolean;
  psk: boolean;
  cat: boolean;
}

export function bridgePayload(s: Station): BridgePayload {
  return {
    call: s.call.trim().toUpperCase(),
    grid: s.grid.trim(),
    dial: s.dial,
    mode: s.mode,
    decoding: s.decoding,
    gt: s.gtOn,
    psk: s.pskOn,
    cat: s.cat,
  };
}

export interface DecodeResult {
  snr: number;
  dt: number; // the decoder's time offset in seconds
  hz: number;
  text: string;
}

export interface SpotObject {
  ms: number;
  slot: number;
  snr: number;
  dt: number;
  df: number;
  msg: string;
}

export function spotObjects(cycleStartMs: number, results: ReadonlyArray<DecodeResult>): SpotObject[] {
  const ms = ((cycleStartMs % DAY_MS) + DAY_MS) % DAY_MS;
  const slot = Math.floor(cycleStartMs / 1000);
  return results.map((r) => ({
    ms,
    slot,
    snr: Math.round(r.snr),
    dt: Math.round((r.dt - 0.5) * 10) / 10,
    df: Math.round(r.hz),
    msg: r.text,
  }));
}

// 125 → "2:05 min"
export function fmtNext(seconds: number): string {
  const s = Math.max(0, Math.floor(Number(seconds) || 0));
  return Math.floor(s / 60) + ":" + String(s % 60).padStart(2, "0") + " min";
}

export interface Shown {
  badge: string; // empty: no badge
  line: string;
}

// ok: null before the first reply, false when the helper did not answer.
export function renderTexts(s: Station, ok: boolean | null, info: Record<string, unknown> | null, base: string): Shown {
  const targets = [s.gtOn && "GridTracker", s.pskOn && "PSKReporter"].filter(Boolean).join(" + ");
  if (!targets) return { badge: "", line: "Weitergabe aus." };
  if (ok === false)
    return {
      badge: "→ " + targets + ": Helfer fehlt",
      line: "Helfer nicht erreichbar unter " + base + ". Bitte den Helfer (Ravik.exe) starten.",
    };
  if (ok === null || !info) return { badge: "→ " + targets, line: "Verbinde mit dem Helfer …" };
  const notes: string[] = [];
  const v = (k: string): string => String(info[k] ?? "");
  if (s.gtOn) notes.push("GridTracker (" + v("gt") + "): " + v("gtSent") + " Dekodierungen weitergegeben");
  if (s.pskOn) {
    if (!s.call.trim() || !isGrid(s.grid.trim())) notes.push("PSKReporter: bitte eigenes Rufzeichen und Locator eintragen");
    else if (!s.cat) notes.push("PSKReporter: wartet auf CAT-Verbindung");
    else
      notes.push(
        "PSKReporter: " + v("pskSent") + " gemeldet, " + v("pskQueued") + " vorgemerkt, nächstes Paket in " + fmtNext(Number(info.pskNext)) +
          (info.pskError ? " (Fehler: " + v("pskError") + ")" : ""),
      );
  }
  return { badge: "→ " + targets, line: "Helfer verbunden. " + notes.join(" · ") };
}
