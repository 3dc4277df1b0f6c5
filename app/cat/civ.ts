// CI-V vocabulary of the set: frames, number encodings, reply length rules and what keys the transmitter.

export const CIV_CTRL = 0xe0;
export const CIV_DEFAULT = 0x88;
export const PRE = 0xfe;
export const END = 0xfd;
export const OK = 0xfb;
export const NG = 0xfa;
const BROADCAST = 0x00;

export type Bytes = ArrayLike<number>;

const MAX_HZ = 9_999_999_999; // ten BCD digits

// 5 bytes packed BCD, least significant pair first. Null for a value that cannot be encoded.
export function freqToBcd(hz: number): number[] | null {
  if (!Number.isFinite(hz)) return null;
  const v = Math.round(hz);
  if (v < 0 || v > MAX_HZ) return null;
  const d = String(v).padStart(10, "0");
  const out: number[] = [];
  for (let i = 0; i < 5; i++) {
    const hi = d.charCodeAt(8 - 2 * i) - 48;
    const lo = d.charCodeAt(9 - 2 * i) - 48;
    out.push((hi << 4) | lo);
  }
  return out;
}

// Null when a nibble is no decimal digit: such a reply must not reach the state.
export function bcdToFreq(b: Bytes): number | null {
  if (b.length < 5) return null;
  let v = 0;
  for (let i = 4; i >= 0; i--) {
    const hi = (b[i]! >> 4) & 15;
    const lo = b[i]! & 15;
    if (hi > 9 || lo > 9) return null;
    v = v * 100 + hi * 10 + lo;
  }
  return v;
}

const clampPct = (p: number) => Math.min(100, Math.max(0, p));

// Percentage → the set's two level bytes (hundreds; tens|units). Null for a non-finite value.
export function txpToRaw(pct: number): [number, number] | null {
  if (!Number.isFinite(pct)) return null;
  const v = Math.min(255, Math.max(0, Math.round((pct / 100) * 255)));
  const h = Math.floor(v / 100);
  const t = Math.floor(v / 10) % 10;
  const u = v % 10;
  return [h, (t << 4) | u];
}
export const levelToBcd2 = txpToRaw;

// The set sends nibbles above 9 (01 C7, 02 5F): they count with their face value.
export function txpFromRaw(data: Bytes): number | null {
  if (data.length < 2) return null;
  const a = data[0]!;
  const b = data[1]!;
  const v = (a >> 4) * 1000 + (a & 15) * 100 + (b >> 4) * 10 + (b & 15);
  return clampPct(Math.round((v / 255) * 100));
}
export const bcd2ToLevel = txpFromRaw;

// Data bytes of an accepted frame: after command and sub-command, before the end mark.
export const dataOf = (f: Bytes): number[] => Array.from(f).slice(6, f.length - 1);

// 15 02: plain binary, bytes 6 and 7.
export function sMeterRaw(f: Bytes): number {
  return f[6]! * 256 + f[7]!;
}

// 15 11: the data bytes before the first end mark; the last two count, or a single one alone.
export function poRaw(f: Bytes): number | null {
  const data: number[] = [];
  for (let i = 6; i < f.length && f[i] !== END; i++) data.push(f[i]!);
  if (data.length === 0) return null;
  if (data.length === 1) return data[0]!;
  return data[data.length - 2]! * 256 + data[data.length - 1]!;
}

export const RIT_MAX_HZ = 9999;

export function ritBytes(hz: number): [number, number, number] | null {
  if (!Number.isFinite(hz)) return null;
  const m = Math.min(RIT_MAX_HZ, Math.round(Math.abs(hz)));
  const th = Math.floor(m / 1000);
  const h = Math.floor(m / 100) % 10;
  const t = Math.floor(m / 10) % 10;
  const u = m % 10;
  return [(t << 4) | u, (th << 4) | h, hz < 0 && m > 0 ? 1 : 0];
}

export function ritFromBytes(b: Bytes): number | null {
  if (b.length < 3) return null;
  const n = [b[1]! >> 4, b[1]! & 15, b[0]! >> 4, b[0]! & 15];
  if (n.some((x) => x > 9)) return null;
  const m = n[0]! * 1000 + n[1]! * 100 + n[2]! * 10 + n[3]!;
  return b[2] === 1 ? -m : m;
}

// 19 70 (the set) and 19 00 70 (the Icom form) both give 70.
export function id19(f: Bytes): number {
  return f.length > 7 ? f[5]! * 256 + f[6]! : f[5]!;
}

export function id1d(f: Bytes): number | null {
  const d = dataOf(f);
  return d.length >= 2 ? d[0]! * 256 + d[1]! : null;
}

export function hex(b: Bytes): string {
  return Array.from(b, (x) => x.toString(16).toUpperCase().padStart(2, "0")).join(" ");
}

export function buildFrame(radio: number, cmd: Bytes): Uint8Array {
  return Uint8Array.from([PRE, PRE, radio, CIV_CTRL, ...Array.from(cmd), END]);
}

