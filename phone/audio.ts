// Volume and noise reduction: both act at the PC, the phone only sends and remembers.
import { send } from "./channel";
import { $ } from "./dom";
import { save, storedVol } from "./store";

const NR_HOLD_MS = 1500;
let nrChangedAt = -Infinity;

export const volume = (): number => Number($<HTMLInputElement>("vol").value);

export function initAudio(): void {
  const vol = $<HTMLInputElement>("vol");
  vol.value = String(storedVol());
  vol.addEventListener("input", () => {
    send({ t: "vol", v: Number(vol.value) / 50 });
    save("ravikr-vol2", vol.value);
  });
  const nr = $<HTMLInputElement>("nr");
  nr.addEventListener("change", () => {
    nrChangedAt = performance.now();
    send({ t: "nr", on: nr.checked });
  });
}

export function statusNr(on: boolean): void {
  if (performance.now() - nrChangedAt < NR_HOLD_MS) return;
  $<HTMLInputElement>("nr").checked = on;
}
