// The settings memory: restores controls from storage at start and stores every change.
import { el } from "./dom";
import { SECRET_IDS, SETTINGS, type Triple } from "./settings-list";
import { load, save } from "./storage";

type Control = HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement;

// Whether the control would take the stored text as it is; anything else keeps the default.
export function takesValue(c: Control, text: string): boolean {
  if (c instanceof HTMLSelectElement) return Array.from(c.options).some((o) => o.value === text);
  if (c instanceof HTMLInputElement && (c.type === "number" || c.type === "range")) {
    if (text.trim() === "" || !Number.isFinite(Number(text))) return c.type === "number" && text === "";
    const n = Number(text);
    if (c.min !== "" && n < Number(c.min)) return false;
    if (c.max !== "" && n > Number(c.max)) return false;
    return true;
  }
  if (c.maxLength >= 0 && text.length > c.maxLength) return false;
  return true;
}

function boundTriples(): Array<[Triple, Control]> {
  const out: Array<[Triple, Control]> = [];
  for (const t of SETTINGS) {
    if (SECRET_IDS.has(t[1])) continue;
    const c = el(t[1]) as Control | null;
    if (c) out.push([t, c]);
  }
  return out;
}

export function restoreSettings(): void {
  for (const [[key, , kind], c] of boundTriples()) {
    const text = load(key);
    if (text === null) continue;
    if (kind === "checked") (c as HTMLInputElement).checked = text === "1";
    else if (takesValue(c, text)) c.value = text;
  }
}

export function bindSettings(): void {
  for (const [[key, , kind], c] of boundTriples()) {
    c.addEventListener("change", () => {
      save(key, kind === "checked" ? ((c as HTMLInputElement).checked ? "1" : "0") : c.value);
    });
  }
}
