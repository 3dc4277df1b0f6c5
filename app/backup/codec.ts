// Turns stored database records into JSON-safe values for the backup file.
// Kinds JSON would change silently (bytes, blobs, NaN, −0, dates, undefined) become tagged objects.

export const SLICE = 3 * 1024 * 256; // bytes per Base64 step; a multiple of 3 so the pieces join

export class NotEncodable extends Error {}

const yieldNow = (): Promise<void> => new Promise((r) => setTimeout(r, 0));

const ALPHABET = new TextEncoder().encode("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
const PAD = 61; // "="

// Standard Base64 of one piece, through a table: far quicker than building binary strings.
function base64Piece(b: Uint8Array): string {
  const out = new Uint8Array(Math.ceil(b.length / 3) * 4);
  let o = 0;
  let i = 0;
  for (; i + 2 < b.length; i += 3) {
    const n = (b[i]! << 16) | (b[i + 1]! << 8) | b[i + 2]!;
    out[o++] = ALPHABET[n >> 18]!;
    out[o++] = ALPHABET[(n >> 12) & 63]!;
    out[o++] = ALPHABET[(n >> 6) & 63]!;
    out[o++] = ALPHABET[n & 63]!;
  }
  const rest = b.length - i;
  if (rest > 0) {
    const n = (b[i]! << 16) | (rest === 2 ? b[i + 1]! << 8 : 0);
    out[o++] = ALPHABET[n >> 18]!;
    out[o++] = ALPHABET[(n >> 12) & 63]!;
    out[o++] = rest === 2 ? ALPHABET[(n >> 6) & 63]! : PAD;
    out[o++] = PAD;
  }
  return new TextDecoder().decode(out);
}

// Base64 in slices, yielding between them so no single task grows with the size.
export async function toBase64(bytes: Uint8Array, pause: () => Promise<void> = yieldNow): Promise<string> {
  const parts: string[] = [];
  for (let at = 0; at < bytes.length; at += SLICE) {
    parts.push(base64Piece(bytes.subarray(at, Math.min(bytes.length, at + SLICE))));
    if (at + SLICE < bytes.length) await pause();
  }
  return parts.join("");
}

const isPlain = (v: object): boolean => {
  const p = Object.getPrototypeOf(v);
  return p === Object.prototype || p === null;
};

// Own members are set as data properties, so a "__proto__" member stays a member.
export function put(o: Record<string, unknown>, k: string, v: unknown): void {
  Object.defineProperty(o, k, { value: v, enumerable: true, writable: true, configurable: true });
}

function num(v: number): unknown {
  if (Number.isNaN(v)) return { __bk: "num", d: "NaN" };
  if (v === Infinity) return { __bk: "num", d: "Infinity" };
  if (v === -Infinity) return { __bk: "num", d: "-Infinity" };
  if (Object.is(v, -0)) return { __bk: "num", d: "-0" };
  return v;
}

export async function encodeValue(v: unknown, pause: () => Promise<void> = yieldNow): Promise<unknown> {
  if (v === undefined) return { __bk: "undef" };
  if (v === null || typeof v === "string" || typeof v === "boolean") return v;
  if (typeof v === "number") return num(v);
  if (typeof v !== "object") throw new NotEncodable(typeof v);
  if (typeof Blob !== "undefined" && v instanceof Blob) {
    return { __bk: "blob", type: v.type, d: await toBase64(new Uint8Array(await v.arrayBuffer()), pause) };
  }
  if (v instanceof ArrayBuffer) return { __bk: "ab", d: await toBase64(new Uint8Array(v), pause) };
  if (ArrayBuffer.isView(v)) {
    const bytes = new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
    return { __bk: "ta", t: v.constructor.name, d: await toBase64(bytes, pause) };
  }
  if (v instanceof Date) return { __bk: "date", d: Number.isNaN(v.getTime()) ? "" : v.toISOString() };
  if (Array.isArray(v)) {
    const out: unknown[] = [];
    for (const x of v) out.push(await encodeValue(x, pause));
    return out;
  }
  if (!isPlain(v)) throw new NotEncodable(v.constructor?.name ?? "Objekt");
  const out: Record<string, unknown> = {};
  for (const k of Object.keys(v)) put(out, k, await encodeValue((v as Record<string, unknown>)[k], pause));
  // A record's own "__bk" member would read as a tag; such records are wrapped.
  return Object.hasOwn(v, "__bk") ? { __bk: "obj", d: out } : out;
}

// Elements of a JSON array, counted by a scan: parsing a full log would be one long task.
export function countLog(text: string | null): number {
  if (!text || text.trimStart()[0] !== "[") return 0;
  let depth = 0;
  let n = 0;
  let inStr = false;
  let any = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (inStr) {
      if (c === 92) i++; // backslash: skip the escaped character
      else if (c === 34) inStr = false;
      continue;
    }
    if (c === 34) inStr = true;
    else if (c === 91 || c === 123) depth++;
    else if (c === 93 || c === 125) depth--;
    else if (c === 44 && depth === 1) n++;
    if (depth === 1 && c > 32 && c !== 44 && c !== 91) any = true;
    if (depth > 1) any = true;
  }
  return any ? n + 1 : 0;
}
