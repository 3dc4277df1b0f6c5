// Header clock and accent colour.
import { el, load } from "../shell";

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
