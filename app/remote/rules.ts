// The session's pure rules: knob detents, the command budget, the phone's zoom.

export const TUNE_MIN = 100_000;
export const TUNE_MAX = 54_000_000;
export const TUNE_STEPS = [10, 100, 500, 1000, 5000, 10000] as const;

// n detents from f; off the step's grid the first detent lands on the neighbouring grid point.
export function tuneTarget(freq: number, n: number, step: number): number {
  const s = (TUNE_STEPS as readonly number[]).includes(step) ? step : 100;
  const f = Math.round(freq);
  const to = f % s === 0 ? f + n * s : n > 0 ? Math.ceil(f / s) * s + (n - 1) * s : Math.floor(f / s) * s + (n + 1) * s;
  return Math.min(TUNE_MAX, Math.max(TUNE_MIN, to));
}

export const BUDGET_PER_S = 20;
export const ATU_GAP_MS = 4000;

// 20 commands a second with bursts of 20; the tuner run at most once per 4 s.
export class Budget {
  private tokens = BUDGET_PER_S;
  private at = 0;
  private atuAt = -Infinity;

  take(now: number, atu = false): boolean {
    if (this.at === 0) this.at = now;
    this.tokens = Math.min(BUDGET_PER_S, this.tokens + ((now - this.at) / 1000) * BUDGET_PER_S);
    this.at = now;
    if (atu && now - this.atuAt < ATU_GAP_MS) return false;
    if (this.tokens < 1) return false;
    this.tokens -= 1;
    if (atu) this.atuAt = now;
    return true;
  }
}

// The phone's own panorama zoom from its span; an unusable span gives 1.
export function zoomOf(fs: number, span: number): number {
  if (!(span > 0) || !Number.isFinite(span)) return 1;
  return Math.min(16, Math.max(1, fs / Math.max(1, span)));
}
