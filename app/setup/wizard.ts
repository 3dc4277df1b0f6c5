// The set-up assistant: six steps that fill the normal settings controls, so the settings memory keeps them.
import { bridgeBase, request } from "../client";
import { isConnected } from "../cat";
import { fillDevSelect, refillDevices } from "../ftx";
import { ensureDeviceLabels } from "../status";
import { el, errText, log, save, setView, toast, viewFit } from "../shell";
import { CALL_MSG, GRID_MSG, callOk, envText, gridOk, normCall, normGrid } from "./check";
import { WIZ_HTML, WIZ_STEPS, WIZ_TITLES } from "./markup";

const CONN_EVERY_MS = 400;
const LEVEL_EVERY_MS = 100;
const PROBE_MS = 1500;

export const wiz = {
  step: 0,
  connTimer: null as ReturnType<typeof setInterval> | null,
  meter: null as { stream: MediaStream; ctx: AudioContext; timer: ReturnType<typeof setInterval> } | null,
};

const input = (id: string) => el<HTMLInputElement>(id);
const select = (id: string) => el<HTMLSelectElement>(id);

// Puts a value into a settings control and lets its own listeners (storage, effects) run.
function setControl(id: string, value: string | boolean): void {
  const c = el<HTMLInputElement | HTMLSelectElement>(id);
  if (!c) return;
  if (typeof value === "boolean") (c as HTMLInputElement).checked = value;
  else c.value = value;
  c.dispatchEvent(new Event("input", { bubbles: true }));
  c.dispatchEvent(new Event("change", { bubbles: true }));
}

const controlValue = (id: string): string => el<HTMLInputElement | HTMLSelectElement>(id)?.value ?? "";
const controlChecked = (id: string): boolean => input(id)?.checked ?? false;

function copyOptions(from: string, to: string): void {
  const src = select(from);
  const dst = select(to);
  if (!src || !dst) return;
  dst.replaceChildren(...Array.from(src.options, (o) => new Option(o.text, o.value)));
  dst.value = src.value;
}

// --- welcome

async function showEnv(): Promise<void> {
  const out = el("wizEnv");
  if (!out) return;
  const file = location.protocol === "file:";
  const helper = file ? typeof (await request("GET", "/status", undefined, PROBE_MS, bridgeBase())) !== "string" : null;
  const r = envText({
    serial: "serial" in navigator,
    secure: window.isSecureContext,
    file,
    helper,
    edge: /\bEdg\//.test(navigator.userAgent),
    loopback: location.hostname === "127.0.0.1" || location.hostname === "localhost",
  });
  out.textContent = r.text;
  out.className = "wizNote " + (r.ok ? "ok" : "bad");
}

// --- station

function stationCheck(): boolean {
  const err = el("wizStationErr");
  const call = input("wizCall")?.value ?? "";
  const grid = input("wizGrid")?.value ?? "";
  const msg = !callOk(call) ? CALL_MSG : !gridOk(grid) ? GRID_MSG : "";
  if (err) err.textContent = msg;
  if (msg) return false;
  setControl("myCall", normCall(call));
  setControl("myGrid", normGrid(grid));
  return true;
}

// --- connection

function connRender(): void {
  const on = isConnected();
  const out = el("wizConn");
  if (out) {
    out.textContent = on ? "Verbunden mit dem Ravik (" + controlValue("baudRate") + " Baud)." : "Nicht verbunden.";
    out.className = "wizNote " + (on ? "ok" : "bad");
  }
  const b = el<HTMLButtonElement>("wizConnect");
  if (b) b.disabled = on;
}

// --- sound cards and the input level

const DEV_PICKS: ReadonlyArray<readonly [wizId: string, control: string, key: string, kind: "audioinput" | "audiooutput", empty: string, radio: boolean]> = [
  ["wizIn", "ftxDevice", "ravik-ftx-dev", "audioinput", "Standard-Eingang", true],
  ["wizOut", "txDevice", "ravik-tx-dev", "audiooutput", "Standard-Ausgabe", true],
  ["wizMic", "voMic", "ravik-vo-mic", "audioinput", "Standard-Mikrofon", false],
];

async function fillDevs(): Promise<void> {
  await refillDevices();
  for (const [id, control, , kind, empty, radio] of DEV_PICKS) {
    fillDevSelect(select(id), kind, controlValue(control), empty, radio);
  }
}

