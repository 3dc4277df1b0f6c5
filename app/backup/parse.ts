// Reads a backup file: checks the whole file and decodes it before anything is changed.
// parseBackup is self-contained (no outside names) so the page can run its text in a worker.

export interface Parsed {
  ok: true;
  ver: string; // "–" when missing
  date: string; // ISO text, or "–"
  ls: Record<string, string>; // "ravik-" entries only, without the PIN and the QRZ keys
  legacy: Record<string, string>; // plain QRZ secrets from an old file, by control id
  idb: Record<string, Record<string, Array<[IDBValidKey, unknown]>>>;
  qsos: number;
  settings: number;
}
export type ParseResult = Parsed | { ok: false; error: string };

// Databases and stores a backup carries.
export const INCLUDED: Readonly<Record<string, readonly string[]>> = { "ravik-rufspeicher": ["slots"], "ravik-sstv": ["imgs"] };

export function parseBackup(text: string): ParseResult {
  const STORES: Record<string, string[]> = { "ravik-rufspeicher": ["slots"], "ravik-sstv": ["imgs"] };
  const SECRET: Record<string, string> = { "ravik-qrz-pass": "qrzPass", "ravik-qrz-key": "qrzKey" };
  const TYPES: Record<string, { BYTES_PER_ELEMENT: number; new (b: ArrayBuffer): unknown }> = {
    Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array,
    Float32Array, Float64Array, BigInt64Array, BigUint64Array,
  };
  const NUMS: Record<string, number> = { NaN: NaN, Infinity: Infinity, "-Infinity": -Infinity, "-0": -0 };
  const SIX = new Int8Array(128).fill(-1);
  for (const [i, c] of [..."ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"].entries()) SIX[c.charCodeAt(0)] = i;
  class Bad extends Error {}
  const isObj = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
  const put = (o: Record<string, unknown>, k: string, v: unknown): void => {
    Object.defineProperty(o, k, { value: v, enumerable: true, writable: true, configurable: true });
  };
  // Strict standard Base64: any other character, or padding anywhere but the end, is damage.
  const bytes = (d: unknown, place: string): Uint8Array<ArrayBuffer> => {
    if (typeof d !== "string" || d.length % 4 !== 0) throw new Bad(place);
    const pad = d.endsWith("==") ? 2 : d.endsWith("=") ? 1 : 0;
    const out = new Uint8Array((d.length / 4) * 3 - pad);
    const end = d.length - (pad ? 4 : 0);
    let w = 0;
    let i = 0;
    const six = (k: number): number => {
      const c = d.charCodeAt(k);
      const v = c < 128 ? SIX[c]! : -1;
      if (v < 0) throw new Bad(place);
      return v;
    };
    for (; i < end; i += 4) {
      const n = (six(i) << 18) | (six(i + 1) << 12) | (six(i + 2) << 6) | six(i + 3);
      out[w++] = n >> 16;
      out[w++] = (n >> 8) & 255;
      out[w++] = n & 255;
    }
    if (pad) {
      const n = (six(i) << 18) | (six(i + 1) << 12) | (pad === 1 ? six(i + 2) << 6 : 0);
      out[w++] = n >> 16;
      if (pad === 1) out[w++] = (n >> 8) & 255;
    }
    return out;
  };
  const decode = (v: unknown, place: string): unknown => {
    if (Array.isArray(v)) return v.map((x) => decode(x, place));
    if (!isObj(v)) return v;
    if (!Object.hasOwn(v, "__bk")) {
      const out: Record<string, unknown> = {};
      for (const k of Object.keys(v)) put(out, k, decode(v[k], place));
      return out;
    }
    switch (v.__bk) {
      case "blob":
        if (typeof v.type !== "string") throw new Bad(place);
        return new Blob([bytes(v.d, place)], { type: v.type });
      case "ab":
        return bytes(v.d, place).buffer;
      case "ta": {
        if (typeof v.t !== "string") throw new Bad(place);
        const b = bytes(v.d, place);
        if (v.t === "DataView") return new DataView(b.buffer);
        const T = Object.hasOwn(TYPES, v.t) ? TYPES[v.t]! : Uint8Array;
        if (b.length % T.BYTES_PER_ELEMENT !== 0) throw new Bad(place);
        return new T(b.buffer);
      }
      case "num":
        if (typeof v.d !== "string" || !Object.hasOwn(NUMS, v.d)) throw new Bad(place);
        return NUMS[v.d];
      case "date": {
        if (typeof v.d !== "string") throw new Bad(place);
        const t = v.d === "" ? NaN : Date.parse(v.d);
        if (v.d !== "" && Number.isNaN(t)) throw new Bad(place);
        return new Date(t);
      }
      case "undef":
        return undefined;
      case "obj":
        if (!isObj(v.d)) throw new Bad(place);
        return withTag(v.d, place);
      default:
        throw new Bad(place);
    }
  };
  // A record whose own "__bk" member was wrapped on saving.
  const withTag = (d: Record<string, unknown>, place: string): unknown => {
    const out: Record<string, unknown> = {};
    for (const k of Object.keys(d)) put(out, k, decode(d[k], place));
    return out;
  };

  let file: unknown;
  try {
    file = JSON.parse(text);
  } catch {
    return { ok: false, error: "kein vollständiges JSON (Datei abgeschnitten?)" };
  }
  if (!isObj(file) || (file.app !== "Ravik Connect" && file.app !== "Ravik Command") || !isObj(file.ls)) {
    return { ok: false, error: "keine Sicherung von Ravik Connect" };
  }
  const src = file.ls;
  try {
    const ls: Record<string, string> = {};
    const legacy: Record<string, string> = {};
    let qsos = 0;
    for (const k of Object.keys(src)) {
      if (!k.startsWith("ravik-")) continue;
      const v = src[k];
      if (typeof v !== "string") throw new Bad("ls › " + k);
      if (k === "ravik-log") {
        let log: unknown;
        try {
          log = JSON.parse(v);
        } catch {
          throw new Bad("ls › " + k);
        }
        if (!Array.isArray(log)) throw new Bad("ls › " + k);
        qsos = log.length;
      }
      if (k === "ravik-remote-pin") continue;
      if (Object.hasOwn(SECRET, k)) put(legacy, SECRET[k]!, v);
      else put(ls, k, v);
    }
    const idb: Parsed["idb"] = {};
    if (file.idb !== undefined) {
      if (!isObj(file.idb)) throw new Bad("idb");
      for (const db of Object.keys(STORES)) {
        if (!Object.hasOwn(file.idb, db)) continue;
        const stores = file.idb[db];
        if (!isObj(stores)) throw new Bad("idb › " + db);
        const outDb: Record<string, Array<[IDBValidKey, unknown]>> = {};
        for (const store of STORES[db]!) {
          if (!Object.hasOwn(stores, store)) continue;
          const pairs = stores[store];
          const at = "idb › " + db + " › " + store;
          if (!Array.isArray(pairs)) throw new Bad(at);
          outDb[store] = pairs.map((pair, i) => {
            const place = at + " › " + i;
            if (!Array.isArray(pair) || pair.length !== 2) throw new Bad(place);
            const [key, value] = pair as [unknown, unknown];
            if (typeof key !== "string" && !(typeof key === "number" && Number.isFinite(key))) throw new Bad(place);
            if (store === "imgs" && !isObj(value)) throw new Bad(place);
            return [key, decode(value, place)];
          });
        }
        put(idb, db, outDb);
      }
    }
    const date = typeof file.date === "string" ? file.date : "–";
    const ver = typeof file.ver === "string" ? file.ver : "–";
    return { ok: true, ver, date, ls, legacy, idb, qsos, settings: Object.keys(ls).length };
  } catch (e) {
    if (e instanceof Bad) return { ok: false, error: "Sicherung beschädigt (" + e.message + ")" };
    throw e;
  }
}

// Some build tools wrap named functions in a helper; inside the worker it must exist.
export const WORKER_PRELUDE = "var __name = (f) => f;\n";
