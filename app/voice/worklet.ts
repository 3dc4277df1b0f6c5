// The monitor's processors: the same blanker and reduction classes, run in the audio thread when
// worklets are available, else on a script processor on the main thread. The module is built from
// the classes' source, so every free function they call must be written into it as well.
import { fft } from "./fft";
import { NoiseBlanker } from "./nb";
import { NoiseReduction, nrFrameLen } from "./nr";

const PROCESSORS = `
const __name = (f) => f;
${String(fft)}
${String(nrFrameLen)}
const NB = (${String(NoiseBlanker)});
const NR = (${String(NoiseReduction)});
class RavikNb extends AudioWorkletProcessor {
  constructor() { super(); this.nb = new NB(sampleRate); this.port.onmessage = (e) => this.nb.set(e.data.on, e.data.thr); }
  process(i, o) { const x = i[0] && i[0][0]; if (x) this.nb.process(x, o[0][0]); return true; }
}
class RavikNr extends AudioWorkletProcessor {
  constructor() { super(); this.nr = new NR(sampleRate); this.port.onmessage = (e) => this.nr.setStrength(e.data); }
  process(i, o) { const x = i[0] && i[0][0]; if (x) this.nr.process(x, o[0][0]); return true; }
}
class RavikRec extends AudioWorkletProcessor {
  process(i) { const x = i[0] && i[0][0]; if (x) this.port.postMessage(x.slice()); return true; }
}
registerProcessor("ravik-nb", RavikNb);
registerProcessor("ravik-nr", RavikNr);
registerProcessor("ravik-rec", RavikRec);
`;

const loaded = new WeakSet<BaseAudioContext>();

async function loadModule(ctx: BaseAudioContext): Promise<boolean> {
  if (loaded.has(ctx)) return true;
  if (!ctx.audioWorklet) return false;
  const url = URL.createObjectURL(new Blob([PROCESSORS], { type: "text/javascript" }));
  try {
    await ctx.audioWorklet.addModule(url);
    loaded.add(ctx);
    return true;
  } catch {
    return false; // a page opened as a local file: the script processor takes over
  } finally {
    URL.revokeObjectURL(url);
  }
}

export interface NbNode {
  node: AudioNode;
  setNb(on: boolean, thr: number): void;
}
export interface NrNode {
  node: AudioNode;
  setStrength(s: number): void;
}

const FALLBACK = 1024;

export async function nbCreateNode(ctx: BaseAudioContext): Promise<NbNode> {
  if (await loadModule(ctx)) {
    const node = new AudioWorkletNode(ctx, "ravik-nb", { channelCount: 1, channelCountMode: "explicit", outputChannelCount: [1] });
    return { node, setNb: (on, thr) => node.port.postMessage({ on, thr }) };
  }
  const nb = new NoiseBlanker(ctx.sampleRate);
  const node = ctx.createScriptProcessor(FALLBACK, 1, 1);
  node.onaudioprocess = (e) => nb.process(e.inputBuffer.getChannelData(0), e.outputBuffer.getChannelData(0));
  return { node, setNb: (on, thr) => nb.set(on, thr) };
}

export async function nrCreateNode(ctx: BaseAudioContext): Promise<NrNode> {
  if (await loadModule(ctx)) {
    const node = new AudioWorkletNode(ctx, "ravik-nr", { channelCount: 1, channelCountMode: "explicit", outputChannelCount: [1] });
    return { node, setStrength: (s) => node.port.postMessage(s) };
  }
  const nr = new NoiseReduction(ctx.sampleRate);
  const node = ctx.createScriptProcessor(FALLBACK, 1, 1);
  node.onaudioprocess = (e) => nr.process(e.inputBuffer.getChannelData(0), e.outputBuffer.getChannelData(0));
  return { node, setStrength: (s) => nr.setStrength(s) };
}

export async function recCreateNode(ctx: AudioContext, chunk: (x: Float32Array) => void): Promise<AudioNode> {
  if (await loadModule(ctx)) {
    const node = new AudioWorkletNode(ctx, "ravik-rec", { channelCount: 1, channelCountMode: "explicit", numberOfOutputs: 0 });
    node.port.onmessage = (e: MessageEvent<Float32Array>) => chunk(e.data);
    return node;
  }
  const node = ctx.createScriptProcessor(2048, 1, 1);
  node.onaudioprocess = (e) => chunk(e.inputBuffer.getChannelData(0).slice());
  return node;
}
