// Sound-card names on demand: browsers name devices only once the page may use the microphone.
import { bridgeBase } from "../client";
import { devScore, refillDevices } from "../ftx";
import { el, errText, INSECURE_MSG, log, toast } from "../shell";

export const SOUND_LISTS = ["ftxDevice", "txDevice", "voMic", "voOut", "voRxIn", "pnDev", "cwDev", "cwOut", "sstvDev", "sstvOut"] as const;

let asked = false; // the permission was asked for since the last refresh button press

const realId = (d: MediaDeviceInfo): boolean => d.deviceId !== "" && d.deviceId !== "default";

async function permissionState(): Promise<string> {
  try {
    return (await navigator.permissions.query({ name: "microphone" as PermissionName })).state;
  } catch {
    return "unbekannt";
  }
}

async function diagnosis(devs: readonly MediaDeviceInfo[], justAsked: boolean): Promise<void> {
  const seg = location.pathname.split("/").filter(Boolean).at(-1);
  log("--- Soundkarten-Diagnose ---");
  log(
    "Adresse: " + location.protocol + "//" + location.host + (seg ? "/…/" + seg : "") +
      " · sicherer Kontext: " + (window.isSecureContext ? "ja" : "nein") +
      " · Mikrofon-Freigabe: " + (await permissionState()) + (justAsked ? " (gerade angefragt)" : ""),
  );
  log("Chrome meldet " + devs.length + " Einträge:");
  for (const d of devs) {
    log("  " + d.kind.padEnd(11) + " | " + (d.label || "(ohne Namen)") + " | ID " + (d.deviceId.slice(0, 10) || "(leer)") + " | Gruppe " + (d.groupId.slice(0, 6) || "-"));
  }
  log("--- Ende der Diagnose ---");
  el("logWinBtn")?.click();
}

export async function ensureDeviceLabels(_event: Event | null, report: boolean): Promise<void> {
  if (!window.isSecureContext) {
    toast(INSECURE_MSG);
    return;
  }
  const md = navigator.mediaDevices;
  if (!md?.enumerateDevices) return;
  let mic: MediaStream | null = null;
  let justAsked = false;
  let raw: MediaDeviceInfo[];
  try {
    const devs = await md.enumerateDevices();
    if (!devs.some((d) => d.label) && !asked) {
      asked = justAsked = true;
      mic = await md.getUserMedia({ audio: true });
    }
    raw = await md.enumerateDevices();
    await refillDevices();
  } catch (e) {
    asked = false;
    const refused = e instanceof DOMException && (e.name === "NotAllowedError" || e.name === "SecurityError");
    toast(
      refused
        ? "Ohne Mikrofon-Freigabe zeigt Chrome keine Soundkarten an. Bitte in der Adressleiste das Mikrofon erlauben. (Chrome nennt auch den Ton vom Funkgerät „Mikrofon“.)"
        : "Soundkarten konnten nicht gelesen werden: " + errText(e),
    );
    return;
  } finally {
    for (const t of mic?.getTracks() ?? []) t.stop();
  }
  if (report) await diagnosis(raw, justAsked);
  const ins = raw.filter((d) => d.kind === "audioinput" && realId(d));
  const outs = raw.filter((d) => d.kind === "audiooutput" && realId(d));
  const radio = ins.some((d) => devScore(d.label) > 0);
  if (!report && !justAsked) return;
  const none = ins.length + outs.length === 0;
  toast(
    ins.length + " Eingänge und " + outs.length + " Ausgänge gefunden" +
      (radio ? ", die USB-Soundkarte des Funkgeräts ist mit ◀/▶ Funkgerät markiert" : "") + "." +
      (justAsked && !none ? " Bitte die Liste noch einmal öffnen und das Gerät auswählen." : "") +
      (location.protocol === "file:" && none ? " Als Datei geöffnet zeigt Chrome keine Soundkarten – bitte die App über den Helfer öffnen (" + bridgeBase() + "/)." : "") +
      (report ? " Details im Protokoll unten." : ""),
  );
}

// The first press on or focus of any sound-card list, and every press of the refresh button.
export function wireDeviceLabels(): void {
  const lists: ReadonlySet<string> = new Set(SOUND_LISTS);
  let first = true;
  const onList = (e: Event): void => {
    const id = (e.target as HTMLElement | null)?.id ?? "";
    if (!first || !lists.has(id)) return;
    first = false;
    void ensureDeviceLabels(e, false);
  };
  document.addEventListener("pointerdown", onList, true);
  document.addEventListener("focusin", onList, true);
  const blk = document.querySelector("#setAudio .blk");
  if (blk && !el("devRefresh")) blk.insertAdjacentHTML("beforeend", '<button type="button" id="devRefresh">Audio-Geräte aktualisieren</button>');
  el("devRefresh")?.addEventListener("click", (e) => {
    asked = false;
    void ensureDeviceLabels(e, true);
  });
}
