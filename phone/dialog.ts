// One dialog at a time: a title, a close button, closing by a tap beside the box or by Escape.
import { $, vibrate } from "./dom";

let closer: (() => void) | null = null;

export function openDialog(title: string, body: HTMLElement, onClose?: () => void): void {
  closeDialog();
  $("dlgTitle").textContent = title;
  $("dlgBody").replaceChildren(body);
  $("dlg").hidden = false;
  closer = onClose ?? null;
}

export function closeDialog(): void {
  const d = $("dlg");
  if (d.hidden) return;
  d.hidden = true;
  $("dlgBody").replaceChildren();
  const c = closer;
  closer = null;
  c?.();
}

export const dialogOpen = (): boolean => !$("dlg").hidden;

// A list of choices; a choice vibrates, runs and closes.
export function choiceDialog(title: string, items: Array<{ label: string; current: boolean; pick: () => void }>): void {
  const list = document.createElement("div");
  list.className = "choices";
  for (const it of items) {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = it.label;
    if (it.current) b.classList.add("cur");
    b.addEventListener("click", () => {
      vibrate(8);
      it.pick();
      closeDialog();
    });
    list.append(b);
  }
  openDialog(title, list);
}

export function initDialog(): void {
  const d = $("dlg");
  $("dlgClose").addEventListener("click", closeDialog);
  d.addEventListener("pointerdown", (e) => {
    if (e.target === d) closeDialog();
  });
  document.addEventListener("keydown", (e) => {
    if (e.key === "Escape") closeDialog();
  });
}
