// FT8/FT4 message texts: reading calls and locators out of a decode, and the six own messages.

export const LOCATOR4 = /^[A-R]{2}[0-9]{2}$/;
const NOT_CALLS = new Set(["CQ", "DX", "QRZ", "RR73", "RRR", "73", "TEST", "POTA", "SOTA", "NA", "EU", "AS", "AF", "OC", "SA"]);
const REPORT = /^R?[+-]\d+$/;
const CALL = /^(?:[A-Z0-9]{1,4}\/)?(?=[A-Z0-9]*\d)(?=[A-Z0-9]*[A-Z])[A-Z0-9]{3,7}(?:\/[A-Z0-9]{1,4})?$/;

export const isLocator = (w: string): boolean => LOCATOR4.test(w) && w !== "RR73";
export const isCall = (w: string): boolean => CALL.test(w) && !NOT_CALLS.has(w);

export interface Parsed {
  calls: string[];
  grid: string | null;
  cq: boolean;
  sender: string | null;
}

export function ftxParse(text: string): Parsed {
  const words = text.trim().toUpperCase().split(/\s+/).filter(Boolean);
  let grid: string | null = null;
  const calls: string[] = [];
  for (const w of words) {
    if (isLocator(w)) {
      grid = w;
      continue;
    }
    const c = w.replace(/^<(.*)>$/, "$1");
    if (NOT_CALLS.has(c) || REPORT.test(c) || c === "...") continue;
    if (CALL.test(c)) calls.push(c);
  }
  const cq = words[0] === "CQ";
  const sender = cq ? (calls[0] ?? null) : (calls[1] ?? calls[0] ?? null);
  return { calls, grid, cq, sender };
}

// Sign and two digits, clamped to ±30.
export function fmtReport(db: number): string {
  const v = Math.max(-30, Math.min(30, Math.round(db)));
  return (v < 0 ? "-" : "+") + String(Math.abs(v)).padStart(2, "0");
}

export const validCall = (c: string): boolean => /^[A-Z0-9/]{3,12}$/.test(c);

export interface Station {
  call: string;
  grid: string;
  dx: string;
  rpt: number;
}

// Messages 1–6; "" when the message needs what is missing.
export function txText(no: number, s: Station): string {
  const me = s.call.trim().toUpperCase();
  const loc = s.grid.trim().slice(0, 4).toUpperCase();
  if (!me) return "";
  if (no === 6) return "CQ " + me + " " + loc;
  const dx = s.dx.trim().toUpperCase();
  if (!dx) return "";
  switch (no) {
    case 1:
      return dx + " " + me + " " + loc;
    case 2:
      return dx + " " + me + " " + fmtReport(s.rpt);
    case 3:
      return dx + " " + me + " R" + fmtReport(s.rpt);
    case 4:
      return dx + " " + me + " RR73";
    case 5:
      return dx + " " + me + " 73";
  }
  return "";
}

// The first reason not to arm, in the order the operator should fix them; null when none.
export function armRefusal(o: { connected: boolean; cb: boolean; call: string; grid: string }): string | null {
  if (!o.connected) return "Zum Senden erst mit dem Ravik verbinden, die PTT läuft über CAT.";
  if (o.cb) return "Senden auf 11 m (CB-Funk) ist gesperrt.";
  if (!validCall(o.call) || !isLocator(o.grid)) return "Bitte in den Einstellungen eigenes Rufzeichen und Locator eintragen.";
  return null;
}
