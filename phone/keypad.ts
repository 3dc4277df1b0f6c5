// The keypad dialog "Frequenz eingeben": entry in MHz (with comma, or below 100) or in kHz.
import { closeDialog, openDialog } from "./dialog";
import { F_MAX, F_MIN, localFreq } from "./freq";
import { send } from "./channel";

export const KEYS = ["1", "2", "3", "4", "5", "6", "7", "8", "9", ",", "0", "⌫"];
const MAX_DIGITS = 9;

export function keypadPress(entry: string, key: string): string {
  if (key === "⌫") return entry.slice(0, -1);
  if (key === ",") return entry.includes(",") ? entry : (entry || "0") + ",";
  if (/^\d$/.test(key)) return entry.replace(/\D/g, "").length < MAX_DIGITS ? entry + key : entry;
  return entry;
}

export function keypadValue(entry: string): number {
  const v = Number(entry.replace(",", "."));
  if (!entry || !Number.isFinite(v)) return 0;
  const hz = entry.includes(",") || v < 100 ? v * 1e6 : v * 1e3;
  return Math.round(hz / 10) * 10;
}

export const keypadValid = (f: number): boolean => f >= F_MIN && f <= F_MAX;

export function keypadHint(entry: string): string {
  if (!entry) return "MHz mit Komma (14,074) oder kHz (14074)";
  const f = keypadValue(entry);
  return keypadValid(f) ? "= " + (f / 1e6).toFixed(5).replace(".", ",") + " MHz" : "außerhalb 0,1 … 54 MHz";
}

export function openKeypad(): void {
  let entry = "";
  const box = document.createElement("div");
  box.className = "keypad";
  const disp = document.createElement("div");
  disp.id = "kpDisp";
  const hint = document.createElement("div");
  hint.id = "kpHint";
  const keys = document.createElement("div");
  keys.className = "kpKeys";
  const ok = document.createElement("button");
  ok.type = "button";
  ok.id = "kpOk";
  ok.textContent = "Übernehmen";
  const redraw = () => {
    disp.textContent = entry;
    hint.textContent = keypadHint(entry);
    ok.disabled = !keypadValid(keypadValue(entry));
  };
  for (const k of KEYS) {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = k;
    b.dataset.key = k;
    b.addEventListener("click", () => {
      entry = keypadPress(entry, k);
      redraw();
    });
    keys.append(b);
  }
  ok.addEventListener("click", () => {
    const f = keypadValue(entry);
    if (!keypadValid(f)) return;
    send({ t: "setf", f });
    localFreq(f);
    closeDialog();
  });
  box.append(disp, hint, keys, ok);
  redraw();
  openDialog("Frequenz eingeben", box);
}
