// The pop-up line: 5 s per message, dismissed by dragging it upwards.
import { maskSecrets } from "./secrets";

const SHOW_MS = 5000;
const AFTER_DRAG_MS = 2500;
const DISMISS_PX = 30;

let box: HTMLElement | null = null;
let timer: ReturnType<typeof setTimeout> | undefined;

function hide(): void {
  clearTimeout(timer);
  if (!box) return;
  box.classList.remove("show");
  box.style.transform = "";
}

function hideIn(ms: number): void {
  clearTimeout(timer);
  timer = setTimeout(hide, ms);
}

export function toast(text: string): void {
  box ??= document.getElementById("toast");
  if (!box) return;
  box.textContent = maskSecrets(text);
  box.style.transform = "";
  box.classList.add("show");
  hideIn(SHOW_MS);
}

export function initToast(): void {
  box = document.getElementById("toast");
  const b = box;
  if (!b) return;
  let startY: number | null = null;
  b.addEventListener("pointerdown", (e) => {
    startY = e.clientY;
    b.setPointerCapture(e.pointerId);
    clearTimeout(timer);
  });
  b.addEventListener("pointermove", (e) => {
    if (startY === null) return;
    const dy = Math.min(0, e.clientY - startY);
    if (dy < -DISMISS_PX) {
      startY = null;
      hide();
      return;
    }
    b.style.transform = `translateY(${dy}px)`;
  });
  const release = () => {
    if (startY === null) return;
    startY = null;
    b.style.transform = "";
    hideIn(AFTER_DRAG_MS);
  };
  b.addEventListener("pointerup", release);
  b.addEventListener("pointercancel", release);
}
