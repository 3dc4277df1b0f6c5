import assert from "node:assert/strict";
import { test } from "node:test";
import { dec, ftxDecodeAsync, ftxWorkerStart, parseResult, setDecoderSeams, type Decode, type WorkerLike } from "./wasm";

class FakeWorker implements WorkerLike {
  onmessage: ((ev: MessageEvent) => void) | null = null;
  onerror: ((ev: unknown) => void) | null = null;
  posted: unknown[] = [];
  terminated = false;
  constructor(private readonly answer: "ready" | "silent") {}
  postMessage(m: unknown): void {
    this.posted.push(m);
    if ((m as { module?: unknown }).module && this.answer === "ready") queueMicrotask(() => this.reply({ ready: true }));
  }
  terminate(): void {
    this.terminated = true;
  }
  reply(data: unknown): void {
    this.onmessage?.({ data } as MessageEvent);
  }
}

test("result text: lines of SNR, dt, Hz and the text (tabs kept), empty and broken lines dropped", () => {
  assert.deepEqual(parseResult("-6.0\t0.74\t683\tCQ TA6CQ KN70\n\n12.5\t-0.10\t1500\tA\tB\nbad\n"), [
    { snr: -6, dt: 0.74, hz: 683, text: "CQ TA6CQ KN70" },
    { snr: 12.5, dt: -0.1, hz: 1500, text: "A\tB" },
  ]);
});

test("a worker error fails every pending job with \"Worker\": each is decoded directly, the worker is dropped for good", async () => {
  const direct: Float32Array[] = [];
  const w = new FakeWorker("ready");
  let made = 0;
  setDecoderSeams(
    () => (made++, w),
    async (s) => (direct.push(s), [{ snr: 1, dt: 0.5, hz: 1000, text: "CQ K1ABC FN42" }] as Decode[]),
  );
  await ftxWorkerStart();
  assert.equal(dec.worker, w);
  const a = new Float32Array([1, 2, 3]);
  const b = new Float32Array([4, 5]);
  const pa = ftxDecodeAsync(a, 12000, false);
  const pb = ftxDecodeAsync(b, 12000, false);
  assert.equal(w.posted.length, 3); // module + two jobs
  w.reply({ id: (w.posted[1] as { id: number }).id, err: "RuntimeError: unreachable" });
  assert.deepEqual((await pa)[0]!.text, "CQ K1ABC FN42");
  assert.deepEqual((await pb)[0]!.text, "CQ K1ABC FN42");
  assert.deepEqual(direct, [a, b]);
  assert.equal(dec.worker, null);
  assert.equal(w.terminated, true);
  await ftxWorkerStart(); // tried once only
  assert.equal(made, 1);
  await ftxDecodeAsync(a, 12000, false);
  assert.equal(direct.length, 3);
});

test("a worker that never answers ready is given up after 5 s (\"Zeit\")", async (t) => {
  t.mock.timers.enable({ apis: ["setTimeout"] });
  const w = new FakeWorker("silent");
  setDecoderSeams(() => w, async () => []);
  const started = ftxWorkerStart();
  await new Promise((r) => setImmediate(r)); // the module compiles
  for (let i = 0; i < 50 && w.posted.length === 0; i++) await new Promise((r) => setImmediate(r));
  t.mock.timers.tick(4999);
  assert.equal(dec.worker, null); // not yet given, not yet usable
  t.mock.timers.tick(1);
  await started;
  assert.equal(dec.worker, null);
  assert.equal(w.terminated, true);
});
