// Small page helpers: element lookup, vibration where the device has it, the message line.
export function $<T extends HTMLElement = HTMLElement>(id: string): T {
  const e = document.getElementById(id);
  if (!e) throw new Error(`#${id} fehlt`);
  return e as T;
}

export function vibrate(ms: number): void {
  try {
    navigator.vibrate?.(ms);
  } catch {
    // some browsers throw without a user gesture
  }
}

export function showMsg(text: string): void {
  const m = $("msg");
  m.textContent = text;
  m.hidden = !text;
}

export function errText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}
