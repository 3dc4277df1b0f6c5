// Module test page: app modules on a bare page, handed to the tests through window.kit.
import "../../app/style.css";
import { request } from "../../app/client";
import { attachLogView, log } from "../../app/shell/log";
import { saveFile } from "../../app/shell/savefile";
import { restoreSettings } from "../../app/shell/settings";
import { initToast, toast } from "../../app/shell/toast";

const root = document.getElementById("root")!;
root.innerHTML = `
  <div id="controls"></div>
  <pre id="logBox"></pre>
  <div id="toast"></div>
  <button id="act">Speichern</button>`;
attachLogView(document.getElementById("logBox")!, () => true);
initToast();

const CONTROLS = `
  <select id="baudRate"><option>4800</option><option>9600</option><option selected>19200</option></select>
  <input type="range" id="qsoBingVol" min="0" max="100" value="50">
  <input type="number" id="bridgePort" min="1024" max="65535" step="1" value="8738">
  <input type="text" id="myCall" maxlength="12">
  <input type="checkbox" id="gtOn">
  <select id="sstvTxMode"><option>Robot 36</option><option>Martin 1</option></select>`;

// One control of each kind, restored from the given storage contents.
function restoreWith(stored: Record<string, string>): Record<string, string | boolean> {
  document.getElementById("controls")!.innerHTML = CONTROLS;
  localStorage.clear();
  for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
  restoreSettings();
  const out: Record<string, string | boolean> = {};
  for (const c of document.querySelectorAll<HTMLInputElement | HTMLSelectElement>("#controls [id]")) {
    out[c.id] = c instanceof HTMLInputElement && c.type === "checkbox" ? c.checked : c.value;
  }
  return out;
}

// Saves when the button is clicked, so the call carries a user action.
let pending: [string, Blob] | null = null;
document.getElementById("act")!.addEventListener("click", () => {
  if (pending) void saveFile(...pending);
});
function armSave(name: string, text: string, type: string): void {
  pending = [name, new Blob([text], { type })];
}

(window as unknown as { kit: unknown }).kit = { log, toast, request, restoreWith, armSave, saveFile };
