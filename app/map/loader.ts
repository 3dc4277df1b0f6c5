// Loads the map library once per page: from the page's own server, or from the helper when
// the page was opened as a file. Every caller waits for the same load.
import type * as Leaflet from "leaflet";

export type LeafletNS = typeof Leaflet;

export interface LoadTexts {
  missing: string; // the script loaded but brought no library
  unreachable: string; // the script or style could not be fetched
}

export const APP_TEXTS: LoadTexts = { missing: "Leaflet fehlt", unreachable: "Karte nicht erreichbar" };

let pending: Promise<LeafletNS> | null = null;

function present(): LeafletNS | undefined {
  return (window as unknown as { L?: LeafletNS }).L;
}

export function libraryBase(helperBase: () => string): string {
  return location.protocol === "http:" || location.protocol === "https:" ? "/lib/leaflet/" : helperBase() + "/lib/leaflet/";
}

export function loadLeaflet(texts: LoadTexts, helperBase: () => string): Promise<LeafletNS> {
  const have = present();
  if (have) return Promise.resolve(have);
  if (pending) return pending;
  const base = libraryBase(helperBase);
  const css = document.createElement("link");
  css.rel = "stylesheet";
  css.href = base + "leaflet.css";
  const script = document.createElement("script");
  script.src = base + "leaflet.js";
  const attempt = new Promise<LeafletNS>((resolve, reject) => {
    // Forgotten on failure, so the next need tries again.
    const fail = (text: string) => {
      css.remove();
      script.remove();
      pending = null;
      reject(new Error(text));
    };
    script.onload = () => {
      const L = present();
      if (L) resolve(L);
      else fail(texts.missing);
    };
    script.onerror = () => fail(texts.unreachable);
    css.onerror = () => fail(texts.unreachable);
  });
  pending = attempt;
  document.head.append(css, script);
  return attempt;
}
