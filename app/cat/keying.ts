// The transmit flag and its 3-minute bound: armed whenever the set goes to transmit, by any path.
import { emit } from "./hooks";
import { state } from "./state";

export const PTT_CUTOFF_MS = 180_000;

let cutTimer: ReturnType<typeof setTimeout> | undefined;
let onCutOff: () => void = () => {};

export function setCutOffHandler(fn: () => void): void {
  onCutOff = fn;
}

// Keying while already transmitting keeps the running bound; receive always disarms it.
export function setTx(on: boolean): void {
  if (on && !state.tx) {
    clearTimeout(cutTimer);
    cutTimer = setTimeout(() => {
      cutTimer = undefined;
      onCutOff();
    }, PTT_CUTOFF_MS);
  } else if (!on) {
    clearTimeout(cutTimer);
    cutTimer = undefined;
  }
  state.tx = on;
  emit("renderTx");
}

export const cutOffArmed = (): boolean => cutTimer !== undefined;

// Test seam.
export function resetKeying(): void {
  clearTimeout(cutTimer);
  cutTimer = undefined;
}
