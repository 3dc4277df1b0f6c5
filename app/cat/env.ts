// What the CAT code needs from the page around it, in one place so unit tests can stand in for it.
import { currentView, log, toast } from "../shell";

export interface Env {
  log(text: string): void;
  toast(text: string): void;
  view(): string; // the current view key
  logLive(): boolean; // "Laufende Abfragen mitprotokollieren"
  liveInterval(): number; // ms between poll ticks
}

export const env: Env = {
  log,
  toast,
  view: () => (typeof document === "undefined" ? "console" : currentView()),
  logLive: () => (document.getElementById("logLive") as HTMLInputElement | null)?.checked ?? false,
  liveInterval: () => {
    const v = Number((document.getElementById("liveInterval") as HTMLSelectElement | null)?.value);
    return v === 250 || v === 1000 ? v : 500;
  },
};

export function setEnv(e: Partial<Env>): void {
  Object.assign(env, e);
}
