// QRZ callsign lookup: login, session renewal, the answer cache, the automatic login and the access test.
import { addMaskSource, el, errText, log, onSecretChange, secretNow, secretsLoaded } from "../shell";
import { qrzParse, type Parsed } from "./parse";
import { helperPost, str } from "./post";
import { lookupCall, loginText, QrzCache, type Cached } from "./texts";

export const QRZ_XML_URL = "https://xmldata.qrz.com/xml/current/";
const DIRECT_MS = 10_000;
const HELPER_MS = 15_000;
const AGENT = "Ravik-CAT 1.0";
const AUTO_FIRST_MS = 2500;
const AUTO_EVERY_MS = 30_000;
const AUTO_AFTER_CHANGE_MS = 300;

export const qrz = {
  key: null as string | null,
  subExp: "",
  via: null as null | "direct" | "bridge",
  cache: new QrzCache(),
  lastErr: null as string | null,
  autoBusy: false,
};
addMaskSource(() => qrz.key);

let redrawStatus: () => void = () => {};
export function setStatusRedraw(fn: () => void): void {
  redrawStatus = fn;
}

const user = () => (el<HTMLInputElement>("qrzUser")?.value ?? "").trim();
const pass = () => secretNow("qrzPass");
export const qrzOn = (): boolean => (el<HTMLInputElement>("qrzLookup")?.checked ?? true) && user() !== "" && pass() !== "";

// Changing user or password ends the session; a login begun before the change stores nothing.
let gen = 0;

async function viaHelper(params: Record<string, string>): Promise<string> {
  const r = await helperPost("/qrz", { params }, HELPER_MS);
  if ("fail" in r) throw new Error(r.fail);
  if (r.body?.ok !== true) throw new Error(str(r.body?.error) || "Helfer: Fehler");
  return str(r.body.text);
}

export async function qrzFetch(params: Record<string, string>): Promise<string> {
  if (qrz.via === "bridge") return viaHelper(params);
  const ctl = new AbortController();
  const timer = setTimeout(() => ctl.abort(), DIRECT_MS);
  try {
    const res = await fetch(QRZ_XML_URL + "?" + new URLSearchParams(params).toString(), {
      cache: "no-store",
      credentials: "omit",
      referrerPolicy: "no-referrer",
      signal: ctl.signal,
    });
    const text = await res.text();
    qrz.via = "direct";
    return text;
  } catch {
    // refused by the browser, no network or too slow: the helper asks instead
  } finally {
    clearTimeout(timer);
  }
  try {
    const text = await viaHelper(params);
    qrz.via = "bridge";
    return text;
  } catch (e) {
    throw new Error("QRZ ist weder direkt noch über den Helfer erreichbar (" + errText(e) + ").");
  }
}

export async function qrzLogin(): Promise<Parsed> {
  await secretsLoaded();
  const g = gen;
  const p = qrzParse(await qrzFetch({ username: user(), password: pass(), agent: AGENT }));
  if (!p.key) throw new Error(p.error || "Anmeldung bei QRZ fehlgeschlagen");
  if (g === gen) {
    qrz.key = p.key;
    qrz.subExp = p.subExp;
  }
  return p;
}

async function ask(call: string): Promise<Parsed> {
  return qrzParse(await qrzFetch({ s: qrz.key ?? "", callsign: call }));
}

export async function qrzLookup(callIn: string): Promise<Cached> {
  const call = lookupCall(callIn);
  const hit = qrz.cache.get(call, Date.now());
  if (hit) return hit;
  await secretsLoaded();
  const g = gen;
  if (!qrz.key) await qrzLogin();
  let p = await ask(call);
  if (!p.key) {
    await qrzLogin();
    p = await ask(call);
  }
  const entry: Cached = {
    t: Date.now(),
    data: p.data,
    error: p.data ? "" : p.error || "Keine Daten",
    sub: p.subExp || qrz.subExp,
  };
  // Without a session key the answer is service trouble, not a verdict on the call: not kept.
  if (p.key && g === gen) qrz.cache.put(call, entry);
  return entry;
}

// --- automatic login and the access test

async function autoLogin(): Promise<void> {
  if (qrz.key || qrz.autoBusy) return;
  await secretsLoaded();
  if (!user() || !pass()) return;
  qrz.autoBusy = true;
  redrawStatus();
  try {
    await qrzLogin();
    qrz.lastErr = null;
    log("QRZ: angemeldet" + (qrz.via === "bridge" ? " (über den Helfer)" : "") + ".");
  } catch (e) {
    qrz.lastErr = errText(e);
  } finally {
    qrz.autoBusy = false;
    redrawStatus();
  }
}

function accessChanged(): void {
  gen++;
  qrz.key = null;
  qrz.lastErr = null;
  qrz.cache.clear();
  redrawStatus();
  setTimeout(() => void autoLogin(), AUTO_AFTER_CHANGE_MS);
}

export async function qrzTestAccess(): Promise<void> {
  const out = el("qrzTestMsg");
  const say = (t: string, cls = "") => {
    if (!out) return;
    out.textContent = t;
    out.className = cls;
  };
  say("Prüfe Zugang …");
  await secretsLoaded();
  if (!user() || !pass()) return say("Bitte QRZ-Benutzer und Passwort eintragen.", "bad");
  qrz.key = null;
  try {
    const p = await qrzLogin();
    qrz.lastErr = null;
    say(loginText(qrz.via === "bridge", p.subExp), "ok");
  } catch (e) {
    qrz.lastErr = errText(e);
    say(qrz.lastErr, "bad");
  }
  redrawStatus();
}

export function qrzStatus(): { state: "off" | "in" | "busy" | "error"; error: string } {
  if (qrz.key) return { state: "in", error: "" };
  if (user() && pass()) {
    if (qrz.autoBusy) return { state: "busy", error: "" };
    if (qrz.lastErr) return { state: "error", error: qrz.lastErr };
  }
  return { state: "off", error: "" };
}

// A change of user or password (also by the assistant) ends the session and empties the cache.
export function watchAccess(): void {
  el("qrzUser")?.addEventListener("change", accessChanged);
  onSecretChange((id) => id === "qrzPass" && accessChanged());
}

export function startQrzAuto(): void {
  watchAccess();
  el("qrzTest")?.addEventListener("click", () => void qrzTestAccess());
  setTimeout(() => {
    void autoLogin();
    setInterval(() => void autoLogin(), AUTO_EVERY_MS);
  }, AUTO_FIRST_MS);
}
