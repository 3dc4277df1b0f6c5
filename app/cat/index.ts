// CAT control: the only door to the set. Other parts act on it through these operations and hooks.
import { el, onStart, onViewEnter, setRadio } from "../shell";
import { env } from "./env";
import { emit } from "./hooks";
import { isConnected, ravikAutoConnect, watchSerial } from "./link";
import { setDigital, setFreq, setMode, syncFromRadio } from "./radio";
import { state } from "./state";
import { viewStop, viewUnkeyFirst } from "./tx";
import { buildCatUi, loadCivAddr, wireCatUi } from "./ui";
import { buildControls, powerPct, setFilter, wireControls } from "./controls";
import { buildStrip, wireStrip } from "./strip";
import { SMETER_HTML, setPowerSource, wireSmeter } from "./smeter";
import "./cat.css";

export { state, type RadioState } from "./state";
export {
  send, connected, ravikCbLock, pendingCmds, civAddr, NOT_CONNECTED, REPLY_TIMEOUT, CMD_PAUSE, STALE_MS,
} from "./queue";
export {
  handleFrame, syncFromRadio, startLive, stopLive, setPtt, setFreq, tuneBy, setMode, setDigital, ravikDev,
  MODE_WINDOW_MS, MODE_CONFIRM_MS, TUNE_WINDOW_MS, FREQ_SEND_DELAY_MS,
} from "./radio";
export { PTT_CUTOFF_MS } from "./keying";
export {
  claimTx, releaseTx, keyTx, unkeyTx, forceReceive, reStopTx, onTxStop, txHolder, scheduledTx, takeTx, CUTOFF_MSG, type TxPath,
} from "./tx";
export { onCat, type CatHooks } from "./hooks";
export {
  ravikOpen, disconnectPort, ravikIdentify, ravikAutoConnect, devName, isConnected, currentPort, setNanoVnaSlot, reDone, autoRe,
  type NvSlot, type SerialPortLike,
} from "./link";
export {
  freqToBcd, bcdToFreq, txpToRaw, txpFromRaw, levelToBcd2, bcd2ToLevel, ritBytes, ritFromBytes, hex, keysTransmitter,
  inCb, CIV_CTRL,
} from "./civ";
export { renderTx } from "./ui";

const AUTO_CONNECT_MS = 1200;

export function registerCat(): void {
  onStart("basics", "CI-V", () => {
    buildCatUi();
    buildControls();
    el("freqMod")?.insertAdjacentHTML("afterend", SMETER_HTML);
    buildStrip();
    loadCivAddr();
  });
  onStart("subsystems", "CAT", () => {
    wireCatUi();
    wireControls();
    setPowerSource(powerPct);
    wireSmeter();
    wireStrip();
    watchSerial();
    setRadio({
      connected: isConnected,
      tuning: () => (isConnected() ? { f: state.freq, m: state.mode, d: state.digital } : null),
      tune: setFreq,
      setMode: (m, d) => (d ? setDigital(m) : setMode(m)),
      readAll: () => void syncFromRadio(),
      stopTransmit: viewUnkeyFirst, // the paths stop once the view is shown (below)
      setFilter,
      tuneStandardFtx: () => emit("tuneStandardFtx"),
      enterBroadcast: () => {},
    });
    onViewEnter("am", () => void viewStop("Ansicht Broadcast: FT8/FT4-Senden gestoppt."));
    onViewEnter("nv", () => {
      void viewStop("NanoVNA-Reiter: FT8/FT4-Senden gestoppt.");
      env.log("NanoVNA-Reiter: Senden gesperrt.");
    });
  });
  onStart("greeting", "Automatisch verbinden", () => {
    const later = () => setTimeout(() => void ravikAutoConnect(), AUTO_CONNECT_MS);
    if (document.readyState === "complete") later();
    else window.addEventListener("load", later, { once: true });
  });
}
export {
  BANDS, PLAN_NAMES, bandLabel, bandOf, bandByName, segmentOf, MODES, modeName, parseMHz, fmtHz, fmtLevel, watts, RAVIK_MAX_W,
  type Band, type SegKind,
} from "./bands";
export { METERS, meterSet, meterReset, sReading, gmDbm, gmFmtDbm, S_TAB, type SReading } from "./meter";
export {
  tuneStep, snapStep, setStep, setAgc, setTuner, startTune, setRit, setRitHz, selectVfo, writeOtherVfo, rememberBandFreq,
  viewBandPick, setBroadcastGrid, kindNow as pbKindNow, parseHexCmd, moveSlider,
} from "./controls";
export { setTxt, setHtml, setCls } from "./redraw";
export { renderDevice, setStripBands, type StripList } from "./strip";
export { renderSmeter, gmText, setAntennaProfile, GM } from "./smeter";
export { getPb, setPb, onPbChange, pbKind } from "./passband";
export { pbPreset, pbText, type Passband, type PbKind } from "./bands";
