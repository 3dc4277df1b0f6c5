// The microphone chain: band filters, equalizer, compressor, limiter, a hard ceiling and the gate.
import { isPlainObject, loadJSON, saveJSON } from "../shell/storage";

export const VO_MAX_PTT_MS = 180_000;
export const EQ_FREQS = [300, 600, 1200, 1800, 2500] as const;
export const EQ_PROFILES = {
  flach: { label: "Flach", gains: [0, 0, 0, 0, 0] },
  dx: { label: "DX Punch", gains: [-6, -2, 2, 6, 8] },
  rag: { label: "Ragchew", gains: [2, 1, 0, -1, -3] },
  own: { label: "Eigenes", gains: [0, 0, 0, 0, 0] },
} as const;
export type EqProf = keyof typeof EQ_PROFILES;
export interface EqState {
  prof: EqProf;
  own: number[];
}

// Web Audio reads lowpass/highpass Q in dB: these are linear 0.7 and 0.707.
export const Q_BAND_DB = 20 * Math.log10(0.7);
export const Q_RX_DB = 20 * Math.log10(0.707);
export const CEIL_KNEE = 10 ** (-3 / 20); // linear up to −3 dBFS
export const CEIL_MAX = 10 ** (-1 / 20); // never above −1 dBFS
// The browser adds its own make-up gain behind every compressor: (1/curve(0 dBFS))^0.6, which for the
// limiter (−3 dB, ratio 20, hard knee) measures +1.77 dB in Chromium. `trim` takes it back out, so the
// chain is unity below the limiter and the limiter's output sits at its threshold.
export const LIM_MAKEUP_DB = 1.77;

const EQ_KEY = "ravik-eq";
const isProf = (p: unknown): p is EqProf => typeof p === "string" && Object.hasOwn(EQ_PROFILES, p);

// Unknown profile ignored; five own gains, each clamped to ±12, non-numbers 0; a wrong count gives zeros.
export function parseEq(v: unknown): EqState {
  const st: EqState = { prof: "flach", own: [0, 0, 0, 0, 0] };
  if (!isPlainObject(v)) return st;
  if (isProf(v.prof)) st.prof = v.prof;
  if (Array.isArray(v.own) && v.own.length === 5) {
    st.own = v.own.map((g) => (typeof g === "number" && Number.isFinite(g) ? Math.max(-12, Math.min(12, g)) : 0));
  }
  return st;
}

export const loadEq = (): EqState => parseEq(loadJSON(EQ_KEY, isPlainObject));
export const saveEq = (st: EqState): boolean => saveJSON(EQ_KEY, st);

export const eqGains = (st: EqState): number[] => (st.prof === "own" ? st.own : [...EQ_PROFILES[st.prof].gains]);

// Moving one band while a fixed profile is active copies that profile into `own` first.
export function eqMove(st: EqState, band: number, db: number): EqState {
  const own = [...eqGains(st)];
  own[band] = Math.max(-12, Math.min(12, db));
  return { prof: "own", own };
}

export interface ChainSettings {
  gainDb: number; // −20…+20
  compPct: number; // 0…100
  filter: boolean;
  eq: number[];
}

export interface ChainParams {
  gain: number;
  threshold: number;
  ratio: number;
  makeup: number;
  hp: number;
  lp: number;
  eq: number[];
}

export function chainParams(s: ChainSettings): ChainParams {
  const c = Math.max(0, Math.min(100, s.compPct)) / 100;
  return {
    gain: 10 ** (s.gainDb / 20),
    threshold: -6 - 30 * c,
    ratio: 1 + 7 * c,
    makeup: 10 ** ((12 * c) / 20),
    hp: s.filter ? 300 : 40,
    lp: s.filter ? 2700 : 12000,
    eq: s.eq,
  };
}

// Odd, monotone, exactly linear to −3 dBFS, then a tanh bend that stays below −1 dBFS for any input.
export function ceilingCurve(n = 4097): Float32Array<ArrayBuffer> {
  const c = new Float32Array(n);
  const room = CEIL_MAX - CEIL_KNEE;
  for (let i = 0; i < n; i++) {
    const x = (2 * i) / (n - 1) - 1;
    const a = Math.abs(x);
    const y = a <= CEIL_KNEE ? a : CEIL_KNEE + room * Math.tanh((a - CEIL_KNEE) / room);
    c[i] = Math.sign(x) * y;
  }
  return c;
}

