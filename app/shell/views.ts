// The views: switching (setView), the per-view hooks other subsystems register, and the restore rule.
import { el, errText } from "./dom";
import { EngineSwitch, type Engine, type EngineKey, type Panorama } from "./engines";
import { log } from "./log";
import { load, loadJSON, save, saveJSON, isPlainObject } from "./storage";
import { toast } from "./toast";
import { MODE, recalledTuning, rememberTuning, sidebandTuning, type Tuning } from "./tuning";

export const VIEW_KEYS = ["console", "pn", "ssb", "ft8", "cw", "rtty", "sstv", "psk", "log", "nv", "am"] as const;
export type ViewKey = (typeof VIEW_KEYS)[number];

// Only these come back after a reload; the others (am among them) start in the console.
const RESTORABLE: ReadonlySet<string> = new Set(["ft8", "ssb", "pn", "cw", "psk", "sstv", "rtty", "log", "nv"]);

export function restoredView(stored: string | null): ViewKey {
  return stored !== null && RESTORABLE.has(stored) ? (stored as ViewKey) : "console";
}

export const isView = (v: string): v is ViewKey => (VIEW_KEYS as readonly string[]).includes(v);

// What the view change needs from the transceiver side. Until a set is connected, nothing happens.
export interface Radio {
  connected(): boolean;
  tuning(): Tuning | null; // current frequency, mode and data flag, when known
  tune(hz: number): void;
  setMode(mode: number, data: boolean): void;
  readAll(): void;
  stopTransmit(): void;
  setFilter(view: ViewKey): void;
  tuneStandardFtx(): void; // the band's standard FT8/FT4 frequency
  enterBroadcast(remembered: boolean): void; // picks the 49 m band outside broadcast bands
}

const NO_RADIO: Radio = {
  connected: () => false,
  tuning: () => null,
  tune() {},
  setMode() {},
  readAll() {},
  stopTransmit() {},
  setFilter() {},
  tuneStandardFtx() {},
  enterBroadcast() {},
};

let radio: Radio = NO_RADIO;
export function setRadio(r: Radio): void {
  radio = r;
}

const leaveHooks = new Map<ViewKey, Array<() => void>>();
const enterHooks = new Map<ViewKey, Array<() => void>>();
const drawHooks: Array<(v: ViewKey) => void> = [];
let panoPlacer: (v: ViewKey) => void = () => {};
let wfOnPanorama: (v: ViewKey) => boolean = () => false;

// Runs when the view is left for another one (not for a look into the log).
export function onViewLeave(v: ViewKey, fn: () => void): void {
  leaveHooks.set(v, [...(leaveHooks.get(v) ?? []), fn]);
}
// Runs after the view was shown (unfolding the FT8/FT4 block, redrawing the log, …).
export function onViewEnter(v: ViewKey, fn: () => void): void {
  enterHooks.set(v, [...(enterHooks.get(v) ?? []), fn]);
}
// Fits the view's drawings after it became visible.
export function onViewDraw(fn: (v: ViewKey) => void): void {
  drawHooks.push(fn);
}
export function setPanoramaPlacer(place: (v: ViewKey) => void, waterfallOnPanorama: (v: ViewKey) => boolean): void {
  panoPlacer = place;
  wfOnPanorama = waterfallOnPanorama;
}

export function usesPanorama(v: string): boolean {
  return v === "pn" || v === "am" || v === "ssb" || ((v === "cw" || v === "rtty" || v === "sstv") && wfOnPanorama(v));
}

export const viewEngines: Partial<Record<EngineKey, Engine>> = {};
let panorama: Panorama | null = null;
export function setPanorama(p: Panorama): void {
  panorama = p;
}
export const getPanorama = (): Panorama | null => panorama;

const engineSwitch = new EngineSwitch({
  engines: viewEngines,
  get panorama() {
    return panorama;
  },
  usesPanorama,
  decRest: () => (el<HTMLInputElement>("decRest")?.checked ?? false),
  currentView: () => currentView(),
  log,
});

export function viewSwitchEngines(v: ViewKey): Promise<void> {
  return engineSwitch.run(v);
}

export function currentView(): ViewKey {
  const v = document.body.dataset.viewPrev ?? "";
  return isView(v) ? v : "console";
}

const ONLY_CLASSES = ["ft8Only", "ssbOnly", "pnOnly", "amOnly", "cwOnly", "pskOnly", "logOnly", "nvOnly", "sstvOnly", "rttyOnly", "cwPn", "rttyPn", "sstvPn"];

