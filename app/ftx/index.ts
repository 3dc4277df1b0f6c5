// FT8/FT4 operation: the only door. Capture and decoding, transmitting, sound-card lists and the
// waterfall helpers the other views share.
import { el, load, onModuleToggle, onStart, save } from "../shell";
import { refillDevices } from "./devices";
import { applyCqOnly, clearList, ftx, ftxStart, ftxStop, markClicked, setFtxMode, wfDirty, wfSetScheme, wfHzAt, wfView } from "./rx";
import { wfPan, wfZoomAt } from "./wfdraw";
import { chooseMessage, pickFree, renderTx, resetMessages, resetStation, setHz, setLevel, setPeriod, tx, txArm, txRefresh, txStopAll, userAction } from "./tx";
import { FTX_CSS, FTX_HTML } from "./ui";
import { hooks } from "./hooks";
import { tuneStep } from "../cat";
import { registerSeq, seq, wireSeq } from "./seqpage";
import { buildBingSettings, wireBingSettings } from "./bing";

export { onFtx, type FtxHooks } from "./hooks";
export { ftx, ftxStart, ftxStop, ftxGoStd, ftxShow, ftxTick, ftxDecodeSlot, FTX_FREQS, logChanged, wfView, type StationRec } from "./rx";
export { tx, txArm, txStopAll, txHalt, txSchedule, txTick, txRefresh, message as txMessage, userAction as txUserAction } from "./tx";
export { ftxParse, fmtReport, txText } from "./messages";
export { dxccOf, flagStyle } from "./dxcc";
export { fillDevSelect, refillDevices, devScore } from "./devices";
export { WF_PALETTES, wfPalette, wfScheme, wfFftLen, SpectrumLine } from "./wf";
export { WfHistory, wfSpan, wfHz, wfZoomAt, wfPan, WF_LO, WF_HI, WF_ZOOM_MAX, type WfView } from "./wfdraw";
export { ftxSynth, levelAmp } from "./synth";
export { qsoBing, bingGraph, BING_NOTES } from "./bing";
export { ftxAnswer } from "./seqpage";
export { ftxPush, cutSlot, FTX_SLOT, FTX_DECODE_AT, TX_WATCHDOG_MIN, TX_MAX_TRIES, TX_LATE_MS, TX_LATE_OK_MS } from "./timing";
export { ftxPickFree } from "./occupancy";
export { ftxLoadWasm, ftxWorkerStart, ftxDecodeAsync, txEncode, dec as ftxDecoder, type Decode } from "./wasm";

function build(): void {
  const view = el("view-ft8");
  if (!view) return;
  view.innerHTML = FTX_HTML;
  const st = document.createElement("style");
  st.textContent = FTX_CSS;
  document.head.appendChild(st);
}

const WF_H_MIN = 60;
const WF_H_MAX = 500;
const DRAG_PX = 3;

function num(id: string): number {
  return Number(el<HTMLInputElement>(id)?.value);
}

