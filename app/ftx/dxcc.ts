// Country of a call sign from the built-in prefix list, and its flag in the sprite.
import { DXCC_LIST } from "./dxcc-list";
import { FLAG_CELL, FLAG_SPRITE } from "./flags.generated";

let table: Map<string, string> | null = null;
let names: string[] = [];

// "DA-DR": same leading characters, the last one running through A–Z then 0–9.
const RUN = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
export function expandPrefixes(list: string): string[] {
  const out: string[] = [];
  for (const part of list.split(",")) {
    const m = /^([A-Z0-9]+)-([A-Z0-9]+)$/.exec(part.trim());
    if (!m) {
      if (part.trim()) out.push(part.trim());
      continue;
    }
    const [a, b] = [m[1]!, m[2]!];
    const head = a.slice(0, -1);
    const from = RUN.indexOf(a.slice(-1));
    const to = RUN.indexOf(b.slice(-1));
    if (b.slice(0, -1) !== head || from < 0 || to < from) continue;
    for (let i = from; i <= to; i++) out.push(head + RUN[i]);
  }
  return out;
}

function build(): Map<string, string> {
  const t = new Map<string, string>();
  names = [];
  for (const entry of DXCC_LIST) {
    const eq = entry.indexOf("=");
    const name = entry.slice(eq + 1);
    names.push(name);
    for (const p of expandPrefixes(entry.slice(0, eq))) t.set(p, name);
  }
  return t;
}

// DL/PA1ABC → DL; PA1ABC/P → PA1ABC; then the longest prefix of 4, 3, 2, 1 characters.
export function dxccOf(call: string): string | null {
  table ??= build();
  const parts = call.trim().toUpperCase().split("/").filter(Boolean);
  if (parts.length === 0) return null;
  let base = parts.reduce((a, b) => (b.length > a.length ? b : a));
  if (parts.length > 1 && parts[0]!.length < parts[1]!.length && parts[0]!.length <= 4) base = parts[0]!;
  for (let n = Math.min(4, base.length); n >= 1; n--) {
    const hit = table.get(base.slice(0, n));
    if (hit) return hit;
  }
  return null;
}

export const DXCC_COUNT = DXCC_LIST.length;

// 16 × 12 pixels per flag, 16 per row; countries that share a flag share its cell.
export function flagStyle(name: string): string {
  const i = FLAG_CELL[name];
  if (i === undefined) return "display:none";
  return `background-image:url(${FLAG_SPRITE});background-position:-${(i % 16) * 16}px -${Math.floor(i / 16) * 12}px`;
}
