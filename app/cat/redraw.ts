// Redraw helpers: polling redraws twice a second, and every write makes the browser lay the page out again,
// so text, markup and classes are written only when they change.

export function setTxt(e: HTMLElement | null, text: string): void {
  if (e && e.textContent !== text) e.textContent = text;
}

// Markup is compared with what was last written here, since the browser's serialisation differs.
const lastHtml = new WeakMap<HTMLElement, string>();
export function setHtml(e: HTMLElement | null, html: string): void {
  if (!e || lastHtml.get(e) === html) return;
  e.innerHTML = html;
  lastHtml.set(e, html);
}

export function setCls(e: Element | null, name: string, on: boolean): void {
  if (e && e.classList.contains(name) !== on) e.classList.toggle(name, on);
}
