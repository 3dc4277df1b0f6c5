// The CAT part of the page: link settings, the connect tab, PTT button, transmit badge and warning bar.
import { el, log } from "../shell";
import { load, save } from "../shell/storage";
import { parseCivAddr } from "./civ";
import { emit, onCat } from "./hooks";
import { connectClick, renderDot } from "./link";
import { setCivAddr } from "./queue";
import { isPolling, startLive } from "./radio";
import { state } from "./state";
import { pttButton } from "./tx";

const RIG_SETTINGS = `
  <label class="row">CI-V-Adresse des Ravik <select id="civAddr"><option value="88">0x88</option><option value="70">0x70 (Werkseinstellung)</option></select></label>
  <label class="row">Baudrate <select id="baudRate"><option value="19200" selected>19200</option><option value="9600">9600</option><option value="4800">4800</option></select></label>
  <p class="hint">Die Baudrate muss zur Einstellung am Ravik passen und wirkt beim nächsten Verbinden. Der Ravik antwortet auf beide Adressen.</p>
  <label class="row">Anzeige aktualisieren <select id="liveInterval"><option value="250">alle 0,25 s</option><option value="500" selected>alle 0,5 s</option><option value="1000">alle 1 s</option></select></label>
  <label class="sw"><input type="checkbox" id="autoReconn" checked> Automatisch neu verbinden (Ravik und NanoVNA)</label>
  <label class="sw"><input type="checkbox" id="autoConn" checked> Beim Start verbinden (letzte Schnittstelle)</label>
  <div class="row">Gerät <span id="devInfo">–</span></div>`;

const STRIP = `
  <span id="txBadge" class="badge">RX</span>
  <button type="button" id="btnPtt" aria-pressed="false">PTT</button>
  <span class="note">PTT schaltet nach 3 min automatisch ab.</span>`;

const CIV_KEY = "ravik-civ-addr";

// Built before the settings are restored, so the stored values land in these controls.
export function buildCatUi(): void {
  const blk = document.querySelector("#setRig .blk");
  blk?.insertAdjacentHTML("afterbegin", RIG_SETTINGS);
  const views = el("views");
  if (views && !el("connWarn")) {
    views.insertAdjacentHTML("beforebegin", `<div id="connWarn" class="warnbar" hidden></div><div id="catStrip">${STRIP}</div>`);
  }
  el("connectTab")?.insertAdjacentHTML("afterbegin", '<span id="connDot" class="dot"></span>');
  el("connectTab")?.classList.add("off");
}

export function loadCivAddr(): void {
  const a = parseCivAddr(load(CIV_KEY));
  setCivAddr(a);
  const sel = el<HTMLSelectElement>("civAddr");
  const text = a.toString(16);
  if (sel && Array.from(sel.options).some((o) => o.value === text)) sel.value = text;
}

let shownTx = false;

export function renderTx(): void {
  const b = el("txBadge");
  if (b) b.textContent = state.tx ? "TX" : "RX";
  b?.classList.toggle("tx", state.tx);
  const btn = el("btnPtt");
  if (btn) {
    btn.textContent = state.tx ? "SENDEN" : "PTT";
    btn.classList.toggle("tx", state.tx);
    btn.setAttribute("aria-pressed", String(state.tx));
  }
  if (shownTx && !state.tx) emit("txMeterReport");
  shownTx = state.tx;
  if (state.lastRaw !== null) emit("renderSmeter", state.lastRaw);
  renderDot();
  emit("renderDevice");
}

export function wireCatUi(): void {
  el("connectTab")?.addEventListener("click", connectClick);
  el("btnPtt")?.addEventListener("click", () => void pttButton());
  el("civAddr")?.addEventListener("change", (e) => {
    const v = (e.target as HTMLSelectElement).value;
    const a = parseCivAddr(v);
    setCivAddr(a);
    save(CIV_KEY, a.toString(16));
    log("CI-V-Adresse auf 0x" + a.toString(16).toUpperCase() + " gesetzt.");
  });
  el("liveInterval")?.addEventListener("change", () => {
    if (isPolling()) startLive();
  });
  onCat("renderTx", renderTx);
}
