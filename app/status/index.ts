// Status line, header clock and accent, window controls, version check and news notice.
import { autoRe, isConnected, forceReceive, disconnectPort } from "../cat";
import { bridge } from "../client";
import { clk, clockCheck } from "../clock";
import { ftx, ftxStop, tx, txStopAll } from "../ftx";
import { currentView, el, getPanorama, load, onStart, setView, sleep } from "../shell";
import { IDLE, stItems, stMarkup, type ItemKey, type StatusState } from "./line";
import { onQuitStop, wireWindowButtons } from "./quit";
import { newsAtStart, newsClose, newsOpen, updStart } from "./version";
import { accentApply, fontApply, hdrClockTick, sunApply, wireLooks } from "./looks";
import { wireDeviceLabels } from "./devices";
import { fileBannerCheck, gpuCheck } from "./hints";
import { wakeStart } from "./wake";
import { ABOUT_HTML, DIALOGS_HTML } from "./markup";
import "./status.css";

export { appQuit, appMinimize, stationStop, onQuitStop, setCloseWindow } from "./quit";
export { updCheck, verNewer, readVersion, WHATS_NEW } from "./version";
export { stItems, stMarkup, type StatusState, type Item } from "./line";
export { accentApply, hdrClockTick, clockLabel, luminance, ACCENTS, fontApply, sunApply, UI_FONTS, DIG_FONTS } from "./looks";
export { ensureDeviceLabels } from "./devices";
export { fileBannerCheck, isSoftwareRenderer } from "./hints";
export { wakeRestart, onWakeRestart, WakeWatch, type WakeSources } from "./wake";

const FIRST_MS = 300;
const EVERY_MS = 1000;

type Providers = { [K in keyof StatusState]?: () => StatusState[K] };
const providers: Providers = {};

// A subsystem hands in how to read its part of the line; until then the part shows as off.
export function statusProvide<K extends keyof StatusState>(part: K, read: () => StatusState[K]): void {
  (providers as Record<K, () => StatusState[K]>)[part] = read;
}

function readState(): StatusState {
  const s = { ...IDLE };
  for (const k of Object.keys(providers) as Array<keyof StatusState>) {
    try {
      (s as Record<string, unknown>)[k] = providers[k]!();
    } catch {
      // a broken provider leaves its part as off
    }
  }
  return s;
}

let drawn = "";
export function stRender(): void {
  const box = el("statusLine");
  if (!box) return;
  const html = stMarkup(stItems(readState()));
  if (html === drawn) return;
  drawn = html;
  box.innerHTML = html;
}

const RECEIVER_VIEWS: ReadonlySet<string> = new Set(["ft8", "cw", "rtty", "sstv"]);

function openSettings(): void {
  if (el("setPanel")?.hidden) el("setBtn")?.click();
}

const CLICKS: Record<ItemKey, () => void> = {
  ravik: () => el("connectTab")?.click(),
  br: openSettings,
  clk: () => void clockCheck(true),
  qrzdl: () => setView("log"),
  rx: () => {
    if (!RECEIVER_VIEWS.has(currentView())) setView("ft8");
  },
  pn: () => setView("pn"),
  qrz: openSettings,
  psk: openSettings,
  gt: openSettings,
  ant: () => setView("nv"),
  keys: () => dialog("keysDlg", true),
};

function dialog(id: string, open: boolean): void {
  const d = el(id);
  if (d) d.hidden = !open;
}

// Static dialogs close with Escape, a click beside the box, or "✕".
function wireDialogs(): void {
  const ids = ["wiringDlg", "keysDlg", "newsDlg"];
  const close = (id: string): void => (id === "newsDlg" ? newsClose() : dialog(id, false));
  for (const id of ids) {
    const d = el(id);
    if (!d) continue;
    d.addEventListener("click", (e) => {
      const t = e.target as HTMLElement;
      if (t === d || t.closest(".close, [data-close]")) close(id);
    });
  }
  document.addEventListener("keydown", (e) => {
    if (e.key !== "Escape") return;
    for (const id of ids) if (!el(id)?.hidden) close(id);
  });
  el("newsAgain")?.addEventListener("click", newsOpen);
  document.addEventListener("click", (e) => {
    if ((e.target as HTMLElement).closest(".wiringOpen")) dialog("wiringDlg", true);
  });
}

