// Test page for the microphone chain: the shipped graph rendered offline at 48 kHz.
import { applyChain, chainParams, voBuildChain, gateOpen, gateClose, type ChainSettings } from "../../app/voice/chain";
import { nbCreateNode, nrCreateNode } from "../../app/voice/worklet";

export interface ChainRun {
  settings: ChainSettings;
  input: string; // float32 samples, base64
  gate?: { openAt: number; closeAt: number } | "open";
  // Where the gate takes its signal from: the whole chain (default), the compressor's make-up (limiter
  // and ceiling left out), the trim (ceiling left out), or the input itself (the gate alone).
  tap?: "chain" | "makeup" | "trim" | "input";
}

const b64 = (a: Float32Array) => {
  const u = new Uint8Array(a.buffer, a.byteOffset, a.byteLength);
  let s = "";
  for (let i = 0; i < u.length; i += 0x8000) s += String.fromCharCode(...u.subarray(i, i + 0x8000));
  return btoa(s);
};
const unb64 = (s: string) => {
  const b = atob(s);
  const u = new Uint8Array(b.length);
  for (let i = 0; i < b.length; i++) u[i] = b.charCodeAt(i);
  return new Float32Array(u.buffer);
};

async function render(run: ChainRun): Promise<string> {
  const x = unb64(run.input);
  const ctx = new OfflineAudioContext(1, x.length, 48000);
  const n = voBuildChain(ctx);
  applyChain(ctx, n, chainParams(run.settings), true);
  const buf = ctx.createBuffer(1, x.length, 48000);
  buf.copyToChannel(x, 0);
  const src = ctx.createBufferSource();
  src.buffer = buf;
  const tap = run.tap ?? "chain";
  if (tap === "makeup" || tap === "trim") {
    const from = tap === "makeup" ? n.makeup : n.trim;
    from.disconnect();
    from.connect(n.gate);
  }
  src.connect(tap === "input" ? n.gate : n.micIn);
  const g = run.gate ?? "open";
  if (g === "open") n.gate.gain.value = 1;
  else {
    void ctx.suspend(g.openAt).then(() => {
      gateOpen(ctx, n.gate);
      return ctx.resume();
    });
    void ctx.suspend(g.closeAt).then(() => {
      gateClose(ctx, n.gate);
      return ctx.resume();
    });
  }
  src.start(0);
  return b64((await ctx.startRendering()).getChannelData(0));
}

// The receive monitor's blanker and reduction as the shipped worklets run them, offline.
async function monitor(run: { input: string; rate: number; nb: boolean; thr: number; strength: number }): Promise<string> {
  const x = unb64(run.input);
  const ctx = new OfflineAudioContext(1, x.length, run.rate);
  const nb = await nbCreateNode(ctx);
  const nr = await nrCreateNode(ctx);
  if (!(nb.node instanceof AudioWorkletNode && nr.node instanceof AudioWorkletNode)) throw new Error("no worklet");
  const failed: string[] = [];
  for (const n of [nb.node, nr.node]) n.onprocessorerror = () => failed.push("processor error");
  nb.setNb(run.nb, run.thr);
  nr.setStrength(run.strength);
  await new Promise((r) => setTimeout(r, 100)); // the settings reach the audio thread before the first block
  const buf = ctx.createBuffer(1, x.length, run.rate);
  buf.copyToChannel(x, 0);
  const src = ctx.createBufferSource();
  src.buffer = buf;
  src.connect(nb.node).connect(nr.node).connect(ctx.destination);
  src.start(0);
  const out = await ctx.startRendering();
  if (failed.length) throw new Error(failed.join(", "));
  return b64(out.getChannelData(0));
}

export interface ChainTestApi {
  render: typeof render;
  monitor: typeof monitor;
}
(globalThis as unknown as { chainTest: ChainTestApi }).chainTest = { render, monitor };
