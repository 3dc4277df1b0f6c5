// The codec module: loading it on the page, the background decoder worker, decoding with fallbacks,
// and packing a message into tones.
import { FTX_WASM_B64 } from "./wasm.generated";

export interface FtxExports {
  memory: WebAssembly.Memory;
  _initialize(): void;
  ftxw_alloc(n: number): number;
  ftxw_free(p: number): void;
  ftxw_decode(p: number, n: number, rate: number, ft4: number): number;
  ftxw_result(): number;
  ftxw_text(): number;
  ftxw_encode(ft4: number): number;
  ftxw_tones(): number;
}

export interface Decode {
  snr: number;
  dt: number;
  hz: number;
  text: string;
}

const WORKER_READY_MS = 5000;
const RESULT_BYTES = 16384;

// The same imports on the page and in the worker (the worker gets them as source text below).
const IMPORTS_SRC = `function ftxImports(mem) {
  return { wasi_snapshot_preview1: {
    fd_close: () => 0,
    fd_seek: () => 0,
    fd_write: (fd, iovs, count, written) => {
      const v = new DataView(mem().buffer);
      let sum = 0;
      for (let i = 0; i < count; i++) sum += v.getUint32(iovs + 8 * i + 4, true);
      v.setUint32(written, sum, true);
      return 0;
    },
    proc_exit: (code) => { throw new Error("Dekoder beendet: " + code); },
  } };
}
function ftxRun(e, samples, rate, ft4) {
  const p = e.ftxw_alloc(samples.length);
  if (!p) throw new Error("kein Speicher");
  try {
    new Float32Array(e.memory.buffer, p, samples.length).set(samples);
    e.ftxw_decode(p, samples.length, rate, ft4 ? 1 : 0);
    const at = e.ftxw_result();
    const bytes = new Uint8Array(e.memory.buffer, at, ${RESULT_BYTES});
    const end = bytes.indexOf(0);
    return new TextDecoder().decode(bytes.subarray(0, end < 0 ? bytes.length : end));
  } finally {
    e.ftxw_free(p);
  }
}`;

const WORKER_SRC = `${IMPORTS_SRC}
let ex = null;
onmessage = async (m) => {
  const d = m.data;
  if (d.module) {
    try {
      const inst = await WebAssembly.instantiate(d.module, ftxImports(() => ex.memory));
      ex = inst.exports;
      ex._initialize();
      postMessage({ ready: true });
    } catch (e) {
      postMessage({ ready: false, err: String(e && e.message || e) });
    }
    return;
  }
  try {
    postMessage({ id: d.id, txt: ftxRun(ex, d.samples, d.rate, d.ft4) });
  } catch (e) {
    postMessage({ id: d.id, err: String(e && e.message || e) });
  }
};`;

interface Shared {
  ftxImports(mem: () => WebAssembly.Memory): WebAssembly.Imports;
  ftxRun(e: FtxExports, samples: Float32Array, rate: number, ft4: boolean): string;
}
// eslint-disable-next-line @typescript-eslint/no-implied-eval
const shared = new Function(IMPORTS_SRC + "\nreturn { ftxImports, ftxRun };")() as Shared;

export function parseResult(txt: string): Decode[] {
  const out: Decode[] = [];
  for (const line of txt.split("\n")) {
    if (!line.trim()) continue;
    const f = line.split("\t");
    if (f.length < 4) continue;
    const [snr, dt, hz] = f.slice(0, 3).map(Number) as [number, number, number];
    if (![snr, dt, hz].every(Number.isFinite)) continue;
    out.push({ snr, dt, hz, text: f.slice(3).join("\t") });
  }
  return out;
}

function wasmBytes(): Uint8Array {
  const bin = atob(FTX_WASM_B64);
  const b = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) b[i] = bin.charCodeAt(i);
  return b;
}

let compiled: Promise<WebAssembly.Module> | null = null;
const compile = (): Promise<WebAssembly.Module> => (compiled ??= WebAssembly.compile(wasmBytes() as BufferSource));

let own: Promise<FtxExports> | null = null;

// The page's own instance, loaded once.
export function ftxLoadWasm(): Promise<FtxExports> {
  own ??= compile().then(async (mod) => {
    let e: FtxExports | null = null;
    const inst = await WebAssembly.instantiate(mod, shared.ftxImports(() => e!.memory));
    e = inst.exports as unknown as FtxExports;
    e._initialize();
    return e;
  });
  own.catch(() => (own = null));
  return own;
}

