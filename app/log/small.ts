// The small log table beside the FT8/FT4 decodes, with its summary and the two-click "Log leeren".
import { el, esc } from "../shell/dom";
import { bandName, type LogEntry } from "./entry";
import { qrzShow } from "./station";
import { book, logClear } from "./store";

const ARM_MS = 4000;

const mark = (s: string | undefined) => (s === "ok" ? "✓" : s === "fehler" ? "✗" : s ? "offen" : "");
const withNr = (r: string, nr: string | undefined) => esc(r) + (nr ? ` <small>${esc(nr)}</small>` : "");

let rows: LogEntry[] = [];

export function renderSmall(now = new Date()): void {
  const box = el("txLogBox");
  const sum = el("txLogSum");
  if (!box || !sum) return;
  const n = book.log.length;
  const open = book.log.filter((e) => e.qrz && e.qrz !== "ok").length;
  sum.textContent = (n ? "Log: " + n + " QSO" + (n === 1 ? "" : "s") : "Log: keine QSOs") + (open ? " · QRZ: " + open + " offen" : "");
  if (!n) {
    box.innerHTML = `<p class="later">Noch keine QSOs geloggt.</p>`;
    return;
  }
  const today = now.toISOString().slice(0, 10);
  rows = [...book.log].reverse();
  box.innerHTML =
    `<table class="txLog"><tbody>` +
    rows
      .map((e, i) => {
        const isToday = e.t.slice(0, 10) === today;
        const time = (isToday ? "" : e.t.slice(8, 10) + "." + e.t.slice(5, 7) + ". ") + e.t.slice(11, 16);
        const band = bandName(e.freq);
        const tip = e.mode + " · " + (e.freq > 0 ? (e.freq / 1e6).toFixed(6) + " MHz" : "") + " · " + e.t.slice(0, 10);
        return (
          `<tr data-i="${i}"${isToday ? ' class="today"' : ""} title="${esc(tip)}"><td>${esc(time)}</td><td>${esc(e.call)}</td><td>${esc(e.grid)}</td>` +
          `<td>${band ? esc(band) + " m" : ""}</td><td>${withNr(e.sent, e.stx)}</td><td>${withNr(e.rcvd, e.srx)}</td><td>${mark(e.qrz)}</td></tr>`
        );
      })
      .join("") +
    `</tbody></table>`;
}

export function wireSmall(): void {
  el("txLogBox")?.addEventListener("click", (ev) => {
    const tr = (ev.target as HTMLElement).closest<HTMLElement>("tr[data-i]");
    const e = tr ? rows[Number(tr.dataset.i)] : undefined;
    if (e) void qrzShow({ call: e.call, grid: e.grid }, "qrz");
  });
  const btn = el<HTMLButtonElement>("txLogClear");
  let timer: ReturnType<typeof setTimeout> | undefined;
  btn?.addEventListener("click", () => {
    if (!btn.classList.contains("armed")) {
      btn.classList.add("armed");
      btn.textContent = "Wirklich leeren?";
      timer = setTimeout(() => {
        btn.classList.remove("armed");
        btn.textContent = "Log leeren";
      }, ARM_MS);
      return;
    }
    clearTimeout(timer);
    btn.classList.remove("armed");
    btn.textContent = "Log leeren";
    logClear();
  });
}

export const SMALL_HTML = `
<section class="mod fold" id="txLogMod">
  <h4 class="cap">Station und Log</h4>
  <div class="body">
    <div id="qrzPanel" class="qrzPanel"></div>
    <div class="txLogHead"><span id="txLogSum"></span><span class="grow"></span><span id="txLogQrzSlot"></span>
      <button type="button" id="txLogExport">ADIF speichern</button><button type="button" id="txLogClear" class="danger">Log leeren</button></div>
    <div id="txLogBox" class="txLogBox"></div>
  </div>
</section>`;
