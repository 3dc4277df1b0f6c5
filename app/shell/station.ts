// The own station in the header: call sign, and the locator when it is a valid one.

const LOCATOR = /^[A-R]{2}[0-9]{2}([A-X]{2})?$/i;

export function stationText(call: string, grid: string): string {
  const c = call.trim().toUpperCase();
  if (!c) return "";
  const g = grid.trim();
  if (!LOCATOR.test(g)) return c;
  return c + " " + g.slice(0, 4).toUpperCase() + g.slice(4).toLowerCase();
}

export function renderStation(): void {
  const out = document.getElementById("station");
  if (!out) return;
  const call = (document.getElementById("myCall") as HTMLInputElement | null)?.value ?? "";
  const grid = (document.getElementById("myGrid") as HTMLInputElement | null)?.value ?? "";
  const text = stationText(call, grid);
  out.textContent = text;
  out.hidden = text === "";
}