const checked = (id: string): boolean => el<HTMLInputElement>(id)?.checked ?? false;

export function registerStatus(): void {
  // Retries run on a timer; once it is gone with the slot still filled, the link waits for the USB device.
  statusProvide("ravik", () => ({
    connected: isConnected(),
    attempts: autoRe.ravik ? autoRe.ravik.n : null,
    waitingUsb: autoRe.ravik !== null && autoRe.timer === undefined,
  }));
  statusProvide("helper", () => bridge.ok);
  statusProvide("clockAhead", () => clk.ahead);
  statusProvide("receivers", () => (ftx.on ? [ftx.mode.toUpperCase()] : []));
  statusProvide("psk", () => checked("pskOn"));
  statusProvide("gt", () => checked("gtOn"));

  // The reason is only told when something was actually sending or armed.
  onQuitStop("FT8/FT4-Senden", (reason) => txStopAll(tx.enabled || tx.sending || tx.autoCq || tx.scheduled !== null ? reason : undefined));
  onQuitStop("Sender", (reason) => (isConnected() ? forceReceive(reason) : undefined));
  onQuitStop("FT8/FT4-Empfang", () => ftxStop());
  onQuitStop("Verbindung", async () => {
    if (!isConnected()) return;
    await sleep(400); // the last commands still reach the set
    await disconnectPort();
  });

  onStart("basics", "Über-Block und Dialoge", () => {
    el("setAbout")?.querySelector(".blk")?.insertAdjacentHTML("beforeend", ABOUT_HTML);
    document.body.insertAdjacentHTML("beforeend", DIALOGS_HTML);
    wireLooks();
    const head = el("newsHead");
    if (head) head.textContent = "Was ist neu in V" + APP_VERSION;
  });
  onStart("subsystems", "Statuszeile", () => {
    const drawer = el("statusDrawer");
    if (drawer) drawer.hidden = false;
    el("statusLine")?.addEventListener("click", (e) => {
      const b = (e.target as HTMLElement).closest<HTMLElement>("[data-st]");
      if (!b) return;
      e.preventDefault();
      CLICKS[b.dataset.st as ItemKey]?.();
    });
    setTimeout(() => {
      stRender();
      setInterval(stRender, EVERY_MS);
    }, FIRST_MS);
  });
  onStart("subsystems", "Versionsprüfung", updStart);
  onStart("subsystems", "Soundkarten-Namen", wireDeviceLabels);
  onStart("looks", "Akzentfarbe und Uhr", () => {
    accentApply(null);
    fontApply();
    hdrClockTick();
  });
  onStart("restore", "Datei-Hinweis", fileBannerCheck);
  onStart("wake", "Sonnenlicht-Modus", () => sunApply(load("ravik-sun") === "1"));
  onStart("wake", "Aufwach-Wächter", () =>
    wakeStart({
      // The monotonic clock: Chrome on Windows lets it run through sleep, and a corrected PC clock
      // (as the clock check asks for) is no sleep.
      now: () => performance.now(),
      visible: () => document.visibilityState === "visible",
      ftxOn: () => ftx.on,
      ftxSamples: () => ftx.cap.total,
      ftxEnded: () => ftx.on && ftx.stream?.getAudioTracks()[0]?.readyState === "ended",
      iqEnded: () => getPanorama()?.trackEnded?.() ?? false,
    }),
  );
  onStart("wake", "Grafikbeschleunigung", gpuCheck);
  onStart("wake", "Fenster-Knöpfe", () => {
    wireWindowButtons();
    wireDialogs();
  });
  onStart("greeting", "Neuigkeiten", () => newsAtStart(false));
}
