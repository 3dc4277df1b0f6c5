// The status line's items from the station's state, and their markup.
import { esc } from "../shell/dom";

export type Cls = "ok" | "warn" | "bad" | "";
export type ItemKey = "ravik" | "br" | "clk" | "qrzdl" | "rx" | "pn" | "qrz" | "psk" | "gt" | "ant" | "keys";
export interface Item {
  key: ItemKey;
  cls: Cls;
  text: string;
  title: string;
}

export type Ant =
  | { kind: "none" } // no active profile, or 11 m
  | { kind: "off" } // SWR warning switched off
  | { kind: "unknown" } // no measurement for this frequency
  | { kind: "tuner" }
  | { kind: "swr"; value: number; warnAt: number };

export interface StatusState {
  ravik: { connected: boolean; attempts: number | null; waitingUsb: boolean };
  helper: boolean | null;
  clockAhead: number | null; // s the PC clock is ahead, null until measured
  qrzDownload: { done: number; total: number } | null;
  receivers: string[];
  panorama: { on: boolean; detect: boolean };
  qrz: { state: "off" | "in" | "busy" | "error"; error: string };
  psk: boolean;
  gt: boolean;
  ant: Ant;
}

export const IDLE: StatusState = {
  ravik: { connected: false, attempts: null, waitingUsb: false },
  helper: null,
  clockAhead: null,
  qrzDownload: null,
  receivers: [],
  panorama: { on: false, detect: false },
  qrz: { state: "off", error: "" },
  psk: false,
  gt: false,
  ant: { kind: "none" },
};

const MINUS = "\u2212";
const comma1 = (v: number): string => v.toFixed(1).replace(".", ",");

function ravik(s: StatusState["ravik"]): Item {
  const base = { key: "ravik" as const, title: "Verbindung zum Funkgerät – klicken öffnet die Verbindung" };
  if (s.connected) return { ...base, cls: "ok", text: "Ravik" };
  if (s.waitingUsb) return { ...base, cls: "warn", text: "Ravik wartet auf USB" };
  if (s.attempts !== null) return { ...base, cls: "warn", text: "Ravik verbindet neu … (" + Math.min(s.attempts, 10) + "/10)" };
  return { ...base, cls: "bad", text: "Ravik getrennt" };
}

function clock(a: number | null): Item {
  const title = "Abweichung der PC-Uhr – klicken misst jetzt";
  if (a === null) return { key: "clk", cls: "", text: "Uhr ?", title };
  const m = Math.abs(a);
  const cls: Cls = m < 0.5 ? "ok" : m < 1 ? "warn" : "bad";
  const text = m < 0.05 ? "Uhr genau" : "Uhr " + (a < 0 ? MINUS : "+") + comma1(m) + " s";
  return { key: "clk", cls, text, title };
}

function antenna(a: Ant): Item {
  const title = "Stehwelle der aktiven Antenne – klicken öffnet die Antennenprofile";
  switch (a.kind) {
    case "none":
      return { key: "ant", cls: "", text: "SWR –", title };
    case "off":
      return { key: "ant", cls: "warn", text: "SWR-Warnung aus", title };
    case "unknown":
      return { key: "ant", cls: "", text: "SWR ?", title };
    case "tuner":
      return { key: "ant", cls: "ok", text: "Tuner an", title };
    case "swr":
      return { key: "ant", cls: a.value > a.warnAt ? "bad" : "ok", text: "SWR " + (a.value >= 10 ? ">10" : comma1(a.value)), title };
  }
}

export function stItems(s: StatusState): Item[] {
  const helperCls = (on: boolean): Cls => (on ? (s.helper ? "ok" : "warn") : "");
  const items: Item[] = [ravik(s.ravik)];
  items.push({
    key: "br",
    cls: s.helper === null ? "" : s.helper ? "ok" : "warn",
    text: s.helper === false ? "Helfer fehlt" : "Helfer",
    title: "Hilfsprogramm auf diesem PC – klicken öffnet die Einstellungen",
  });
  items.push(clock(s.clockAhead));
  if (s.qrzDownload) {
    const d = s.qrzDownload;
    items.push({
      key: "qrzdl",
      cls: "warn",
      text: "QRZ-Download " + (d.total > 0 ? d.done + " / " + d.total : "0") + " …",
      title: "Logbuch wird von QRZ geladen – klicken zeigt das Log",
    });
  }
  items.push({
    key: "rx",
    cls: s.receivers.length ? "ok" : "",
    text: s.receivers.length ? "Empfang: " + s.receivers.join(", ") : "Dekoder aus",
    title: "Laufende Empfänger",
  });
  items.push({
    key: "pn",
    cls: s.panorama.on ? "ok" : "",
    text: s.panorama.on ? "Panorama" + (s.panorama.detect ? " · Signalerkennung" : "") : "Panorama aus",
    title: "Panorama – klicken öffnet die Ansicht",
  });
  const q = s.qrz;
  items.push(
    q.state === "in"
      ? { key: "qrz", cls: "ok", text: "QRZ", title: "Bei QRZ angemeldet" }
      : q.state === "busy"
        ? { key: "qrz", cls: "warn", text: "QRZ …", title: "Anmeldung bei QRZ läuft" }
        : q.state === "error"
          ? { key: "qrz", cls: "bad", text: "QRZ Fehler", title: q.error }
          : { key: "qrz", cls: "", text: "QRZ aus", title: "QRZ-Zugang in den Einstellungen" },
  );
  items.push(
    s.psk
      ? { key: "psk", cls: helperCls(true), text: "PSKReporter", title: "Meldungen an PSKReporter" + (s.helper ? "" : " – Helfer fehlt") }
      : { key: "psk", cls: "", text: "PSK aus", title: "PSKReporter-Meldungen in den Einstellungen" },
  );
  if (s.gt) items.push({ key: "gt", cls: helperCls(true), text: "GridTracker", title: "Weitergabe an GridTracker" + (s.helper ? "" : " – Helfer fehlt") });
  items.push(antenna(s.ant));
  items.push({ key: "keys", cls: "", text: "⌨", title: "Tastenkürzel und Maus" });
  return items;
}

// Groups: station, receivers, services, antenna, keys; a separator where the group changes.
const GROUP: Record<ItemKey, number> = { ravik: 0, br: 0, clk: 0, qrzdl: 1, rx: 1, pn: 1, qrz: 2, psk: 2, gt: 2, ant: 3, keys: 4 };

export function stMarkup(items: readonly Item[]): string {
  let out = "";
  let group = -1;
  for (const it of items) {
    if (group !== -1 && GROUP[it.key] !== group) out += '<span class="stSep"></span>';
    group = GROUP[it.key];
    out +=
      '<button type="button" class="st' + (it.cls ? " " + it.cls : "") + '" data-st="' + it.key + '" title="' + esc(it.title) + '">' +
      esc(it.text) + "</button>";
  }
  return out;
}
