// The tuner button: the first tap arms it for 3 s, the second one starts the tuning run at the PC.
import { send } from "./channel";
import { $, vibrate } from "./dom";

const ARM_MS = 3000;
let armed: ReturnType<typeof setTimeout> | null = null;

function disarm(): void {
  if (armed !== null) clearTimeout(armed);
  armed = null;
  $("tunerBtn").classList.remove("arm");
  $("tunerText").textContent = "Tuner";
}

export function tunerState(enabled: boolean, led: boolean): void {
  const b = $<HTMLButtonElement>("tunerBtn");
  b.disabled = !enabled;
  if (!enabled) disarm();
  $("tunerLed").classList.toggle("on", led);
}

export function initTuner(): void {
  const b = $<HTMLButtonElement>("tunerBtn");
  b.addEventListener("click", () => {
    if (b.disabled) return;
    if (armed === null) {
      b.classList.add("arm");
      $("tunerText").textContent = "Abstimmen?";
      armed = setTimeout(disarm, ARM_MS);
      return;
    }
    disarm();
    send({ t: "atu" });
    vibrate(20);
  });
}