function meterStop(): void {
  const m = wiz.meter;
  wiz.meter = null;
  if (!m) return;
  clearInterval(m.timer);
  for (const t of m.stream.getTracks()) t.stop();
  void m.ctx.close().catch(() => {});
  const bar = el("wizLevelBar");
  if (bar) bar.style.width = "0";
}

async function meterStart(): Promise<void> {
  meterStop();
  if (!navigator.mediaDevices?.getUserMedia) return;
  const dev = select("wizIn")?.value ?? "";
  try {
    const stream = await navigator.mediaDevices.getUserMedia({
      audio: { ...(dev ? { deviceId: { exact: dev } } : {}), echoCancellation: false, noiseSuppression: false, autoGainControl: false },
    });
    if (wiz.step !== 3 || el("wizDlg")?.hidden) {
      for (const t of stream.getTracks()) t.stop();
      return;
    }
    const ctx = new AudioContext();
    const an = ctx.createAnalyser();
    an.fftSize = 2048;
    ctx.createMediaStreamSource(stream).connect(an);
    const buf = new Float32Array(an.fftSize);
    const timer = setInterval(() => {
      an.getFloatTimeDomainData(buf);
      let sum = 0;
      for (const v of buf) sum += v * v;
      const db = 10 * Math.log10(sum / buf.length + 1e-12);
      const bar = el("wizLevelBar");
      if (bar) bar.style.width = Math.max(0, Math.min(100, ((db + 60) / 60) * 100)).toFixed(0) + "%";
    }, LEVEL_EVERY_MS);
    wiz.meter = { stream, ctx, timer };
  } catch (e) {
    log("Einrichtung: Pegel nicht messbar: " + errText(e));
  }
}

// The microphone is only asked for by the button; a permission already given starts the level at once.
async function soundStep(): Promise<void> {
  await fillDevs();
  const p = await navigator.permissions?.query({ name: "microphone" as PermissionName }).catch(() => null);
  if (p?.state === "granted" && wiz.step === 3) await meterStart();
}

// --- summary

function summary(): void {
  const dl = el("wizSummary");
  if (!dl) return;
  const pick = (id: string): string => {
    const s = select(id);
    return s && s.selectedIndex >= 0 ? (s.options[s.selectedIndex]?.text ?? "").trim() : "–";
  };
  const rows: Array<[string, string]> = [
    ["Rufzeichen", controlValue("myCall") || "–"],
    ["Locator", controlValue("myGrid") || "– (keiner)"],
    ["Ravik", (isConnected() ? "verbunden" : "nicht verbunden") + ", " + controlValue("baudRate") + " Baud, CI-V 0x" + controlValue("civAddr").toUpperCase()],
    ["Eingang", pick("wizIn")],
    ["Ausgang", pick("wizOut")],
    ["PC-Mikrofon", pick("wizMic")],
    ["QRZ", (controlValue("qrzUser") || "kein Benutzer") + ", " + (controlValue("qrzPass") ? "Passwort gesetzt" : "kein Passwort")],
    ["GridTracker", controlChecked("gtOn") ? "an" : "aus"],
    ["PSKReporter", controlChecked("pskOn") ? "an" : "aus"],
  ];
  dl.replaceChildren(
    ...rows.flatMap(([k, v]) => [Object.assign(document.createElement("dt"), { textContent: k }), Object.assign(document.createElement("dd"), { textContent: v })]),
  );
}

// --- steps

function leaveStep(): void {
  if (wiz.connTimer) clearInterval(wiz.connTimer);
  wiz.connTimer = null;
  meterStop();
}

function show(step: number): void {
  leaveStep();
  wiz.step = step;
  for (const p of document.querySelectorAll<HTMLElement>("#wizDlg .wizPage")) p.hidden = Number(p.dataset.step) !== step;
  const head = el("wizStep");
  if (head) head.textContent = "Schritt " + (step + 1) + " von " + WIZ_STEPS;
  const title = el("wizTitle");
  if (title) title.textContent = WIZ_TITLES[step] ?? "";
  const back = el<HTMLButtonElement>("wizBack");
  if (back) back.hidden = step === 0;
  const next = el("wizNext");
  if (next) next.textContent = step === WIZ_STEPS - 1 ? "Fertig" : "Weiter";
  if (step === 0) void showEnv();
  if (step === 2) {
    copyOptions("baudRate", "wizBaud");
    copyOptions("civAddr", "wizCiv");
    connRender();
    wiz.connTimer = setInterval(connRender, CONN_EVERY_MS);
  }
  if (step === 3) void soundStep();
  if (step === 5) summary();
}

