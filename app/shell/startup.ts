// Start-up in a fixed order of named steps; each subsystem registers into the step it belongs to.
import { errText } from "./dom";
import { log } from "./log";

export const START_STEPS = [
  "basics", // 1. shared helpers, radio state, CI-V basics
  "wiring", // 2. settings panel, folding, view switch
  "subsystems", // 3. every subsystem's own set-up, status line, version and clock checks
  "looks", // 4. accent colour, fonts, header clock
  "front", // 5. front panel pieces, foldable modules
  "restore", // 6. settings memory, then helper client, transmit part, …, the stored view
  "wake", // 7. sun mode, wake-up watcher
  "greeting", // 8. news notice or assistant, then the header fit
] as const;
export type StartStep = (typeof START_STEPS)[number];

const registry = new Map<StartStep, Array<[name: string, fn: () => unknown]>>();

export function onStart(step: StartStep, name: string, fn: () => unknown): void {
  registry.set(step, [...(registry.get(step) ?? []), [name, fn]]);
}

function failed(name: string, e: unknown): void {
  log("Startfehler (" + name + "): " + errText(e));
}

// A failing part is logged and the start goes on; asynchronous parts are not waited for.
export function runStart(): void {
  for (const step of START_STEPS) {
    for (const [name, fn] of registry.get(step) ?? []) {
      try {
        const r = fn();
        if (r instanceof Promise) r.catch((e: unknown) => failed(name, e));
      } catch (e) {
        failed(name, e);
      }
    }
  }
}
