// Decode time of one recording through the page's WebAssembly module, the way the page runs it:
// the sound card's 48000 Hz, one cycle per call. Prints wall and CPU ms of each run, then the
// median and minimum (the figure on an unloaded machine).
// Usage: node bench/ftx/busy.mjs [recording.wav] [runs]
// Example: node bench/ftx/busy.mjs ../shared/ftx-samples/ft8/20m_busy_05.wav 7
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL("../..", import.meta.url));
const wav = process.argv[2] ?? root + "../shared/ftx-samples/ft8/20m_busy_05.wav";
const runs = Number(process.argv[3] ?? 7);
if (!Number.isInteger(runs) || runs < 1) {
  console.error("Usage: node bench/ftx/busy.mjs [recording.wav] [runs]\nExample: node bench/ftx/busy.mjs ../shared/ftx-samples/ft8/20m_busy_05.wav 7");
  process.exit(2);
}

const raw = execFileSync("sox", [wav, "-t", "raw", "-r", "48000", "-e", "float", "-b", "32", "-c", "1", "-"], { maxBuffer: 1 << 26 });
const x = new Float32Array(raw.buffer, raw.byteOffset, raw.length / 4);
// FTX_WASM=path/ftx.wasm measures another build of the module than the page's.
const bytes = process.env.FTX_WASM
  ? readFileSync(process.env.FTX_WASM)
  : Buffer.from(readFileSync(root + "app/ftx/wasm.generated.ts", "utf8").match(/FTX_WASM_B64 = "([^"]+)"/)[1], "base64");
const { instance } = await WebAssembly.instantiate(bytes, {});
const e = instance.exports;
e._initialize();

const wall = [];
const cpu = [];
let n = 0;
for (let r = 0; r < runs; r++) {
  const p = e.ftxw_alloc(x.length);
  new Float32Array(e.memory.buffer, p, x.length).set(x);
  const c0 = process.cpuUsage();
  const t0 = performance.now();
  n = e.ftxw_decode(p, x.length, 48000, 0);
  wall.push(performance.now() - t0);
  const c = process.cpuUsage(c0);
  cpu.push((c.user + c.system) / 1000);
  e.ftxw_free(p);
  console.log(`run ${r + 1}: ${n} messages, ${wall[r].toFixed(0)} ms wall, ${cpu[r].toFixed(0)} ms CPU`);
}
const med = (a) => [...a].sort((p, q) => p - q)[a.length >> 1];
console.log(`${wav.split("/").pop()}: ${n} messages; wall median ${med(wall).toFixed(0)} ms, min ${Math.min(...wall).toFixed(0)} ms; CPU median ${med(cpu).toFixed(0)} ms, min ${Math.min(...cpu).toFixed(0)} ms`);