function wire(): void {
  const on = (id: string, ev: string, fn: (e: Event) => void) => el(id)?.addEventListener(ev, fn);
  on("ftxOnBtn", "click", () => void (ftx.on ? ftxStop() : ftxStart()));
  on("ftxMode8", "click", () => setFtxMode("ft8"));
  on("ftxMode4", "click", () => setFtxMode("ft4"));
  on("ftxDevice", "change", () => {
    save("ravik-ftx-dev", el<HTMLSelectElement>("ftxDevice")!.value);
    if (ftx.on) {
      ftxStop();
      void ftxStart();
    }
  });
  on("txDevice", "change", () => save("ravik-tx-dev", el<HTMLSelectElement>("txDevice")!.value));
  on("ftxInGain", "input", () => {
    const db = num("ftxInGain");
    save("ravik-ftx-ingain", String(db));
    if (ftx.inG) ftx.inG.gain.value = Math.pow(10, db / 20);
  });
  on("ftxDevice", "pointerdown", () => void refillDevices());
  on("txArmBtn", "click", () => void txArm(!tx.enabled));
  on("txStopBtn", "click", () => {
    txStopAll();
    resetStation();
    renderTx();
  });
  on("txPer0", "click", () => setPeriod(0));
  on("txPer1", "click", () => setPeriod(1));
  on("txHz", "change", () => {
    userAction();
    setHz(num("txHz"));
  });
  on("txLevel", "input", () => {
    userAction();
    setLevel(num("txLevel"));
  });
  on("txGapBtn", "click", pickFree);
  for (const id of ["txDx", "txDxGrid", "txRpt"]) {
    on(id, "input", () => {
      userAction();
      if (id === "txDx") seq.setDx(el<HTMLInputElement>("txDx")?.value ?? "");
      tx.dxGrid = (el<HTMLInputElement>("txDxGrid")?.value ?? "").trim().toUpperCase();
      const r = num("txRpt");
      if (Number.isFinite(r)) tx.rpt = Math.max(-30, Math.min(30, Math.round(r)));
      void txRefresh();
    });
  }
  const msgs = el("txMsgs");
  msgs?.addEventListener("click", (e) => {
    const b = (e.target as HTMLElement).closest<HTMLElement>("[data-tx]");
    if (b) chooseMessage(Number(b.dataset.tx));
  });
  msgs?.addEventListener("dblclick", (e) => {
    if ((e.target as HTMLElement).closest<HTMLElement>("[data-tx]")?.dataset.tx === "6") resetMessages();
  });
  on("ftxCqOnly", "change", applyCqOnly);
  on("ftxClear", "click", clearList);
  el("ftxList")?.addEventListener("dblclick", (e) => {
    const tr = (e.target as HTMLElement).closest<HTMLTableRowElement>("tr[data-call]");
    if (!tr?.dataset.call) return;
    userAction();
    hooks.txFromRow?.(tr.dataset.text ?? "", Number(tr.dataset.snr), Number(tr.dataset.k));
  });
  el("ftxMarks")?.addEventListener("click", (e) => {
    const s = (e.target as HTMLElement).closest<HTMLElement>("[data-i]");
    if (s) {
      userAction();
      markClicked(Number(s.dataset.i));
    }
  });
  const wf = el<HTMLCanvasElement>("ftxWf");
  const frac = (e: MouseEvent) => {
    const r = wf!.getBoundingClientRect();
    return Math.min(1, Math.max(0, (e.clientX - r.left) / r.width));
  };
  // A drag that moved the picture is no click on a frequency.
  let drag: { x: number; c: number; moved: boolean } | null = null;
  let dragged = false;
  wf?.addEventListener("click", (e) => {
    if (dragged) return void (dragged = false);
    userAction();
    setHz(Math.round(wfHzAt(frac(e)) / 10) * 10);
  });
  // On the box, so the wheel over a call mark zooms and tunes as well.
  el("ftxWfBox")?.addEventListener(
    "wheel",
    (e) => {
      e.preventDefault();
      if (e.ctrlKey || e.altKey) {
        wfZoomAt(wfView, frac(e), e.deltaY < 0 ? 1.25 : 0.8);
        wfDirty(true);
      } else if (e.deltaY) tuneStep(e.deltaY < 0 ? 1 : -1); // the console's step, as on the panorama
    },
    { passive: false },
  );
  wf?.addEventListener("pointerdown", (e) => {
    dragged = false;
    drag = wfView.zoom > 1 ? { x: e.clientX, c: wfView.center, moved: false } : null;
    if (drag) wf.setPointerCapture(e.pointerId);
  });
  wf?.addEventListener("pointermove", (e) => {
    if (!drag) return;
    if (Math.abs(e.clientX - drag.x) > DRAG_PX) drag.moved = true;
    if (!drag.moved) return;
    wfPan(wfView, drag.c, e.clientX - drag.x, wf.getBoundingClientRect().width);
    wfDirty(true);
  });
  const endDrag = () => {
    dragged = !!drag?.moved;
    drag = null;
  };
  wf?.addEventListener("pointerup", endDrag);
  wf?.addEventListener("pointercancel", endDrag);
  // Waterfall height, dragged at the grip below it.
  const box = el("ftxWfBox");
  const setH = (h: number) => {
    if (!box || !wf) return;
    const v = Math.round(Math.min(WF_H_MAX, Math.max(WF_H_MIN, h)));
    box.style.height = v + "px";
    wf.height = v;
    wfDirty();
    return v;
  };
  const stored = Number(load("ravik-wf-h"));
  if (Number.isFinite(stored) && stored > 0) setH(stored);
  let grip: { y: number; h: number } | null = null;
  const g = el("ftxWfGrip");
  g?.addEventListener("pointerdown", (e) => {
    grip = { y: e.clientY, h: box?.clientHeight ?? 150 };
    g.setPointerCapture(e.pointerId);
  });
  g?.addEventListener("pointermove", (e) => grip && setH(grip.h + e.clientY - grip.y));
  g?.addEventListener("pointerup", () => {
    if (grip && box) save("ravik-wf-h", String(box.clientHeight));
    grip = null;
  });
  document.addEventListener("keydown", (e) => {
    if (e.key !== "Escape" || !(tx.enabled || tx.sending)) return;
    txStopAll("Senden mit Esc gestoppt.");
    resetStation();
    renderTx();
  });
  for (const id of ["myCall", "myGrid"]) on(id, "input", () => void txRefresh());
  navigator.mediaDevices?.addEventListener?.("devicechange", () => void refillDevices());
  void navigator.permissions
    ?.query({ name: "microphone" as PermissionName })
    .then((p) => p.addEventListener("change", () => void refillDevices()))
    .catch(() => {});
}

export function registerFtx(): void {
  registerSeq();
  onStart("basics", "FT8/FT4-Ansicht", () => {
    build();
    buildBingSettings();
  });
  onModuleToggle("ftxMod", (open) => save("ravik-ftx-open", open ? "1" : "0"));
  onStart("subsystems", "FT8/FT4", () => {
    wire();
    wireSeq();
    wfSetScheme();
    const lvl = el<HTMLInputElement>("txLevel");
    if (lvl) setLevel(Number(lvl.value));
    void refillDevices();
  });
  onStart("greeting", "FT8/FT4-Meldungen", renderTx); // after the own station was restored
  onStart("greeting", "QSO-Bing", wireBingSettings); // after the stored volume is in the slider
}
