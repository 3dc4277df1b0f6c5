// The version check against the maker's endpoint, and the news notice for the running version.
import { downloadUrl, versionUrl } from "../config";
import { el, log, load, save, toast } from "../shell";

const FETCH_MS = 10_000;
const EVERY_MS = 20 * 3600_000;
const FIRST_MS = 8000;
const VER_RE = /^\d{1,3}\.\d{1,3}[0-9A-Za-z.-]{0,12}$/;

export const WHATS_NEW: readonly string[] = [
  "Statuszeile mit Funkgerät, Helfer, Uhr, Empfängern und Diensten auf einen Blick.",
  "Sicherung und Wiederherstellung prüfen die ganze Datei vorher und ändern bei Fehlern nichts.",
  "Die Fernbedienungs-PIN und die QRZ-Zugangsdaten stehen nie in einer Sicherung.",
];

// Leading major and minor numbers; anything after them (a letter) does not count.
function majorMinor(v: string): [number, number] | null {
  const m = /^(\d+)\.(\d+)/.exec(v);
  return m ? [Number(m[1]), Number(m[2])] : null;
}

export function verNewer(candidate: string, running: string): boolean {
  const a = majorMinor(candidate);
  const b = majorMinor(running);
  if (!a || !b) return false;
  return a[0] !== b[0] ? a[0] > b[0] : a[1] > b[1];
}

// Only a short version text is taken from the answer; anything else counts as no answer.
export function readVersion(body: unknown): string | null {
  if (typeof body !== "object" || body === null || Array.isArray(body)) return null;
  const v = (body as { ver?: unknown }).ver;
  return typeof v === "string" && VER_RE.test(v) ? v : null;
}

// Due when never checked, over 20 h ago, or stored in the future (a clock that ran ahead).
export function checkDue(last: string | null, now: number): boolean {
  const t = Number(last);
  if (last === null || !Number.isFinite(t)) return true;
  return t > now || now - t > EVERY_MS;
}

async function fetchVersion(): Promise<string | null> {
  const ctl = new AbortController();
  const timer = setTimeout(() => ctl.abort(), FETCH_MS);
  try {
    const res = await fetch(versionUrl(), {
      signal: ctl.signal,
      cache: "no-store",
      credentials: "omit",
      referrerPolicy: "no-referrer",
    });
    if (!res.ok) return null;
    return readVersion(JSON.parse(await res.text()));
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

function showNewer(ver: string | null): void {
  const box = el("updNew");
  if (!box) return;
  box.replaceChildren();
  box.hidden = ver === null;
  if (ver === null) return;
  const a = document.createElement("a");
  a.href = downloadUrl();
  a.target = "_blank";
  a.rel = "noopener noreferrer";
  a.textContent = "zur Download-Seite";
  box.append("Neue Version " + ver + " verfügbar – ", a);
}

let busy = false;
export async function updCheck(manual: boolean): Promise<void> {
  if (busy) return;
  busy = true;
  try {
    const ver = await fetchVersion();
    if (ver === null) {
      log("Versionsprüfung: keine Antwort vom Server.");
      if (manual) toast("Der Versionsserver hat nicht geantwortet.");
      return;
    }
    save("ravik-upd-last", String(Date.now()));
    if (verNewer(ver, APP_VERSION)) {
      showNewer(ver);
      log("Neue Version " + ver + " verfügbar (laufend: " + APP_VERSION + ").");
      if (manual || load("ravik-upd-seen") !== ver) toast("Neue Version " + ver + " verfügbar – Hinweis unter Einstellungen → Über.");
      save("ravik-upd-seen", ver);
    } else {
      showNewer(null);
      if (manual) toast("Du hast die neueste Version (" + APP_VERSION + ").");
    }
  } finally {
    busy = false;
  }
}

export function updStart(): void {
  const sw = el<HTMLInputElement>("updOn");
  if (sw) {
    sw.checked = load("ravik-upd") === "1";
    sw.addEventListener("change", () => {
      save("ravik-upd", sw.checked ? "1" : "0");
      if (sw.checked) void updCheck(false);
    });
  }
  el("updNow")?.addEventListener("click", () => void updCheck(true));
  if (load("ravik-upd") === "1" && checkDue(load("ravik-upd-last"), Date.now())) {
    setTimeout(() => void updCheck(false), FIRST_MS);
  }
}

// --- news notice

export function newsOpen(): void {
  const dlg = el("newsDlg");
  const list = el("newsList");
  if (!dlg || !list) return;
  list.replaceChildren(...WHATS_NEW.map((t) => Object.assign(document.createElement("li"), { textContent: t })));
  dlg.hidden = false;
}

export function newsClose(): void {
  const dlg = el("newsDlg");
  if (dlg) dlg.hidden = true;
  save("ravik-seen-ver", APP_VERSION);
}

// At start: never together with the assistant; a fresh install marks the version as seen.
export function newsAtStart(assistantOpen: boolean): void {
  if (load("ravik-setup-done") === null || assistantOpen) {
    save("ravik-seen-ver", APP_VERSION);
    return;
  }
  if (load("ravik-seen-ver") !== APP_VERSION) setTimeout(newsOpen, 900);
}
