// Rate-limited frequency sending: at most one `setf` per 70 ms, and the last value always goes out.
import { send } from "./channel";

const MIN_GAP_MS = 70;
const PENDING_MS = 80;

export interface FreqSender {
  send(f: number): void;
  stop(): void;
}

export function freqSender(out: (f: number) => void, now: () => number = () => performance.now()): FreqSender {
  let last = -Infinity;
  let pending: number | null = null;
  let timer: ReturnType<typeof setInterval> | null = null;
  const flush = () => {
    if (pending === null) return;
    const f = pending;
    pending = null;
    last = now();
    out(f);
  };
  return {
    send(f: number) {
      const v = Math.round(f / 10) * 10;
      if (now() - last > MIN_GAP_MS) {
        pending = null;
        last = now();
        out(v);
        return;
      }
      pending = v;
      timer ??= setInterval(flush, PENDING_MS);
    },
    stop() {
      if (timer !== null) clearInterval(timer);
      timer = null;
      pending = null;
    },
  };
}

const shared = freqSender((f) => send({ t: "setf", f }));
export const sendFreq = (f: number): void => shared.send(f);