export interface WorkerLike {
  postMessage(m: unknown): void;
  terminate(): void;
  onmessage: ((ev: MessageEvent) => void) | null;
  onerror: ((ev: unknown) => void) | null;
}

interface Job {
  samples: Float32Array;
  rate: number;
  ft4: boolean;
  done: (r: Decode[]) => void;
  fail: (e: Error) => void;
}

// undefined = not tried, null = unavailable
export const dec: { worker: WorkerLike | null | undefined; wjobs: Map<number, Job>; wid: number } = { worker: undefined, wjobs: new Map(), wid: 0 };

let makeWorker = (): WorkerLike => {
  const url = URL.createObjectURL(new Blob([WORKER_SRC], { type: "text/javascript" }));
  return new Worker(url) as unknown as WorkerLike;
};
let directDecode = async (samples: Float32Array, rate: number, ft4: boolean): Promise<Decode[]> =>
  parseResult(shared.ftxRun(await ftxLoadWasm(), samples, rate, ft4));

// Test seams: a fake worker and a fake direct decoder.
export function setDecoderSeams(w: () => WorkerLike, d: typeof directDecode): void {
  makeWorker = w;
  directDecode = d;
  dec.worker = undefined;
  dec.wjobs.clear();
}

// A failed worker fails every pending job with "Worker" (each is then decoded directly) and is gone for good.
function dropWorker(): void {
  const w = dec.worker;
  dec.worker = null;
  w?.terminate();
  const jobs = [...dec.wjobs.values()];
  dec.wjobs.clear();
  for (const j of jobs) j.fail(new Error("Worker"));
}

export function ftxWorkerStart(): Promise<void> {
  if (dec.worker !== undefined) return Promise.resolve();
  dec.worker = null;
  return new Promise<void>((resolve) => {
    let w: WorkerLike;
    const timer = setTimeout(() => {
      w?.terminate();
      dec.worker = null;
      resolve(); // "Zeit"
    }, WORKER_READY_MS);
    const give = (ok: boolean) => {
      clearTimeout(timer);
      if (!ok) w?.terminate();
      dec.worker = ok ? w : null;
      resolve();
    };
    compile()
      .then((module) => {
        w = makeWorker();
        w.onerror = () => (dec.worker === w ? dropWorker() : give(false));
        w.onmessage = (ev) => {
          const d = ev.data as { ready?: boolean; id?: number; txt?: string; err?: string };
          if (d.ready !== undefined) return give(d.ready === true);
          if (d.id === undefined) return;
          const j = dec.wjobs.get(d.id);
          if (!j) return;
          if (d.err !== undefined) return dropWorker();
          dec.wjobs.delete(d.id);
          j.done(parseResult(d.txt ?? ""));
        };
        w.postMessage({ module });
      })
      .catch(() => give(false));
  });
}

// Through the worker when there is one, else directly; a failed worker job is decoded directly.
export function ftxDecodeAsync(samples: Float32Array, rate: number, ft4: boolean): Promise<Decode[]> {
  const w = dec.worker;
  if (!w) return directDecode(samples, rate, ft4);
  return new Promise<Decode[]>((resolve, reject) => {
    const id = ++dec.wid;
    dec.wjobs.set(id, {
      samples,
      rate,
      ft4,
      done: resolve,
      fail: () => directDecode(samples, rate, ft4).then(resolve, reject),
    });
    try {
      w.postMessage({ id, samples: samples.slice(), rate, ft4 });
    } catch {
      dropWorker();
    }
  });
}

// Upper-cased, at most 63 bytes, NUL-padded to 64. Null when it cannot be packed.
export function txEncode(e: FtxExports, text: string, ft4: boolean): Uint8Array | null {
  const bytes = new TextEncoder().encode(text.toUpperCase()).subarray(0, 63);
  const buf = new Uint8Array(e.memory.buffer, e.ftxw_text(), 64);
  buf.fill(0);
  buf.set(bytes);
  const n = e.ftxw_encode(ft4 ? 1 : 0);
  if (n <= 0) return null;
  return new Uint8Array(e.memory.buffer, e.ftxw_tones(), n).slice();
}
