// The push-to-talk hint: the first reason not to send, else the invitation to hold the button.
export interface HintInput {
  lock?: unknown;
  conn?: unknown;
  ssb?: unknown;
  phoneMic?: unknown;
  mic?: unknown;
}

export function pttHint(s: HintInput, device: string): string {
  if (s.lock === true) return "Hier sendet der Ravik nicht";
  if (s.conn !== true) return "Ravik am PC nicht verbunden";
  if (s.ssb !== true) return "Senden nur in SSB (LSB/USB)";
  if (s.phoneMic === false) {
    const mic = typeof s.mic === "string" ? s.mic : "";
    return `Achtung: gesendet wird das PC-Mikrofon (${mic}). Am PC „Verbundenes ${device}“ wählen.`;
  }
  return "Halten zum Senden";
}

export function deviceName(ua: string, platform: string, touchPoints: number): string {
  if (ua.includes("iPhone")) return "iPhone";
  if (ua.includes("iPad") || (platform === "MacIntel" && touchPoints > 1)) return "iPad";
  return "Mobiltelefon";
}

// Only plain colour notations reach the style sheet.
const ACCENT = [
  /^#[0-9a-f]{3}$/i,
  /^#[0-9a-f]{6}$/i,
  /^rgb\(\s*\d{1,3}(\.\d+)?\s*,\s*\d{1,3}(\.\d+)?\s*,\s*\d{1,3}(\.\d+)?\s*\)$/,
  /^rgba\(\s*\d{1,3}(\.\d+)?\s*,\s*\d{1,3}(\.\d+)?\s*,\s*\d{1,3}(\.\d+)?\s*,\s*(\d+(\.\d*)?|\.\d+)\s*\)$/,
];
export const validAccent = (v: unknown): v is string => typeof v === "string" && ACCENT.some((re) => re.test(v.trim()));