// A stored address must be one a set can have: never the controller, broadcast, FD or FE.
export function parseCivAddr(text: string | null): number {
  if (text === null || !/^\s*(0x)?[0-9a-f]{1,2}\s*$/i.test(text)) return CIV_DEFAULT;
  const v = parseInt(text.trim().replace(/^0x/i, ""), 16);
  return v >= 0x01 && v <= 0xdf ? v : CIV_DEFAULT;
}

// A frame counts when addressed to the controller or to everyone and long enough to carry a command.
export function accepted(f: Bytes): boolean {
  return f.length >= 6 && (f[2] === CIV_CTRL || f[2] === BROADCAST);
}

// Reply length rules, whole frame counted. A rule with a sub-command matches only that sub-command.
interface LengthRule {
  cmd: number;
  sub?: number;
  min?: number;
  exact?: number;
}
export const LENGTH_RULES: readonly LengthRule[] = [
  { cmd: 0x00, min: 11 },
  { cmd: 0x03, min: 11 },
  { cmd: 0x04, min: 7 },
  { cmd: 0x0f, exact: 7 },
  { cmd: 0x11, exact: 7 },
  { cmd: 0x14, min: 9 },
  { cmd: 0x15, sub: 0x02, min: 9 },
  { cmd: 0x15, sub: 0x11, min: 8 },
  { cmd: 0x16, exact: 8 },
  { cmd: 0x19, min: 7 },
  { cmd: 0x1c, sub: 0x00, min: 8 },
  { cmd: 0x1c, sub: 0x01, min: 8 },
  { cmd: 0x1d, sub: 0x19, min: 9 },
  { cmd: 0x21, sub: 0x00, min: 10 },
  { cmd: 0x21, sub: 0x01, min: 8 },
  { cmd: 0x25, min: 12 },
  { cmd: 0x26, sub: 0x00, min: 10 },
];

// True when the frame meets its command's rule; a command without a rule (FB, FA) always does.
export function lengthOk(f: Bytes): boolean {
  const cmd = f[4];
  const sub = f[5];
  const rules = LENGTH_RULES.filter((r) => r.cmd === cmd);
  if (rules.length === 0) return true;
  const r = rules.find((x) => x.sub === undefined || x.sub === sub);
  if (!r) return false;
  if (r.exact !== undefined) return f.length === r.exact;
  return f.length >= (r.min ?? 0);
}

// Read forms of the commands whose set forms the stale-reply guard watches.
export const READ_LEN: Readonly<Record<number, number>> = { 0x11: 1, 0x14: 2, 0x16: 2, 0x1c: 2, 0x21: 2 };

// Key of the stale-reply table for a set command (or a reply), or null when the guard does not apply.
export function staleKey(b: Bytes): string | null {
  const cmd = b[0]!;
  if (READ_LEN[cmd] === undefined) return null;
  if (cmd === 0x1c && b[1] === 0x00) return null;
  return cmd === 0x11 ? "11" : hex([cmd, b[1] ?? 0]);
}

export function isSetCommand(cmd: Bytes): boolean {
  const n = READ_LEN[cmd[0]!];
  return n !== undefined && cmd.length > n;
}

// The one rule for what keys the transmitter: 1C 00 with any data byte but 00 (PTT), 1C 01 with any
// data byte but 00 and 01 (a tuning run sends a carrier). Trailing bytes do not make it harmless.
export function keysTransmitter(cmd: Bytes): boolean {
  if (cmd.length < 3 || cmd[0] !== 0x1c) return false;
  if (cmd[1] === 0x00) return cmd[2] !== 0x00;
  if (cmd[1] === 0x01) return cmd[2] !== 0x00 && cmd[2] !== 0x01;
  return false;
}

export const isUnkey = (cmd: Bytes): boolean => cmd.length >= 3 && cmd[0] === 0x1c && cmd[1] === 0x00 && cmd[2] === 0x00;

// Command bytes we put on the line: bytes only, no preamble or end mark inside.
export function framable(cmd: Bytes): boolean {
  if (cmd.length === 0) return false;
  for (let i = 0; i < cmd.length; i++) {
    const x = cmd[i]!;
    if (!Number.isInteger(x) || x < 0 || x > 255 || x === PRE || x === END) return false;
  }
  return true;
}

export const CB_LOW_HZ = 26_500_000;
export const CB_HIGH_HZ = 27_500_000;
export const inCb = (hz: number | null | undefined): boolean => hz != null && hz >= CB_LOW_HZ && hz <= CB_HIGH_HZ;

// Identity → model name of the vendor's sets.
export const MODELS: Readonly<Record<number, string>> = {
  0x0070: "Ravik",
  0x0090: "RavikS",
  0x0106: "G106/G106C",
  0x6100: "X6100/X6200",
  0x00a4: "X6100/X6200",
};
