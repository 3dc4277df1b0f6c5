// Window controls: minimize and quit through the helper, and the station's stop steps.
import { request } from "../client";
import { el, errText, log, sleep, toast } from "../shell";

const ARM_MS = 4000;
const HELPER_MS = 2000;
const COVER_MS = 300;
const KEYS_HINT = " Sonst: Windows-Taste + ↓ oder Windows-Taste + D.";

type StopStep = (reason: string) => unknown;
const stopSteps: Array<[name: string, fn: StopStep]> = [];

// Subsystems that can transmit, listen or hold the port add the step that stops them.
export function onQuitStop(name: string, fn: StopStep): void {
  stopSteps.push([name, fn]);
}

// Runs every stop step in order; one failing does not keep the others from running.
export async function stationStop(reason: string): Promise<void> {
  for (const [name, fn] of stopSteps) {
    try {
      await fn(reason);
    } catch (e) {
      log("Stoppen (" + name + "): " + errText(e));
    }
  }
}

export async function appMinimize(): Promise<void> {
  const r = await request("POST", "/minimize", {}, HELPER_MS);
  if (typeof r !== "string" && r.ok === true) return;
  if (typeof r !== "string") {
    toast((typeof r.error === "string" ? r.error : "") + KEYS_HINT);
    return;
  }
  // A refusal with a reason is the helper answering; anything else means it is not there.
  if (r === "Helfer nicht erreichbar" || r.startsWith("Zeitüberschreitung")) {
    toast("Minimieren geht über den Helfer, und der läuft nicht." + KEYS_HINT);
  } else toast(r + KEYS_HINT);
}

let closeWindow = (): void => window.close();
export function setCloseWindow(fn: () => void): void {
  closeWindow = fn;
}

export async function appQuit(): Promise<void> {
  log("Beenden …");
  await stationStop("Beenden – Senden gestoppt.");
  const r = await request("POST", "/shutdown", {}, HELPER_MS);
  const answered = typeof r !== "string";
  log(answered ? "Helfer beendet." : "Helfer lief nicht (oder war nicht erreichbar).");
  await sleep(COVER_MS);
  const cover = document.createElement("div");
  cover.id = "quitCover";
  const h = document.createElement("h2");
  h.textContent = "Beendet.";
  const p = document.createElement("p");
  p.textContent = (answered ? "Helfer geschlossen, " : "") + "Verbindung zum Ravik getrennt.";
  const hint = document.createElement("p");
  hint.className = "hint";
  hint.textContent = "Falls dieses Fenster offen bleibt: mit Alt+F4 schließen.";
  cover.append(h, p, hint);
  document.body.append(cover);
  closeWindow();
}

export function wireWindowButtons(): void {
  const min = el("minBtn");
  const quit = el("quitBtn");
  if (min) {
    min.hidden = false;
    min.addEventListener("click", () => void appMinimize());
  }
  if (!quit) return;
  quit.hidden = false;
  let armed: ReturnType<typeof setTimeout> | null = null;
  const disarm = (): void => {
    if (armed) clearTimeout(armed);
    armed = null;
    quit.textContent = "Beenden";
    quit.title = "";
    quit.classList.remove("armed");
  };
  quit.addEventListener("click", () => {
    if (armed) {
      disarm();
      quit.setAttribute("disabled", "");
      void appQuit();
      return;
    }
    quit.textContent = "Wirklich?";
    quit.title = "Nochmal klicken zum Beenden";
    quit.classList.add("armed");
    toast("Zum Beenden nochmal auf den Knopf klicken.");
    armed = setTimeout(disarm, ARM_MS);
  });
}
