// Status rendering (`st`): every radio value on the page comes from here, applied in a fixed order.
import { statusNr } from "./audio";
import type { Msg } from "./bus";
import { channelOpen } from "./channel";
import { consoleEnabled, consoleState } from "./console";
import { closeDialog } from "./dialog";
import { $ } from "./dom";
import { statusFreq } from "./freq";
import { pttHint, validAccent } from "./hint";
import { drawMeters } from "./meters";
import { setPtt } from "./ptt";
import { CUR, layoutChanged, layoutOf, planLineChanged, tuningAllowed, type Layout } from "./state";
import { tunerState } from "./tuner";

const str = (v: unknown): string => (typeof v === "string" ? v : "");
const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);

export function setLayout(l: Layout): void {
  document.body.classList.remove("ssb", "am", "psk", "con");
  document.body.classList.add(l);
}

// Enabled states that depend on the link as well as on the status.
export function refreshControls(device: string, s: Record<string, unknown> = {}): void {
  const open = channelOpen();
  tunerState(open && CUR.conn && !CUR.tx && !CUR.bc && !CUR.lock, s.atu === true);
  $("hint").textContent = pttHint({ lock: CUR.lock, conn: CUR.conn, ssb: CUR.ssb, phoneMic: s.phoneMic, mic: s.mic }, device);
  $<HTMLButtonElement>("ptt").disabled = !(open && CUR.ssb && CUR.conn && !CUR.lock);
  const tune = tuningAllowed();
  $("radio").classList.toggle("inert", !tune);
  $<HTMLButtonElement>("modeBtn").disabled = !tune;
  $<HTMLButtonElement>("bandBtn").disabled = !tune;
  if (!tune) closeDialog();
}

export function idleControls(device: string): void {
  consoleEnabled(false);
  $("viewBtn").hidden = true;
  drawMeters(false, 0, 0);
  refreshControls(device);
}

export function applyStatus(m: Msg, device: string): void {
  // 1
  if (validAccent(m.accent)) document.documentElement.style.setProperty("--acc", m.accent.trim());
  if (typeof m.call === "string" && m.call) $("call").textContent = m.call;
  // 2
  CUR.f = Math.round(num(m.f));
  CUR.mode = str(m.mode);
  CUR.band = str(m.band);
  CUR.conn = m.conn === true;
  CUR.tx = m.tx === true;
  CUR.lock = m.lock === true;
  CUR.ssb = m.ssb === true;
  CUR.bc = m.bc === true;
  CUR.bcN = str(m.bcN);
  statusFreq(CUR.f);
  // 3
  $("modeVal").textContent = CUR.mode || "–";
  const vb = $<HTMLButtonElement>("viewBtn");
  vb.textContent = str(m.view);
  vb.hidden = !vb.textContent;
  vb.disabled = CUR.tx;
  CUR.vw = str(m.vw);
  // 4
  const lay = layoutOf(m.vw);
  if (lay !== CUR.layout) {
    CUR.layout = lay;
    setLayout(lay);
    layoutChanged();
  }
  // 5
  CUR.bcNow = str(m.bcNow);
  planLineChanged();
  // 6
  if (typeof m.nr === "boolean") statusNr(m.nr);
  // 7
  const enabled = !CUR.tx && CUR.conn;
  if (typeof m.con === "object" && m.con !== null) consoleState(m.con as Record<string, unknown>, enabled);
  else consoleEnabled(enabled);
  // 8
  const ind = $("rigInd");
  ind.hidden = false;
  ind.classList.toggle("off", !CUR.conn);
  $("rigText").textContent = CUR.conn ? "Ravik" : "Ravik aus";
  ind.title = CUR.conn ? "Xiegu Ravik am PC verbunden" : "Xiegu Ravik am PC nicht verbunden";
  // 9
  if (m.vw === "am" || m.vw === "psk") setPtt(false);
  // 10
  $("bandVal").textContent = CUR.bc ? str(m.bandTxt) || "Band" : CUR.band ? `${CUR.band} m` : "Band";
  // 11, 13, 14
  refreshControls(device, m);
  // 12
  const sText = $("sText");
  sText.classList.toggle("red", CUR.tx);
  sText.textContent = CUR.tx ? `TX ${num(m.w)} W` : str(m.s) || "S –";
  $("dbm").textContent = CUR.tx ? "" : str(m.dbm);
  drawMeters(CUR.tx, num(m.pct), num(m.w));
}