export interface ChainNodes {
  micIn: GainNode;
  gain: GainNode;
  hp: BiquadFilterNode;
  hp2: BiquadFilterNode;
  lp: BiquadFilterNode;
  lp2: BiquadFilterNode;
  eq: BiquadFilterNode[];
  comp: DynamicsCompressorNode;
  makeup: GainNode;
  lim: DynamicsCompressorNode;
  trim: GainNode;
  ceil: WaveShaperNode;
  gate: GainNode;
  meter: AnalyserNode;
}

// Built on any BaseAudioContext so tests can render the shipped graph offline.
export function voBuildChain(ctx: BaseAudioContext): ChainNodes {
  const biq = (type: BiquadFilterType, f: number, q: number) => {
    const b = ctx.createBiquadFilter();
    b.type = type;
    b.frequency.value = f;
    b.Q.value = q;
    return b;
  };
  const micIn = ctx.createGain();
  const gain = ctx.createGain();
  const hp = biq("highpass", 300, Q_BAND_DB);
  const hp2 = biq("highpass", 300, Q_BAND_DB);
  const lp = biq("lowpass", 2700, Q_BAND_DB);
  const lp2 = biq("lowpass", 2700, Q_BAND_DB);
  const eq = EQ_FREQS.map((f, i) => biq(i === 0 ? "lowshelf" : i === 4 ? "highshelf" : "peaking", f, 1.0));
  const comp = ctx.createDynamicsCompressor();
  comp.knee.value = 6;
  comp.attack.value = 0.005;
  comp.release.value = 0.2;
  const makeup = ctx.createGain();
  const lim = ctx.createDynamicsCompressor();
  lim.threshold.value = -3;
  lim.ratio.value = 20;
  lim.knee.value = 0;
  lim.attack.value = 0.001;
  lim.release.value = 0.05;
  const trim = ctx.createGain();
  trim.gain.value = 10 ** (-LIM_MAKEUP_DB / 20);
  // The limiter lets peaks and the browser's make-up gain through; the shaper holds the hard ceiling.
  const ceil = ctx.createWaveShaper();
  ceil.curve = ceilingCurve();
  ceil.oversample = "none";
  const gate = ctx.createGain();
  gate.gain.value = 0;
  const meter = ctx.createAnalyser();
  meter.fftSize = 1024;
  const line: AudioNode[] = [micIn, gain, hp, hp2, lp, lp2, ...eq, comp, makeup, lim, trim, ceil, gate, ctx.destination];
  for (let i = 0; i + 1 < line.length; i++) line[i].connect(line[i + 1]);
  makeup.connect(meter);
  const nodes = { micIn, gain, hp, hp2, lp, lp2, eq, comp, makeup, lim, trim, ceil, gate, meter };
  applyChain(ctx, nodes, chainParams({ gainDb: 0, compPct: 40, filter: true, eq: [0, 0, 0, 0, 0] }), true);
  return nodes;
}

const TC = 0.02;

// Ramps with a 20-ms time constant; `now` sets the values at once (building, offline rendering).
export function applyChain(ctx: BaseAudioContext, n: ChainNodes, p: ChainParams, now = false): void {
  const t = ctx.currentTime;
  const set = (a: AudioParam, v: number) => (now ? a.setValueAtTime(v, t) : a.setTargetAtTime(v, t, TC));
  set(n.gain.gain, p.gain);
  set(n.comp.threshold, p.threshold);
  set(n.comp.ratio, p.ratio);
  set(n.makeup.gain, p.makeup);
  for (const b of [n.hp, n.hp2]) set(b.frequency, p.hp);
  for (const b of [n.lp, n.lp2]) set(b.frequency, p.lp);
  n.eq.forEach((b, i) => set(b.gain, p.eq[i] ?? 0));
}

export const GATE_OPEN_S = 0.01;
export const GATE_CLOSE_S = 0.04;

export function gateOpen(ctx: BaseAudioContext, gate: GainNode): void {
  const t = ctx.currentTime;
  gate.gain.cancelScheduledValues(t);
  gate.gain.setValueAtTime(gate.gain.value, t);
  gate.gain.linearRampToValueAtTime(1, t + GATE_OPEN_S);
}

export function gateClose(ctx: BaseAudioContext, gate: GainNode): void {
  const t = ctx.currentTime;
  gate.gain.cancelScheduledValues(t);
  gate.gain.setValueAtTime(gate.gain.value, t);
  gate.gain.linearRampToValueAtTime(0, t + GATE_CLOSE_S);
}

// Gate shut at once (forced receive): no tail of microphone audio after the key is gone.
export function gateShut(ctx: BaseAudioContext, gate: GainNode): void {
  gate.gain.cancelScheduledValues(ctx.currentTime);
  gate.gain.setValueAtTime(0, ctx.currentTime);
}