export function bodyClasses(v: ViewKey): string[] {
  const c: string[] = [];
  if (v === "pn" || v === "am") c.push("pnOnly");
  if (v !== "console" && v !== "pn") c.push(v + "Only");
  if ((v === "cw" || v === "rtty" || v === "sstv") && wfOnPanorama(v)) c.push(v + "Pn");
  return c;
}

const QRG_KEY = "ravik-view-qrg";
const MODE_DELAY_MS = 180;
const FTX_STANDARD_DELAY_MS = 150;
const MODE_TOAST_PREFIX = "Funkgerät auf ";

let peekFrom: ViewKey | null = null; // the view the log was looked into from

function run(fns: Array<() => void> | undefined): void {
  for (const fn of fns ?? []) {
    try {
      fn();
    } catch (e) {
      log("Ansichtswechsel: " + errText(e));
    }
  }
}

function setModeFor(v: ViewKey): void {
  const udToast = MODE_TOAST_PREFIX + "U-D (USB digital) gestellt.";
  if (v === "ssb") {
    const t = radio.tuning();
    if (!t) return;
    const sb = sidebandTuning(t.f);
    radio.setMode(sb.m, sb.d);
    toast(MODE_TOAST_PREFIX + sb.label + " gestellt.");
  } else if (v === "ft8" || v === "cw" || v === "rtty") {
    radio.setMode(MODE.USB, true);
    toast(udToast);
  } else if (v === "am") {
    radio.setMode(MODE.AM, false);
    toast(MODE_TOAST_PREFIX + "AM gestellt.");
  }
}

export function setView(v: ViewKey): void {
  const prev = currentView();
  const started = document.body.dataset.viewPrev !== undefined;
  const changed = started && prev !== v;
  const connected = radio.connected();
  const memory = loadJSON(QRG_KEY, isPlainObject) ?? {};

  // 1. remember the left view's tuning
  if (changed && connected) {
    const t = radio.tuning();
    if (t && t.f > 0) saveJSON(QRG_KEY, rememberTuning(memory, prev, t));
  }

  // 2. stop what belongs to the left view; a look into the log stops nothing
  if (changed && v !== "log") {
    const left = prev === "log" && peekFrom ? peekFrom : prev;
    if (left !== v) run(leaveHooks.get(left));
  }
  if (v === "log") {
    if (prev !== "log") peekFrom = started ? prev : null;
  } else {
    peekFrom = null;
  }

  // 3. show the view
  if ((v === "am" || v === "nv") && connected) radio.stopTransmit();
  document.body.classList.remove(...ONLY_CLASSES);
  document.body.classList.add(...bodyClasses(v));
  document.body.dataset.viewPrev = v;
  panoPlacer(v);

  // 4. receivers
  void viewSwitchEngines(v);

  // 5. the transceiver's mode for the view
  const remembered = recalledTuning(memory, v);
  if (changed && connected) {
    setModeFor(v);
    if (v === "am") radio.enterBroadcast(remembered !== null);
    if (v === "ft8" && !remembered) {
      setTimeout(() => {
        if (currentView() === "ft8" && radio.connected()) radio.tuneStandardFtx();
      }, FTX_STANDARD_DELAY_MS);
    }
  }

  // 6. mark, store, fit, filter
  for (const b of document.querySelectorAll<HTMLElement>("[data-view-btn]")) {
    b.classList.toggle("active", b.dataset.viewBtn === v);
  }
  save("ravik-view", v);
  for (const fn of drawHooks) fn(v);
  if (connected) radio.setFilter(v);
  run(enterHooks.get(v));

  // 7. the new view's remembered tuning, or a fresh read of the whole state for the console
  if (changed && connected) {
    if (remembered) {
      const now = radio.tuning();
      if (!now || Math.abs(now.f - remembered.f) > 1) radio.tune(remembered.f);
      setTimeout(() => {
        if (currentView() === v && radio.connected()) radio.setMode(remembered.m, remembered.d);
      }, MODE_DELAY_MS);
      log("Ansicht " + v + ": " + (remembered.f / 1e6).toFixed(3) + " MHz wiederhergestellt.");
    } else if (v === "console") {
      radio.readAll();
    }
  }
}

export function enterStoredView(): void {
  setView(restoredView(load("ravik-view")));
}
