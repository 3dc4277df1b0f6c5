// Header clock, accent colour, fonts and sun mode.
import { el, load, save } from "../shell";

// Minutes east of UTC → the local clock's label.
export function clockLabel(eastMin: number): string {
  return eastMin === 60 ? "MEZ" : eastMin === 120 ? "MESZ" : "Ortszeit";
}

const hms = (h: number, m: number, s: number): string => [h, m, s].map((v) => String(v).padStart(2, "0")).join(":");

let clockTimer: ReturnType<typeof setTimeout> | undefined;
export function hdrClockTick(): void {
  const now = new Date();
  const utc = el("hdrClock");
  const local = el("hdrLocal");
  if (utc) {
    utc.hidden = false;
    utc.textContent = hms(now.getUTCHours(), now.getUTCMinutes(), now.getUTCSeconds()) + " UTC";
  }
  if (local) {
    local.hidden = false;
    local.textContent = hms(now.getHours(), now.getMinutes(), now.getSeconds()) + " " + clockLabel(-now.getTimezoneOffset());
  }
  clearTimeout(clockTimer);
  clockTimer = setTimeout(hdrClockTick, 1000 - now.getMilliseconds() + 5);
}

export const ACCENTS: Readonly<Record<string, { name: string; main: string; light: string }>> = {
  orange: { name: "Orange", main: "#ffb547", light: "#ffd27a" },
  gelb: { name: "Gelb", main: "#ffd84a", light: "#ffeaa0" },
  gruen: { name: "Grün", main: "#5fe08a", light: "#a8f0bd" },
  tuerkis: { name: "Türkis", main: "#3fd6e0", light: "#9beef3" },
  blau: { name: "Blau", main: "#6ea8ff", light: "#a9caff" },
  violett: { name: "Violett", main: "#c08cff", light: "#dcc0ff" },
  pink: { name: "Pink", main: "#ff7ac6", light: "#ffb3df" },
  weiss: { name: "Weiß", main: "#e8eef4", light: "#ffffff" },
};

const rgb = (hex: string): [number, number, number] => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)) as [number, number, number];

export function luminance(hex: string): number {
  const lin = (c: number): number => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  const [r, g, b] = rgb(hex).map(lin) as [number, number, number];
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

// Unknown keys fall back to orange; null reads the stored choice.
export function accentApply(key: string | null): string {
  const k = key ?? load("ravik-accent") ?? "orange";
  const a = ACCENTS[Object.hasOwn(ACCENTS, k) ? k : "orange"]!;
  const [r, g, b] = rgb(a.main);
  const st = document.documentElement.style;
  st.setProperty("--acc", a.main);
  st.setProperty("--acc-light", a.light);
  st.setProperty("--acc-rgb", r + "," + g + "," + b);
  st.setProperty("--acc-dim", "rgb(" + [r, g, b].map((c) => Math.round(c * 0.42)).join(",") + ")");
  const text = luminance(a.main) > 0.65 ? "#000" : "#fff";
  st.setProperty("--acc-text", text);
  return text;
}

// Text and number fonts; an unknown stored choice falls back to the default.
export const UI_FONTS: Readonly<Record<string, { name: string; stack: string }>> = {
  barlow: { name: "Barlow", stack: '"Barlow", system-ui, sans-serif' },
  segoe: { name: "Segoe UI", stack: '"Segoe UI", system-ui, sans-serif' },
  bahn: { name: "Bahnschrift", stack: '"Bahnschrift", "DIN Alternate", system-ui, sans-serif' },
  system: { name: "System", stack: "system-ui, sans-serif" },
};
export const DIG_FONTS: Readonly<Record<string, { name: string; stack: string }>> = {
  bahn: UI_FONTS.bahn!,
  barlow: UI_FONTS.barlow!,
  segoe: UI_FONTS.segoe!,
  pixel: { name: "Pixel (AtariST Ravik)", stack: '"AtariST Ravik", ui-monospace, monospace' },
};

export function fontChoice(table: Readonly<Record<string, unknown>>, stored: string | null, def: string): string {
  return stored !== null && Object.hasOwn(table, stored) ? stored : def;
}

export function fontApply(): void {
  const ui = fontChoice(UI_FONTS, load("ravik-font-ui"), "barlow");
  const dig = fontChoice(DIG_FONTS, load("ravik-font-dig"), "bahn");
  const st = document.documentElement.style;
  st.setProperty("--font-ui", UI_FONTS[ui]!.stack);
  st.setProperty("--font-dig", DIG_FONTS[dig]!.stack);
  for (const [id, v] of [["fontUi", ui], ["fontDig", dig]] as const) {
    const sel = el<HTMLSelectElement>(id);
    if (sel) sel.value = v;
  }
  // Widths change with the font: the header and the drawings fit themselves again.
  window.dispatchEvent(new Event("resize"));
}

export function sunApply(on: boolean): void {
  document.documentElement.classList.toggle("sun", on);
  const sw = el<HTMLInputElement>("sunOn");
  if (sw) sw.checked = on;
  const b = el("sunBtn");
  if (b) {
    b.classList.toggle("active", on);
    b.setAttribute("aria-pressed", String(on));
  }
}

const options = (table: Readonly<Record<string, { name: string }>>): string =>
  Object.entries(table)
    .map(([k, v]) => `<option value="${k}">${v.name}</option>`)
    .join("");

export const LOOKS_HTML = `<label class="row">Akzentfarbe <select id="accentSel">${options(ACCENTS)}</select></label>
<label class="row">Schrift <select id="fontUi">${options(UI_FONTS)}</select></label>
<label class="row">Schrift der Zahlen <select id="fontDig">${options(DIG_FONTS)}</select></label>
<label class="sw" title="Helles Farbschema mit hohem Kontrast für Tageslicht"><input type="checkbox" id="sunOn"> Sonnenlicht-Modus</label>`;

// The "Darstellung" block: accent, fonts and sun mode, each stored at once.
export function wireLooks(): void {
  const blk = document.querySelector("#setLooks .blk");
  if (blk && !el("accentSel")) blk.innerHTML = LOOKS_HTML;
  const acc = el<HTMLSelectElement>("accentSel");
  if (acc) {
    acc.value = fontChoice(ACCENTS, load("ravik-accent"), "orange");
    acc.addEventListener("change", () => {
      save("ravik-accent", acc.value);
      accentApply(acc.value);
    });
  }
  for (const [id, key] of [["fontUi", "ravik-font-ui"], ["fontDig", "ravik-font-dig"]] as const) {
    el<HTMLSelectElement>(id)?.addEventListener("change", (e) => {
      save(key, (e.target as HTMLSelectElement).value);
      fontApply();
    });
  }
  const setSun = (on: boolean): void => {
    save("ravik-sun", on ? "1" : "0");
    sunApply(on);
  };
  el<HTMLInputElement>("sunOn")?.addEventListener("change", (e) => setSun((e.target as HTMLInputElement).checked));
  const b = el("sunBtn");
  if (b) {
    b.hidden = false;
    b.title = "Sonnenlicht-Modus";
    b.setAttribute("aria-label", "Sonnenlicht-Modus");
    b.addEventListener("click", () => setSun(!document.documentElement.classList.contains("sun")));
  }
}
