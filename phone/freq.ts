// The frequency display: digits with their place values, and tuning by a finger swipe on a digit.
import { $, vibrate } from "./dom";
import { sendFreq } from "./sender";
import { CUR, tuningAllowed } from "./state";

export const F_MIN = 100_000;
export const F_MAX = 54_000_000;
const SWIPE_PX = 22; // one unit of the touched place
const MOVE_PX = 8; // below this a touch is a tap
const LOCAL_HOLD_MS = 700; // a status does not overwrite a value set here just now

export interface Digit {
  ch: string;
  place: number; // Hz per unit, 0 for the points
}

export function freqDigits(f: number): Digit[] {
  if (!f) return [..."-.---.--"].map((ch) => ({ ch, place: 0 }));
  const s = String(Math.round(f / 10)).padStart(6, "0");
  const out: Digit[] = [];
  for (let i = 0; i < s.length; i++) {
    const fromEnd = s.length - 1 - i;
    // points before the last five and the last two digits
    if (fromEnd === 4 || fromEnd === 1) out.push({ ch: ".", place: 0 });
    out.push({ ch: s[i]!, place: 10 * 10 ** fromEnd });
  }
  return out;
}

export const freqText = (f: number): string => freqDigits(f).map((d) => d.ch).join("");

export const clampF = (f: number): number => Math.min(F_MAX, Math.max(F_MIN, f));

// dy: finger movement in px, upward positive.
export function swipeFreq(f0: number, place: number, dy: number): number {
  const units = Math.trunc(dy / SWIPE_PX);
  return clampF(f0 + units * place);
}

let fingerOn = false;
let localAt = -Infinity;

export function showFreq(f: number): void {
  const box = $("freq");
  box.replaceChildren(
    ...freqDigits(f).map((d) => {
      const s = document.createElement("span");
      s.textContent = d.ch;
      if (d.place) {
        s.className = "dg";
        s.dataset.place = String(d.place);
      }
      return s;
    }),
  );
}

// Called by the status: a finger on a digit or a fresh local change wins.
export function statusFreq(f: number): void {
  if (fingerOn || performance.now() - localAt < LOCAL_HOLD_MS) return;
  showFreq(f);
}

export function localFreq(f: number): void {
  localAt = performance.now();
  CUR.f = f;
  showFreq(f);
}

export function initFreq(openKeypad: () => void): void {
  const box = $("freq");
  showFreq(0);
  let place = 0;
  let y0 = 0;
  let f0 = 0;
  let moved = false;
  let shown = 0;
  let id = -1;
  box.addEventListener("pointerdown", (e) => {
    const t = e.target instanceof HTMLElement ? e.target.closest<HTMLElement>(".dg") : null;
    if (!t || !tuningAllowed() || !CUR.f) return;
    e.preventDefault();
    box.setPointerCapture(e.pointerId);
    id = e.pointerId;
    fingerOn = true;
    place = Number(t.dataset.place);
    y0 = e.clientY;
    f0 = shown = CUR.f;
    moved = false;
    t.classList.add("sel");
  });
  box.addEventListener("pointermove", (e) => {
    if (!fingerOn || e.pointerId !== id) return;
    const dy = y0 - e.clientY;
    if (Math.abs(dy) >= MOVE_PX) moved = true;
    if (!moved || !tuningAllowed()) return;
    const f = swipeFreq(f0, place, dy);
    if (f === shown) return;
    shown = f;
    localFreq(f);
    box.querySelector(`.dg[data-place="${place}"]`)?.classList.add("sel");
    sendFreq(f);
    vibrate(4);
  });
  const end = (e: PointerEvent) => {
    if (!fingerOn || e.pointerId !== id) return;
    fingerOn = false;
    id = -1;
    for (const d of box.querySelectorAll(".sel")) d.classList.remove("sel");
    if (!moved && e.type === "pointerup" && tuningAllowed()) openKeypad();
  };
  box.addEventListener("pointerup", end);
  box.addEventListener("pointercancel", end);
}
