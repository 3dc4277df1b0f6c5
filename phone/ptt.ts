// Push-to-talk: held, never latched; every way of letting go switches off, and a heartbeat runs while on.
import { channelOpen, micTracks, send } from "./channel";
import { $, vibrate } from "./dom";

const BEAT_MS = 300;

let on = false;
let beat: ReturnType<typeof setInterval> | null = null;

export const pttHeld = (): boolean => on;

// byApp: the application released it (`rel`), so no `ptt` goes back.
export function setPtt(v: boolean, byApp = false): void {
  if (v && !channelOpen()) return;
  if (v === on) return;
  on = v;
  for (const t of micTracks()) t.enabled = v;
  $<HTMLAudioElement>("audio").muted = v;
  $("ptt").classList.toggle("tx", v);
  $("pttText").textContent = v ? "SENDEN" : "PTT";
  if (v) {
    send({ t: "ptt", on: true });
    beat = setInterval(() => send({ t: "beat" }), BEAT_MS);
    vibrate(30);
  } else {
    if (beat !== null) clearInterval(beat);
    beat = null;
    if (!byApp) send({ t: "ptt", on: false });
    vibrate(15);
  }
}

export function initPtt(): void {
  const btn = $<HTMLButtonElement>("ptt");
  const off = () => setPtt(false);
  btn.addEventListener("pointerdown", (e) => {
    if (btn.disabled) return;
    e.preventDefault();
    try {
      btn.setPointerCapture(e.pointerId);
    } catch {
      // a pointer that is already gone releases through its own events
    }
    setPtt(true);
  });
  btn.addEventListener("pointerup", off);
  btn.addEventListener("pointercancel", off);
  btn.addEventListener("lostpointercapture", off);
  btn.addEventListener("contextmenu", (e) => e.preventDefault());
  const space = (e: KeyboardEvent) => e.code === "Space" || e.key === " ";
  let spaceHeld = false;
  document.addEventListener("keydown", (e) => {
    if (!space(e) || document.activeElement === $("pin")) return;
    e.preventDefault();
    // a hidden button (broadcast and PSK views) cannot be pressed by key either
    if (e.repeat || btn.disabled || btn.offsetParent === null) return;
    spaceHeld = true;
    setPtt(true);
  });
  document.addEventListener("keyup", (e) => {
    if (!space(e)) return;
    if (document.activeElement !== $("pin")) e.preventDefault();
    spaceHeld = false;
    off();
  });
  document.addEventListener("visibilitychange", () => {
    if (document.hidden) off();
  });
  window.addEventListener("pagehide", off);
  document.addEventListener("freeze", off);
  window.addEventListener("blur", () => {
    // the key-up of a space held while the window loses focus never arrives
    if (spaceHeld) off();
    spaceHeld = false;
  });
}
