// The tuning knob: finger angle around the centre, one detent per full 15°, and the step button.
import { send } from "./channel";
import { $, vibrate } from "./dom";
import { save, STEPS, storedStep } from "./store";
import { tuningAllowed } from "./state";

const DETENT_DEG = 15;

export const wrapDeg = (d: number): number => ((((d + 180) % 360) + 360) % 360) - 180;

// Adds up angle changes; whole detents leave, the remainder stays until the finger lifts.
export class KnobTurn {
  private last: number | null = null;
  private rest = 0;
  turned = 0; // picture angle

  start(angle: number): void {
    this.last = angle;
    this.rest = 0;
  }

  move(angle: number): number {
    if (this.last === null) return 0;
    const d = wrapDeg(angle - this.last);
    this.last = angle;
    this.turned += d;
    this.rest += d;
    const n = Math.trunc(this.rest / DETENT_DEG);
    this.rest -= n * DETENT_DEG;
    return n;
  }

  end(): void {
    this.last = null;
    this.rest = 0;
  }
}

export const stepLabel = (s: number): string => (s >= 1000 ? `${s / 1000} kHz` : `${s} Hz`);
export const nextStep = (s: number): number => STEPS[(STEPS.indexOf(s) + 1) % STEPS.length]!;

let step = 100;

export function initKnob(): void {
  const knob = $("knob");
  const disc = $("knobDisc");
  const turn = new KnobTurn();
  let id = -1;
  const angle = (e: PointerEvent) => {
    const r = knob.getBoundingClientRect();
    return (Math.atan2(e.clientY - (r.top + r.height / 2), e.clientX - (r.left + r.width / 2)) * 180) / Math.PI;
  };
  knob.addEventListener("pointerdown", (e) => {
    if (!tuningAllowed()) return;
    e.preventDefault();
    knob.setPointerCapture(e.pointerId);
    id = e.pointerId;
    turn.start(angle(e));
  });
  knob.addEventListener("pointermove", (e) => {
    if (e.pointerId !== id) return;
    const n = turn.move(angle(e));
    disc.style.transform = `rotate(${turn.turned}deg)`;
    if (!n || !tuningAllowed()) return;
    send({ t: "tune", n, step });
    vibrate(4);
  });
  const end = (e: PointerEvent) => {
    if (e.pointerId !== id) return;
    id = -1;
    turn.end();
  };
  knob.addEventListener("pointerup", end);
  knob.addEventListener("pointercancel", end);

  step = storedStep();
  const btn = $("stepBtn");
  const show = () => ($("stepVal").textContent = stepLabel(step));
  show();
  btn.addEventListener("click", () => {
    step = nextStep(step);
    save("ravikr-step", String(step));
    show();
  });
}
