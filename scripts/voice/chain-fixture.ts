// Renders −30 dBFS tones through sox's band filters and equalizer for each profile, filter on and
// off, and writes the levels as the chain's reference. Fails when sox and the Audio EQ Cookbook
// formulas (which the browser's biquads use) differ by more than 0.1 dB.
// Run: npx tsx scripts/voice/chain-fixture.ts
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const SR = 48000;
const FREQS = [100, 200, 300, 500, 700, 1000, 1500, 2000, 2700, 3000, 4000, 6000];
const EQF = [300, 600, 1200, 1800, 2500];
const PROFILES: Record<string, number[]> = {
  flach: [0, 0, 0, 0, 0],
  dx: [-6, -2, 2, 6, 8],
  rag: [2, 1, 0, -1, -3],
  own12: [12, 12, 12, 12, 12],
};
const AMP = 10 ** (-30 / 20);

type Bq = [number, number, number, number, number, number]; // b0 b1 b2 a0 a1 a2

function cookbook(type: string, f0: number, q: number, g: number): Bq {
  const w = (2 * Math.PI * f0) / SR;
  const cs = Math.cos(w);
  const sn = Math.sin(w);
  const A = 10 ** (g / 40);
  if (type === "lp" || type === "hp") {
    const al = sn / (2 * q);
    const s = type === "lp" ? 1 - cs : 1 + cs;
    return [s / 2, type === "lp" ? s : -s, s / 2, 1 + al, -2 * cs, 1 - al];
  }
  if (type === "peak") {
    const al = sn / (2 * q);
    return [1 + al * A, -2 * cs, 1 - al * A, 1 + al / A, -2 * cs, 1 - al / A];
  }
  const al = (sn / 2) * Math.SQRT2; // slope 1
  const r = 2 * Math.sqrt(A) * al;
  if (type === "low")
    return [A * (A + 1 - (A - 1) * cs + r), 2 * A * (A - 1 - (A + 1) * cs), A * (A + 1 - (A - 1) * cs - r),
      A + 1 + (A - 1) * cs + r, -2 * (A - 1 + (A + 1) * cs), A + 1 + (A - 1) * cs - r];
  return [A * (A + 1 + (A - 1) * cs + r), -2 * A * (A - 1 + (A + 1) * cs), A * (A + 1 + (A - 1) * cs - r),
    A + 1 - (A - 1) * cs + r, 2 * (A - 1 - (A + 1) * cs), A + 1 - (A - 1) * cs - r];
}

function magDb(bq: Bq, f: number): number {
  const w = (2 * Math.PI * f) / SR;
  const z = (c: number[]) => {
    const re = c[0] + c[1] * Math.cos(w) + c[2] * Math.cos(2 * w);
    const im = -c[1] * Math.sin(w) - c[2] * Math.sin(2 * w);
    return Math.hypot(re, im);
  };
  return 20 * Math.log10(z(bq.slice(0, 3)) / z(bq.slice(3)));
}

function stages(filter: boolean, gains: number[]): Array<[string, number, number, number]> {
  const hp = filter ? 300 : 40;
  const lp = filter ? 2700 : 12000;
  return [["hp", hp, 0.7, 0], ["hp", hp, 0.7, 0], ["lp", lp, 0.7, 0], ["lp", lp, 0.7, 0],
    ["low", EQF[0], 0, gains[0]], ["peak", EQF[1], 1, gains[1]], ["peak", EQF[2], 1, gains[2]],
    ["peak", EQF[3], 1, gains[3]], ["high", EQF[4], 0, gains[4]]];
}

function soxEffects(filter: boolean, g: number[]): string[] {
  const hp = String(filter ? 300 : 40);
  const lp = String(filter ? 2700 : 12000);
  return ["highpass", hp, "0.7q", "highpass", hp, "0.7q", "lowpass", lp, "0.7q", "lowpass", lp, "0.7q",
    "bass", String(g[0]), "300", "1s", "equalizer", "600", "1q", String(g[1]), "equalizer", "1200", "1q", String(g[2]),
    "equalizer", "1800", "1q", String(g[3]), "treble", String(g[4]), "2500", "1s"];
}

function soxLevel(f: number, filter: boolean, g: number[]): number {
  const raw = execFileSync("sox", ["-n", "-r", String(SR), "-e", "floating-point", "-b", "32", "-c", "1", "-t", "raw", "-",
    "synth", "2", "sine", String(f), "vol", String(AMP), ...soxEffects(filter, g)], { maxBuffer: 1 << 24 });
  const x = new Float32Array(raw.buffer, raw.byteOffset, raw.length / 4);
  let p = 0;
  const from = x.length - SR; // the last second, settled
  for (let i = from; i < x.length; i++) p += x[i] * x[i];
  const rms = Math.sqrt(p / SR);
  return 20 * Math.log10(rms / (AMP / Math.SQRT2));
}

const out: Record<string, Record<string, number>> = {};
let worst = 0;
for (const filter of [true, false]) {
  for (const [name, g] of Object.entries(PROFILES)) {
    const key = `${filter ? "on" : "off"}-${name}`;
    out[key] = {};
    for (const f of FREQS) {
      const lvl = soxLevel(f, filter, g);
      const book = stages(filter, g).reduce((s, [t, f0, q, gain]) => s + magDb(cookbook(t, f0, q, gain), f), 0);
      worst = Math.max(worst, Math.abs(lvl - book));
      if (Math.abs(lvl - book) > 0.1) {
        console.error(`${key} ${f} Hz: sox ${lvl.toFixed(2)} dB, cookbook ${book.toFixed(2)} dB`);
        process.exit(1);
      }
      out[key][f] = Math.round(lvl * 100) / 100;
    }
  }
}
const file = fileURLToPath(new URL("../../app/voice/fixtures/chain-response.json", import.meta.url));
writeFileSync(file, JSON.stringify({ rate: SR, level: -30, freqs: FREQS, profiles: PROFILES, db: out }, null, 1) + "\n");
console.log(`written ${file}; sox and the cookbook agree within ${worst.toFixed(3)} dB`);
