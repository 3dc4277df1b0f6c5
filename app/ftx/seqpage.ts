// The sequencer on the page: its inputs are the transmit state and scheduler, the QSO log and the
// station panel; its outputs fill the decoder's and transmitter's hooks.
import { state } from "../cat";
import { logAdd, qrzShow } from "../log";
import { el, load, log, save, toast } from "../shell";
import { hooks, onFtx } from "./hooks";
import { ftx, txLink } from "./rx";
import { makeSequencer, type Sequencer } from "./sequencer";
import { slotMs } from "./timing";
import { message, renderTx, tx, txArm, txHalt, txRefresh, txSchedule, txTick, userAction } from "./tx";

const ms = () => slotMs(ftx.mode);

function render(): void {
  for (const [id, v] of [
    ["txDx", tx.dx],
    ["txDxGrid", tx.dxGrid],
    ["txRpt", String(tx.rpt)],
  ] as const) {
    const i = el<HTMLInputElement>(id);
    if (i && i.value !== v && document.activeElement !== i) i.value = v;
  }
  renderTx();
}

export const seq: Sequencer = makeSequencer({
  tx,
  myCall: txLink.myCall,
  myGrid: () => (el<HTMLInputElement>("myGrid")?.value ?? load("ravik-grid") ?? "").trim(),
  mode: () => ftx.mode.toUpperCase(),
  dial: () => state.freq,
  now: Date.now,
  slotNow: () => Math.floor(Date.now() / ms()),
  message,
  arm: () => txArm(true),
  disarm: () => {
    tx.enabled = false;
    if (!tx.sending && tx.scheduled !== null) txHalt(false);
  },
  decoding: () => ftx.on,
  halt: txHalt,
  schedule: (k) => txSchedule(k, ms()),
  runScheduler: () => {
    const t = Date.now();
    txTick(Math.floor(t / ms()), ms(), t);
  },
  audioBegun: () => Date.now() >= tx.audioAtMs,
  // The swap gives up when the audio begins meanwhile; then the new text restarts in the cycle.
  refresh: () => {
    const slot = tx.slotTx;
    void txRefresh().then(() => {
      if (!tx.sending || tx.slotTx !== slot || slot === null || message(tx.next).toUpperCase() === tx.text) return;
      txHalt(true);
      txSchedule(slot, ms());
    });
  },
  radioTx: () => state.tx,
  pttOff: () => txHalt(false),
  logAdd,
  qrzKey: () => hooks.qrzKey?.() ?? false,
  qrzAuto: () => load("ravik-qrz-auto") === "1",
  qrzUpload: (e) => hooks.qrzUpload?.(e),
  show: (info) => void qrzShow(info, "qrz"),
  savePeriod: (p) => save("ravik-tx-per", String(p)),
  userAction,
  render,
  log,
  toast,
});

export function registerSeq(): void {
  onFtx({
    qsoOnDecodes: (k, res) => seq.qsoOnDecodes(k, res),
    txAfterSend: (no) => seq.txAfterSend(no),
    txFromRow: (text, snr, k) => void seq.txFromRow(text, snr, k),
  });
}

export function wireSeq(): void {
  el("txAutoCqBtn")?.addEventListener("click", () => void seq.toggleAutoCq());
}

// "Antworten" in the station panel: a decoded line is called like a double click; a bare call
// only fills the station.
export function ftxAnswer(info: { call: string; grid?: string; snr?: number; text?: string; slot?: number }): void {
  if (info.text && info.slot !== undefined) return void seq.txFromRow(info.text, info.snr ?? tx.rpt, info.slot);
  userAction();
  seq.setDx(info.call);
  if (info.grid) tx.dxGrid = info.grid.slice(0, 4).toUpperCase();
  render();
}
