// S-meter and power bar: segment counts from the status, drawn as lit segments.
import { $ } from "./dom";

const S_SEGS = 18;
const S_ARROWS = 6;
const S9 = 49.8;
const P_SEGS = 20;

export function sLit(pct: number): { segs: number; arrows: number } {
  const p = Number.isFinite(pct) ? Math.min(100, Math.max(0, pct)) : 0;
  if (p <= S9) return { segs: Math.round((p / S9) * S_SEGS), arrows: 0 };
  return { segs: S_SEGS, arrows: Math.round(((p - S9) / (100 - S9)) * S_ARROWS) };
}

export function initMeters(): void {
  const s = $("sBar");
  for (let i = 0; i < S_SEGS + S_ARROWS; i++) {
    const d = document.createElement("i");
    if (i >= 10 && i < S_SEGS) d.className = "hi";
    if (i >= S_SEGS) d.className = "arr";
    s.append(d);
  }
  const p = $("pBar");
  for (let i = 0; i < P_SEGS; i++) p.append(document.createElement("i"));
  const label = (box: HTMLElement, text: string, at: number, red = false) => {
    const l = document.createElement("span");
    l.textContent = text;
    l.style.left = `${at}%`;
    l.className = (red ? "red " : "") + (at > 97 ? "end" : "");
    box.append(l);
  };
  for (const v of [1, 3, 5, 7, 9]) label($("sScale"), String(v), (v / 9) * 50);
  for (const v of [11, 13, 15]) label($("sScale"), `+${(v - 9) * 10}`, 50 + ((v - 9) / 6) * 50, true);
  for (const v of [1, 5, 10, 20]) label($("pScale"), String(v), ((v - 0.5) / 20) * 100);
  drawMeters(false, 0, 0);
}

export function drawMeters(tx: boolean, pct: number, w: number): void {
  const lit = tx ? { segs: 0, arrows: 0 } : sLit(pct);
  const segs = $("sBar").children;
  for (let i = 0; i < segs.length; i++) {
    segs[i]!.classList.toggle("on", i < S_SEGS ? i < lit.segs : i - S_SEGS < lit.arrows);
  }
  const watts = tx && Number.isFinite(w) ? Math.round(w) : 0;
  const ps = $("pBar").children;
  for (let i = 0; i < ps.length; i++) ps[i]!.classList.toggle("on", i < watts);
}
