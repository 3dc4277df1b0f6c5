// Turns stored database records into JSON-safe values for the backup file.
// Kinds JSON would change silently (bytes, blobs, NaN, −0, dates, undefined) become tagged objects.

export const SLICE = 3 * 1024 * 256; // bytes per Base64 step; a multiple of 3 so the pieces join

export class NotEncodable extends Error {}

const yieldNow = (): Promise<void> => new Promise((r) => setTimeout(r, 0));

// Base64 in slices, yielding between them so no single task grows with the size.
export async function toBase64(bytes: Uint8Array, pause: () => Promise<void> = yieldNow): Promise<string> {
  const parts: string[] = [];
  for (let at = 0; at < bytes.length; at += SLICE) {
    const piece = bytes.subarray(at, Math.min(bytes.length, at + SLICE));
    let bin = "";
    for (let i = 0; i < piece.length; i += 0x8000) bin += String.fromCharCode(...piece.subarray(i, i + 0x8000));
    parts.push(btoa(bin));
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
