// The assistant's checks: own call sign and locator, and the line about the browser it runs in.

export const CALL_MSG = "Das Rufzeichen sieht nicht richtig aus (Buchstaben, Ziffern, ggf. „/“, mindestens eine Ziffer).";
export const GRID_MSG = "Der Locator muss 4 oder 6 Zeichen haben, z. B. JO62 oder JO62qm.";

export function callOk(text: string): boolean {
  const c = text.trim().toUpperCase();
  return /^[A-Z0-9/]{3,12}$/.test(c) && /\d/.test(c);
}

// Empty is allowed: the locator is optional.
export function gridOk(text: string): boolean {
  const g = text.trim();
  return g === "" || /^[A-R]{2}\d{2}([A-X]{2})?$/i.test(g);
}

export const normCall = (text: string): string => text.trim().toUpperCase();
export const normGrid = (text: string): string => {
  const g = text.trim();
  return g.slice(0, 4).toUpperCase() + g.slice(4).toLowerCase();
};

export interface EnvFacts {
  serial: boolean; // Web Serial available
  secure: boolean;
  file: boolean; // opened from a file
  helper: boolean | null; // a helper answers (asked only for a file page)
  edge: boolean;
  loopback: boolean; // served from 127.0.0.1 or localhost
}

// The welcome step's verdict: what stands in the way, else that all is ready.
export function envText(f: EnvFacts): { ok: boolean; text: string } {
  if (!f.serial) {
    return { ok: false, text: "Dieser Browser kann nicht auf USB-Schnittstellen zugreifen (Web Serial fehlt). Bitte die App in Chrome oder Edge am PC öffnen." };
  }
  if (!f.secure) {
    return { ok: false, text: "Die Seite läuft nicht in einem sicheren Kontext – USB und Soundkarte sind gesperrt. Bitte die App über den Helfer (http://127.0.0.1) öffnen." };
  }
  if (f.file && f.helper) {
    return { ok: false, text: "Die App ist als Datei geöffnet. Der Helfer läuft – bitte die App über ihn öffnen, sonst zeigt Chrome keine Soundkarten." };
  }
  if (f.file) {
    return { ok: false, text: "Die App ist als Datei geöffnet und der Helfer läuft nicht. Bitte Ravik.exe starten – der Helfer öffnet die App dann selbst." };
  }
  return { ok: true, text: "Alles bereit: " + (f.edge ? "Edge" : "Chrome") + " mit USB-Zugriff" + (f.loopback ? ", App läuft über den Helfer" : "") + "." };
}
