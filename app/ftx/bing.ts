// The success chime after a logged contact: two bell notes on the PC's default output, never the
// radio's sound card (that one would put the chime on the air).
import { el, load } from "../shell";

// Each note: a sine and a partial at 2.76 × its frequency, a linear 8-ms rise, an exponential fall.
export const BING_NOTES = [
  { hz: 1318.5, at: 0 },
  { hz: 1975.5, at: 0.14 },
] as const;
const PARTIAL = 2.76;
const RISE_S = 0.008;
const FLOOR = 0.0005;

export function bingGain(volPct: number): number {
  const v = Number.isFinite(volPct) ? Math.min(100, Math.max(5, volPct)) : 50;
  return 1.15 * Math.max(0.05, v / 100);
}

// Builds the chime into ctx starting at t0; the limiter keeps two summed notes from clipping.
export function bingGraph(ctx: BaseAudioContext, volPct: number, t0 = ctx.currentTime): void {
  const lim = ctx.createDynamicsCompressor();
  lim.threshold.value = -2;
  lim.knee.value = 0;
  lim.ratio.value = 20;
  lim.attack.value = 0.001;
  lim.release.value = 0.1;
  lim.connect(ctx.destination);
  const out = ctx.createGain();
  out.gain.value = bingGain(volPct);
  out.connect(lim);
  for (const n of BING_NOTES) {
    for (const [hz, peak, fall] of [
      [n.hz, 0.5, 0.9],
      [n.hz * PARTIAL, 0.12, 0.35],
    ] as const) {
      const t = t0 + n.at;
      const osc = ctx.createOscillator();
      osc.frequency.value = hz;
      const g = ctx.createGain();
      g.gain.setValueAtTime(0, t);
      g.gain.linearRampToValueAtTime(peak, t + RISE_S);
      g.gain.exponentialRampToValueAtTime(FLOOR, t + fall);
      osc.connect(g).connect(out);
      osc.start(t);
      osc.stop(t + fall + 0.05);
    }
  }
}

let ctx: AudioContext | null = null;

// The settings controls when the page has them, else what was stored.
function enabled(): boolean {
  const c = el<HTMLInputElement>("qsoBing");
  return c ? c.checked : load("ravik-qso-bing") !== "0";
}
function volume(): number {
  return Number(el<HTMLInputElement>("qsoBingVol")?.value ?? load("ravik-qso-bing-vol") ?? 50);
}

// force: the test button and the volume slider play even with the chime switched off.
export function qsoBing(force = false): void {
  if (!force && !enabled()) return;
  try {
    // A plain context plays on the default output; no sink is chosen on purpose.
    if (!ctx || ctx.state === "closed") ctx = new AudioContext();
    void ctx.resume().catch(() => {});
    bingGraph(ctx, volume());
  } catch {
    /* no audio output: the log line and toast still say it */
  }
}

export const BING_SETTINGS_HTML = `<div class="bingRow">
  <label class="sw"><input type="checkbox" id="qsoBing" checked> „Bing“ bei erfolgreichem QSO</label>
  <label class="row">Lautstärke <input type="range" id="qsoBingVol" min="5" max="100" step="5" value="50"> <span id="qsoBingVolTxt">50 %</span></label>
  <button type="button" id="qsoBingTest">Bing testen</button>
</div>`;

// The chime's controls in the settings block "Audio und Betrieb", before the settings are restored.
export function buildBingSettings(): void {
  const blk = el("setAudio")?.querySelector(".blk");
  if (blk && !el("qsoBing")) blk.insertAdjacentHTML("beforeend", BING_SETTINGS_HTML);
}

export function wireBingSettings(): void {
  const vol = el<HTMLInputElement>("qsoBingVol");
  const txt = el("qsoBingVolTxt");
  const show = () => txt && vol && (txt.textContent = vol.value + " %");
  show();
  vol?.addEventListener("input", show);
  vol?.addEventListener("change", () => qsoBing(true));
  el("qsoBingTest")?.addEventListener("click", () => qsoBing(true));
}
