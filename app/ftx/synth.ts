// GFSK synthesis of FT8/FT4 tones at the output's own rate, and the output level law.

const K = 5.336446; // π·√(2/ln 2)

// Abramowitz–Stegun 7.1.26.
function erf(x: number): number {
  const s = x < 0 ? -1 : 1;
  const a = Math.abs(x);
  const t = 1 / (1 + 0.3275911 * a);
  const y = 1 - ((((1.061405429 * t - 1.453152027) * t + 1.421413741) * t - 0.284496736) * t + 0.254829592) * t * Math.exp(-a * a);
  return s * y;
}

export const symbolS = (ft4: boolean): number => (ft4 ? 0.048 : 0.16);
export const nspsOf = (ft4: boolean, rate: number): number => Math.round(rate * symbolS(ft4));
export const toneHz = (ft4: boolean): number => (ft4 ? 20.833333 : 6.25);
export const signalWidth = (ft4: boolean): number => (ft4 ? 83.3 : 50);

export function ftxSynth(tones: ArrayLike<number>, ft4: boolean, f0: number, rate: number): Float32Array<ArrayBuffer> {
  const bt = ft4 ? 1.0 : 2.0;
  const nsps = nspsOf(ft4, rate);
  const nsym = tones.length;
  const pulse = new Float64Array(3 * nsps);
  for (let i = 0; i < pulse.length; i++) {
    const t = i / nsps - 1.5;
    pulse[i] = Math.fround((erf(K * bt * (t + 0.5)) - erf(K * bt * (t - 0.5))) / 2); // single precision, as the codec keeps it
  }
  const dphi = new Float64Array((nsym + 2) * nsps).fill((2 * Math.PI * f0) / rate);
  const peak = (2 * Math.PI) / nsps;
  for (let i = 0; i < nsym; i++) {
    const at = i * nsps;
    for (let j = 0; j < 3 * nsps; j++) dphi[at + j]! += peak * tones[i]! * pulse[j]!;
  }
  // Lead-in and lead-out: the first and last symbols' half pulses.
  const first = tones[0]!;
  const last = tones[nsym - 1]!;
  for (let j = 0; j < 2 * nsps; j++) {
    dphi[j]! += peak * first * pulse[j + nsps]!;
    dphi[nsym * nsps + j]! += peak * last * pulse[j]!;
  }
  const n = nsym * nsps;
  const out = new Float32Array(n);
  let phi = 0;
  for (let k = 0; k < n; k++) {
    out[k] = Math.sin(phi);
    phi = (phi + dphi[k + nsps]!) % (2 * Math.PI);
  }
  const ramp = Math.floor(nsps / 8);
  for (let i = 0; i < ramp; i++) {
    const c = Math.cos((Math.PI * i) / ramp);
    out[i]! *= (1 - c) / 2;
    out[n - ramp + i]! *= (1 + c) / 2;
  }
  return out;
}

// 0.4 dB per step below 100.
export const levelAmp = (level: number): number => (level >= 100 ? 1 : Math.pow(10, ((level - 100) * 0.4) / 20));
export const levelDb = (level: number): number => Math.round(20 * Math.log10(levelAmp(level))) + 0; // no "-0"
