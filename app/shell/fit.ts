// Keeps the header on one line: shorter labels, view buttons into "☰", then fewer extras.

const MOVE_ORDER = ["am", "nv", "log", "psk", "sstv", "rtty", "cw", "ft8", "ssb", "pn"];
const ECONOMY = ["eco-ver", "eco-time", "eco-btns", "eco-call", "eco-clock"];
const DEBOUNCE_MS = 120;

function overflows(e: HTMLElement | null): boolean {
  return !!e && e.scrollWidth > e.clientWidth + 1;
}

function parts() {
  return {
    hdr: document.getElementById("hdr"),
    right: document.getElementById("hdrRight"),
    bar: document.getElementById("viewBar"),
    more: document.getElementById("viewMore"),
    menu: document.getElementById("viewMenu"),
  };
}

export function markMore(): void {
  const { more, menu } = parts();
  if (!more || !menu) return;
  const hidden = Array.from(menu.querySelectorAll<HTMLElement>("[data-view-btn]"));
  more.hidden = hidden.length === 0;
  more.classList.toggle("active", hidden.some((b) => b.classList.contains("active")));
  more.title = hidden.length ? "Weitere Ansichten: " + hidden.map((b) => b.dataset.label ?? b.textContent).join(", ") : "";
}

export function viewFit(): void {
  const { hdr, right, bar, more, menu } = parts();
  if (!hdr || !bar || !menu || !more) return;
  hdr.classList.remove("fit-short", "fit-noconn", ...ECONOMY);
  // Back into the bar in their original order, before the "☰" button.
  const inMenu = Array.from(menu.querySelectorAll<HTMLElement>("[data-view-btn]"));
  inMenu.sort((a, b) => Number(a.dataset.order) - Number(b.dataset.order));
  for (const b of inMenu) {
    const next = Array.from(bar.querySelectorAll<HTMLElement>("[data-view-btn]")).find(
      (x) => Number(x.dataset.order) > Number(b.dataset.order),
    );
    bar.insertBefore(b, next ?? more);
  }
  more.hidden = true;
  const tight = () => overflows(hdr) || overflows(right) || overflows(bar);

  const steps: Array<() => void> = [() => hdr.classList.add("fit-short"), () => hdr.classList.add("fit-noconn")];
  for (const key of MOVE_ORDER) {
    steps.push(() => {
      const b = bar.querySelector<HTMLElement>(`[data-view-btn="${key}"]`);
      if (!b) return;
      menu.prepend(b);
      more.hidden = false;
    });
  }
  for (const cls of ECONOMY) steps.push(() => hdr.classList.add(cls));
  for (const step of steps) {
    if (!tight()) break;
    step();
  }
  markMore();
}

let timer: ReturnType<typeof setTimeout> | undefined;
export function viewFitSoon(): void {
  clearTimeout(timer);
  timer = setTimeout(viewFit, DEBOUNCE_MS);
}
