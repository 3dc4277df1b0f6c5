// The QRZ controls: "Zugang prüfen" in the settings, the log view's "QRZ ▾" menu and "Ins QRZ-Logbuch".
import { book, logv } from "../log";
import { el, onSecretChange, secretNow } from "../shell";
import { qrzDownloadAll, qrzSync, qrzUploadPending } from "./logbook";

const TEST_HTML = `<div class="row qrzTestRow"><button type="button" id="qrzTest">Zugang prüfen</button> <span id="qrzTestMsg"></span></div>`;
const MENU_HTML =
  `<span class="qrzMenuWrap"><button type="button" id="qrzMenuBtn">QRZ ▾</button>` +
  `<span id="qrzMenu" class="menu qrzMenu" hidden>` +
  `<button type="button" data-qrz="up">Upload zu QRZ …</button>` +
  `<button type="button" data-qrz="sync">Jetzt synchronisieren</button>` +
  `<button type="button" data-qrz="down">Download von QRZ …</button></span></span>`;

export function buildQrzUi(): void {
  el("qrzLookup")?.closest("label")?.insertAdjacentHTML("afterend", TEST_HTML);
  const slot = el("logvQrzSlot");
  if (slot) slot.innerHTML = MENU_HTML;
  const small = el("txLogQrzSlot");
  if (small) small.innerHTML = `<button type="button" id="txQrzUp" hidden>Ins QRZ-Logbuch</button>`;
}

// "Ins QRZ-Logbuch" only while a logbook key is set.
export function showUploadButton(): void {
  const b = el("txQrzUp");
  if (b) b.hidden = secretNow("qrzKey").trim() === "";
}

function menuItems(): void {
  const waiting = book.log.some((e) => e.qrz !== "ok" && !e.imp);
  for (const b of document.querySelectorAll<HTMLButtonElement>("#qrzMenu [data-qrz]")) {
    b.disabled = b.dataset.qrz === "up" ? !waiting : logv.qrzLoading;
  }
}

export function wireQrzUi(): void {
  const menu = el("qrzMenu");
  const btn = el("qrzMenuBtn");
  btn?.addEventListener("click", (e) => {
    e.stopPropagation();
    if (!menu) return;
    menuItems();
    menu.hidden = !menu.hidden;
  });
  menu?.addEventListener("click", (e) => {
    const act = (e.target as HTMLElement).closest<HTMLElement>("[data-qrz]")?.dataset.qrz;
    if (act === "up") void qrzUploadPending(false);
    else if (act === "sync") void qrzSync(true);
    else if (act === "down") void qrzDownloadAll({});
  });
  // Closes on any click (an item's own click has run by then) and on Escape.
  document.addEventListener("click", (e) => {
    if (menu && !menu.hidden && e.target !== btn) menu.hidden = true;
  });
  document.addEventListener("keydown", (e) => {
    if (e.key === "Escape" && menu) menu.hidden = true;
  });
  el("txQrzUp")?.addEventListener("click", () => void qrzUploadPending(false));
  onSecretChange((id) => id === "qrzKey" && showUploadButton());
}
