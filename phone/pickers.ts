// Band, mode and PC-view pickers: a dialog of choices built from the configuration and the last status.
import { send } from "./channel";
import { choiceDialog } from "./dialog";
import { $ } from "./dom";
import { CFG, CUR } from "./state";

const SHORTWAVE_TOP = 30_000_000;

export interface Choice {
  label: string;
  current: boolean;
  msg: { t: string } & Record<string, unknown>;
}

export function bandChoices(): { title: string; items: Choice[] } {
  if (CUR.bc && CFG.bcBands.length) {
    return {
      title: "Rundfunkband",
      items: CFG.bcBands.map((b) => ({ label: b.l, current: b.n === CUR.bcN, msg: { t: "band", n: b.n, bc: true } })),
    };
  }
  const ssb = CUR.layout === "ssb";
  let bands = CFG.bands;
  if (ssb && CFG.plan.length) {
    bands = bands.filter((n) => CFG.plan.some((p) => p && String(p.n) === n && typeof p.hi === "number" && p.hi <= SHORTWAVE_TOP));
  }
  return {
    title: ssb ? "Band (Kurzwelle)" : "Band",
    items: bands.map((n) => ({ label: `${n} m`, current: n === CUR.band, msg: { t: "band", n } })),
  };
}

export function modeChoices(): Choice[] {
  const modes = CUR.layout === "ssb" ? ["LSB", "USB"] : CFG.modes;
  return modes.map((m) => ({ label: m, current: m === CUR.mode, msg: { t: "mode", m } }));
}

export function viewChoices(): Choice[] {
  return CFG.views.map((v) => ({ label: v.n, current: v.v === CUR.vw, msg: { t: "view", v: v.v } }));
}

const open = (title: string, items: Choice[]) =>
  choiceDialog(
    title,
    items.map((c) => ({ label: c.label, current: c.current, pick: () => send(c.msg) })),
  );

export function initPickers(): void {
  $("bandBtn").addEventListener("click", () => {
    const c = bandChoices();
    open(c.title, c.items);
  });
  $("modeBtn").addEventListener("click", () => open("Betriebsart", modeChoices()));
  $("viewBtn").addEventListener("click", () => {
    if (CFG.views.length) open("Ansicht am PC", viewChoices());
  });
}
