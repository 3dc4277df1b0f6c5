// Small shared helpers every part of the page uses.

export const INSECURE_MSG =
  "Die Seite ist über http:// geöffnet. Chrome erlaubt USB-Schnittstelle und Soundkarte nur bei https://, über localhost oder als lokal geöffnete Datei. Bitte die Seite per https bereitstellen oder die Datei direkt vom PC öffnen.";

export function el<T extends HTMLElement = HTMLElement>(id: string): T | null {
  return document.getElementById(id) as T | null;
}

export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

const ENTITIES: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

// Also quotes, so the result is safe inside attribute values too.
export function esc(text: unknown): string {
  return String(text).replace(/[&<>"']/g, (c) => ENTITIES[c]!);
}

export function errText(e: unknown): string {
  if (e instanceof Error) return e.message;
  return String(e);
}
