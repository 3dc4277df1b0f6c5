// The receiver switch: with decRest on, a view change rests the other views' receivers and resumes its own.
import { errText } from "./dom";

export type EngineKey = "ft8" | "cw" | "rtty" | "sstv";

export interface Engine {
  on(): boolean; // running?
  busy(): boolean; // transmitting or otherwise not to be stopped
  start(): unknown; // may return a promise
  stop(): unknown;
}

export interface Panorama {
  on(): boolean;
  start(): unknown;
  stop(): unknown;
  hasDevice(): boolean;
  trackEnded?(): boolean; // the I/Q input has gone away
}

export interface SwitchEnv {
  engines: Partial<Record<EngineKey, Engine>>;
  panorama: Panorama | null;
  usesPanorama(view: string): boolean;
  decRest(): boolean;
  currentView(): string;
  log(text: string): void;
}

const RETRY_MS = 1000;

export class EngineSwitch {
  private started = false;
  private prev = "";
  private readonly marked = new Set<EngineKey>();
  private panoMarked = false;

  constructor(private readonly env: SwitchEnv) {}

  async run(v: string): Promise<void> {
    const env = this.env;
    try {
      if (!this.started) {
        this.started = true;
        return;
      }
      if (env.decRest() && v !== this.prev && v !== "log") {
        for (const [key, eng] of Object.entries(env.engines) as Array<[EngineKey, Engine]>) {
          if (key === v || !eng.on() || eng.busy()) continue;
          await eng.stop();
          this.marked.add(key);
          env.log("Ansicht gewechselt – " + key.toUpperCase() + "-Dekoder/Wasserfall angehalten (spart Rechenleistung).");
        }
        const pano = env.panorama;
        if (pano && pano.on() && !env.usesPanorama(v)) {
          await pano.stop();
          this.panoMarked = true;
          env.log("Ansicht gewechselt – Panorama angehalten (spart Rechenleistung).");
        }
      }
      const own = env.engines[v as EngineKey];
      if (own && this.marked.has(v as EngineKey)) {
        this.marked.delete(v as EngineKey);
        await this.resume(v, own);
      }
      if (this.panoMarked && env.panorama && env.usesPanorama(v)) {
        this.panoMarked = false;
        if (env.panorama.hasDevice()) await env.panorama.start();
      }
    } catch (e) {
      env.log("Ansichtswechsel: " + errText(e));
    } finally {
      this.prev = v;
    }
  }

  private async resume(v: string, eng: Engine): Promise<void> {
    const KEY = v.toUpperCase();
    const ok = () => this.env.log("Ansicht " + KEY + ": Dekoder wieder gestartet.");
    await eng.start();
    if (eng.on()) return ok();
    // The second try waits for the sound card to settle, and only while the view is still shown.
    setTimeout(() => {
      if (this.env.currentView() !== v) return;
      Promise.resolve()
        .then(() => eng.start())
        .then(() => {
          if (eng.on()) ok();
          else this.env.log("Ansicht " + KEY + ": Dekoder ließ sich nicht wieder starten – bitte von Hand einschalten.");
        })
        .catch((e: unknown) => this.env.log("Ansichtswechsel: " + errText(e)));
    }, RETRY_MS);
  }
}
