// Wires the phone page together: start-up, message handlers and the controls.
import "./style.css";
import { initAudio, volume } from "./audio";
import { onMessage } from "./bus";
import { initClock } from "./clock";
import { applyCfg } from "./config";
import { initConsole } from "./console";
import { initDialog } from "./dialog";
import { $, showMsg } from "./dom";
import { initFreq } from "./freq";
import { deviceName } from "./hint";
import { openKeypad } from "./keypad";
import { initKnob } from "./knob";
import { initLink } from "./link";
import { initMeters } from "./meters";
import { initPickers } from "./pickers";
import { setPtt, initPtt } from "./ptt";
import { applyStatus, idleControls } from "./status";
import { load } from "./store";
import { initTuner } from "./tuner";

const PING_TIMEOUT_MS = 10_000;
const DEVICE = deviceName(navigator.userAgent, navigator.platform, navigator.maxTouchPoints);

// "#pin=…" fills the field and leaves the address bar at once.
function pinFromFragment(): string | null {
  if (!location.hash.startsWith("#")) return null;
  const pin = new URLSearchParams(location.hash.slice(1)).get("pin");
  if (pin === null) return null;
  history.replaceState(null, "", location.pathname + location.search);
  $<HTMLInputElement>("pin").value = pin;
  return pin;
}

async function ping(): Promise<void> {
  try {
    const r = await fetch("/r/ping", { signal: AbortSignal.timeout(PING_TIMEOUT_MS) });
    const v = (await r.json()) as { app?: unknown };
    if (v.app === false) showMsg("Ravik Connect am PC scheint nicht offen zu sein.");
  } catch {
    // the page works without knowing
  }
}

function start(): void {
  // Page zoom by gestures would move the controls under the finger.
  document.addEventListener("gesturestart", (e) => e.preventDefault());
  initDialog();
  initClock();
  initMeters();
  initConsole();
  initFreq(openKeypad);
  initKnob();
  initTuner();
  initPickers();
  initPtt();
  initAudio();
  initLink({ device: () => DEVICE, volume, offline: () => idleControls(DEVICE) });
  idleControls(DEVICE);

  const fromQr = pinFromFragment();
  if (fromQr === null) $<HTMLInputElement>("pin").value = load("ravikr-pin") ?? "";
  window.addEventListener("hashchange", () => {
    if (pinFromFragment() !== null) showMsg("PIN übernommen – auf „Verbinden“ tippen.");
  });
  if (fromQr !== null) showMsg("PIN aus dem QR-Code übernommen – auf „Verbinden“ tippen.");
  void ping();

  onMessage("st", (m) => applyStatus(m, DEVICE));
  onMessage("cfg", applyCfg);
  onMessage("msg", (m) => showMsg(typeof m.text === "string" ? m.text : ""));
  onMessage("rel", (m) => {
    setPtt(false, true);
    if (typeof m.text === "string" && m.text) showMsg(m.text);
  });
}

start();
