// Real-time factor of the receive noise blanker and noise reduction at 48 and 192 kHz.
// Run: npx tsx bench/voice/nr.ts   (goal: the reduction at least 10× real time at 192 kHz)
import { NoiseBlanker } from "../../app/voice/nb";
import { NoiseReduction } from "../../app/voice/nr";

const SECONDS = 20;
const BLOCK = 128;

for (const rate of [48000, 192000]) {
  const x = new Float32Array(BLOCK);
  const y = new Float32Array(BLOCK);
  let s = 1;
  const nr = new NoiseReduction(rate);
  nr.setStrength(0.5);
  const nb = new NoiseBlanker(rate);
  nb.set(true, 8);
  const blocks = (SECONDS * rate) / BLOCK;
  let tNr = 0;
  let tNb = 0;
  for (let b = 0; b < blocks; b++) {
    for (let i = 0; i < BLOCK; i++) x[i] = ((s = (s * 1103515245 + 12345) >>> 0) / 2 ** 32 - 0.5) * 0.1;
    let t = performance.now();
    nb.process(x, y);
    tNb += performance.now() - t;
    t = performance.now();
    nr.process(y, x);
    tNr += performance.now() - t;
  }
  const f = (ms: number) => ((SECONDS * 1000) / ms).toFixed(1);
  console.log(`${rate} Hz: Rauschunterdrückung ${f(tNr)}× Echtzeit (N = ${nr.n}), Störaustaster ${f(tNb)}× Echtzeit`);
}
