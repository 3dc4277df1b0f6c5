// Wake-up watcher: after the PC slept, or a sound input went quiet, the running receivers start anew.
import { errText, getPanorama, log, sleep, toast, viewEngines, type Engine, type Panorama } from "../shell";

export const WAKE_EVERY_MS = 2000;
const GAP_MS = 15_000;
const QUIET_MS = 6000;
const SETTLE_MS = 200;

export interface WakeSources {
  now(): number;
  visible(): boolean;
  ftxOn(): boolean;
  ftxSamples(): number; // samples received since the capture started
  ftxEnded(): boolean; // the FT8/FT4 input track has ended
  iqEnded(): boolean; // the I/Q input track has ended
}

export class WakeWatch {
  private last: number;
  private seen = -1;
  private seenAt: number;

  constructor(private readonly src: WakeSources) {
    this.last = this.seenAt = src.now();
  }

  // The first matching reason for a restart, or null.
  check(): string | null {
    const s = this.src;
    const now = s.now();
    const gap = now - this.last;
    this.last = now;
    const samples = s.ftxOn() ? s.ftxSamples() : -1;
    if (samples !== this.seen || samples < 0) {
      this.seen = samples;
      this.seenAt = now;
    }
    if (gap > GAP_MS && s.visible()) return "Ruhezustand erkannt (" + Math.round(gap / 1000) + " s Pause)";
    if (s.ftxEnded()) return "Soundkarte für FT8/FT4 meldet sich nicht mehr";
    if (s.iqEnded()) return "I/Q-Soundkarte meldet sich nicht mehr";
    if (samples >= 0 && now - this.seenAt > QUIET_MS && s.visible()) return "FT8/FT4: seit 6 s keine Tondaten";
    return null;
  }

  reset(): void {
    this.last = this.seenAt = this.src.now();
    this.seen = -1;
  }
}

const afterWake: Array<() => unknown> = [];
// Parts with their own audio (voice) resume it here.
export function onWakeRestart(fn: () => unknown): void {
  afterWake.push(fn);
}

async function restartOne(name: string, eng: Engine | Panorama): Promise<void> {
  try {
    await eng.stop();
    await sleep(SETTLE_MS);
    await eng.start();
    if (!eng.on()) throw new Error("läuft nicht an");
    log(name + " neu gestartet.");
  } catch (e) {
    log(name + ": Neustart fehlgeschlagen (" + errText(e) + ").");
  }
}

let busy = false;
let watch: WakeWatch | null = null;

export async function wakeRestart(reason: string): Promise<void> {
  if (busy) return;
  busy = true;
  try {
    log(reason + " – Empfänger und Wasserfälle werden neu gestartet.");
    for (const [key, eng] of Object.entries(viewEngines) as Array<[string, Engine]>) {
      if (eng.on()) await restartOne(key.toUpperCase(), eng);
    }
    const pano = getPanorama();
    if (pano?.on()) await restartOne("Panorama", pano);
    for (const fn of afterWake) {
      try {
        await fn();
      } catch (e) {
        log("Nach dem Ruhezustand: " + errText(e));
      }
    }
    toast("Nach dem Ruhezustand: Empfänger neu gestartet.");
  } finally {
    watch?.reset();
    busy = false;
  }
}

export function wakeStart(src: WakeSources): void {
  watch = new WakeWatch(src);
  setInterval(() => {
    if (busy) return;
    const reason = watch!.check();
    if (reason) void wakeRestart(reason);
  }, WAKE_EVERY_MS);
}
