// The settings panel, the log window and the reset button.
import { el } from "./dom";
import { initSettingsBlocks } from "./fold";
import { logShown } from "./log";
import { secretsReset } from "./secrets";
import { removeAllOwn } from "./storage";
import { toast } from "./toast";

const ARM_MS = 4000;
const RELOAD_MS = 800;

export function openPanel(open: boolean): void {
  const panel = el("setPanel");
  if (!panel) return;
  panel.hidden = !open;
  el("setBtn")?.classList.toggle("active", open);
}

function isOpen(id: string): boolean {
  const e = el(id);
  return !!e && !e.hidden;
}

// The one log box lives in the window while it is open, else in the console's "Protokoll" block.
export function logVisible(): boolean {
  if (isOpen("logWin")) return true;
  const mod = el("logMod");
  return !!mod && !mod.classList.contains("folded") && !!mod.closest(".view") && mod.offsetParent !== null;
}

function placeLog(): void {
  const box = el("logPane");
  const target = isOpen("logWin") ? el("logWinSlot") : el("logModSlot");
  if (box && target && box.parentElement !== target) target.append(box);
  logShown();
}

export function openLogWindow(open: boolean): void {
  const win = el("logWin");
  if (!win) return;
  win.hidden = !open;
  placeLog();
}

export function initPanel(): void {
  const panel = el("setPanel");
  const btn = el("setBtn");
  if (!panel || !btn) return;
  initSettingsBlocks(panel);
  btn.addEventListener("click", () => openPanel(!!panel.hidden));
  // Closes on a click anywhere outside (the button itself toggles).
  document.addEventListener("pointerdown", (e) => {
    const t = e.target as Node;
    if (!panel.hidden && !panel.contains(t) && !btn.contains(t)) openPanel(false);
  });
  document.addEventListener("keydown", (e) => {
    if (e.key !== "Escape") return;
    if (isOpen("logWin")) openLogWindow(false);
    else if (!panel.hidden) openPanel(false);
  });

  el("logWinBtn")?.addEventListener("click", () => {
    openPanel(false);
    openLogWindow(true);
  });
  const win = el("logWin");
  win?.querySelector(".close")?.addEventListener("click", () => openLogWindow(false));
  win?.addEventListener("pointerdown", (e) => {
    if (e.target === win) openLogWindow(false); // the backdrop beside the dialog
  });

  const reset = el<HTMLButtonElement>("resetAll");
  if (reset) {
    const label = reset.textContent ?? "";
    let armed: ReturnType<typeof setTimeout> | undefined;
    reset.addEventListener("click", () => {
      if (armed === undefined) {
        reset.textContent = "Wirklich zurücksetzen?";
        reset.classList.add("armed");
        armed = setTimeout(() => {
          armed = undefined;
          reset.textContent = label;
          reset.classList.remove("armed");
        }, ARM_MS);
        return;
      }
      clearTimeout(armed);
      removeAllOwn();
      void secretsReset();
      toast("Einstellungen zurückgesetzt. Die Seite wird neu geladen.");
      setTimeout(() => location.reload(), RELOAD_MS);
    });
  }
}

export function placeLogOnFold(): void {
  placeLog();
}