function next(): void {
  if (wiz.step === 1 && !stationCheck()) return;
  if (wiz.step === 4) {
    setControl("qrzUser", (input("wizQrzUser")?.value ?? "").trim().toUpperCase());
    setControl("gtOn", input("wizGt")?.checked ?? false);
    setControl("pskOn", input("wizPsk")?.checked ?? false);
  }
  if (wiz.step === WIZ_STEPS - 1) wizClose(true);
  else show(wiz.step + 1);
}

export function wizOpen(): void {
  const dlg = el("wizDlg");
  if (!dlg) return;
  el("setPanel")?.setAttribute("hidden", "");
  const fill: Array<[string, string]> = [["wizCall", "myCall"], ["wizGrid", "myGrid"], ["wizQrzUser", "qrzUser"]];
  for (const [w, c] of fill) {
    const i = input(w);
    if (i) i.value = controlValue(c);
  }
  const pass = input("wizQrzPass");
  if (pass) pass.value = "";
  for (const [w, c] of [["wizGt", "gtOn"], ["wizPsk", "pskOn"]] as const) {
    const i = input(w);
    if (i) i.checked = controlChecked(c);
  }
  const err = el("wizStationErr");
  if (err) err.textContent = "";
  dlg.hidden = false;
  show(0);
}

export function wizClose(finished: boolean): void {
  const dlg = el("wizDlg");
  if (!dlg || dlg.hidden) return;
  leaveStep();
  dlg.hidden = true;
  const pass = input("wizQrzPass");
  if (pass) pass.value = ""; // it lives on in the settings field and the protected store only
  viewFit(); // the own station in the header may have grown
  if (finished) {
    save("ravik-setup-done", "1");
    setView("console");
    toast("Einrichtung abgeschlossen. Viel Spaß mit dem Ravik!");
  } else {
    save("ravik-setup-done", "later");
    toast("Die Einrichtung lässt sich jederzeit unter Einstellungen → „Einrichtung erneut starten“ nachholen.");
  }
}

export function wireWizard(): void {
  if (!el("wizDlg")) document.body.insertAdjacentHTML("beforeend", WIZ_HTML);
  const dlg = el("wizDlg")!;
  const on = (id: string, ev: string, fn: (e: Event) => void) => el(id)?.addEventListener(ev, fn);
  on("wizNext", "click", next);
  on("wizBack", "click", () => show(Math.max(0, wiz.step - 1)));
  on("wizLater", "click", () => wizClose(false));
  on("wizX", "click", () => wizClose(false));
  dlg.addEventListener("pointerdown", (e) => {
    if (e.target === dlg) wizClose(false); // beside the box
  });
  document.addEventListener("keydown", (e) => {
    if (e.key === "Escape" && !dlg.hidden && el("wiringDlg")?.hidden !== false) wizClose(false);
  });
  for (const id of ["wizCall", "wizGrid"]) on(id, "keydown", (e) => (e as KeyboardEvent).key === "Enter" && next());
  on("wizBaud", "change", () => setControl("baudRate", select("wizBaud")!.value));
  on("wizCiv", "change", () => setControl("civAddr", select("wizCiv")!.value));
  on("wizConnect", "click", () => {
    if (!isConnected()) el("connectTab")?.click();
  });
  on("wizDevs", "click", () => {
    void ensureDeviceLabels(null, false).then(async () => {
      await fillDevs();
      if (wiz.step === 3) await meterStart();
    });
  });
  for (const [id, control, key] of DEV_PICKS) {
    on(id, "change", () => {
      const v = select(id)!.value;
      save(key, v);
      setControl(control, v);
      if (id === "wizIn" && wiz.meter) void meterStart();
    });
  }
  // The password goes straight into the settings field, whose change stores it protected.
  on("wizQrzPass", "change", () => setControl("qrzPass", input("wizQrzPass")!.value));
  el("wizAgain")?.addEventListener("click", wizOpen);
}
