// Sound-card lists for every view: radio interfaces first (or last), their marks, the kept choice.
import { esc, load } from "../shell";

const NOT_RADIO = /headset|headphone|kopfhörer|webcam|camera|kamera|logitech|jabra|airpods|bluetooth|hands-?free/i;
const RADIO = /codec|pnp|c-media|cm1\d\d|digirig|signalink|rigblaster|sound ?device|audio adapter/i;

export function devScore(label: string): number {
  if (NOT_RADIO.test(label)) return 0;
  if (RADIO.test(label)) return 2;
  return /usb/i.test(label) ? 1 : 0;
}

export interface Dev {
  deviceId: string;
  groupId: string;
  label: string;
  kind: string;
}

export interface Option {
  value: string;
  text: string;
}

// The options of one list and the value to select.
export function devOptions(devs: readonly Dev[], kind: "audioinput" | "audiooutput", keep: string, empty: string, radio: boolean, ftxInput: Dev | undefined): { options: Option[]; value: string } {
  const list = devs.filter((d) => d.kind === kind && d.deviceId && d.deviceId !== "default" && d.deviceId !== "communications");
  const sorted = list
    .map((d, i) => ({ d, i, s: devScore(d.label) }))
    .sort((a, b) => (radio ? b.s - a.s : a.s - b.s) || a.i - b.i);
  const options: Option[] = [{ value: "", text: empty + (devs.length === 0 ? " (anklicken, um Geräte zu zeigen)" : "") }];
  for (const { d, s } of sorted) {
    const mark = s > 0 ? (radio ? (kind === "audiooutput" ? "  ▶ Funkgerät" : "  ◀ Funkgerät") : "  (Funkgerät-Interface)") : "";
    options.push({ value: d.deviceId, text: (d.label || d.deviceId.slice(0, 8)) + mark });
  }
  let value = "";
  if (keep && list.some((d) => d.deviceId === keep)) value = keep;
  else if (radio) {
    const same = ftxInput ? list.find((d) => d.groupId && d.groupId === ftxInput.groupId) : undefined;
    value = (same ?? sorted.find((x) => x.s === 2)?.d ?? sorted.find((x) => x.s > 0)?.d)?.deviceId ?? "";
  }
  return { options, value };
}

let cache: Dev[] = [];

// A fresh list without any labels does not replace one that had names.
export function keepLabelled(fresh: Dev[]): Dev[] {
  if (fresh.some((d) => d.label) || !cache.some((d) => d.label)) cache = fresh;
  return cache;
}

export async function enumerate(): Promise<Dev[]> {
  if (!navigator.mediaDevices?.enumerateDevices) return cache;
  try {
    const all = await navigator.mediaDevices.enumerateDevices();
    return keepLabelled(all.map((d) => ({ deviceId: d.deviceId, groupId: d.groupId, label: d.label, kind: d.kind })));
  } catch {
    return cache;
  }
}

export function fillDevSelect(sel: HTMLSelectElement | null, kind: "audioinput" | "audiooutput", keep: string, empty: string, radio: boolean, devs: readonly Dev[] = cache): void {
  if (!sel) return;
  const ftxId = load("ravik-ftx-dev") ?? "";
  const ftxInput = devs.find((d) => d.kind === "audioinput" && d.deviceId === ftxId);
  const { options, value } = devOptions(devs, kind, keep || sel.value, empty, radio, ftxInput);
  sel.innerHTML = options.map((o) => `<option value="${esc(o.value)}">${esc(o.text)}</option>`).join("");
  sel.value = value;
}

// The other views' lists, filled together with the FT8 input.
export const DEV_LISTS: ReadonlyArray<readonly [string, "audioinput" | "audiooutput", string, string, boolean]> = [
  ["voMic", "audioinput", "ravik-vo-mic", "Standard-Mikrofon", false],
  ["voOut", "audiooutput", "ravik-vo-out", "Standard-Ausgabe", true],
  ["voRxIn", "audioinput", "ravik-vo-rxin", "Standard-Eingang", true],
  ["pnDev", "audioinput", "ravik-pn-dev", "Standard-Eingang", false],
  ["cwDev", "audioinput", "ravik-cw-dev", "Standard-Eingang", true],
  ["cwOut", "audiooutput", "ravik-cw-out", "Standard-Ausgabe", true],
  ["rttyDev", "audioinput", "ravik-rtty-dev", "Standard-Eingang", true],
  ["rttyOut", "audiooutput", "ravik-rtty-out", "Standard-Ausgabe", true],
  ["sstvDev", "audioinput", "ravik-sstv-dev", "Standard-Eingang", true],
  ["sstvOut", "audiooutput", "ravik-sstv-out", "Standard-Ausgabe", true],
  ["ftxDevice", "audioinput", "ravik-ftx-dev", "Standard-Eingang", true],
  ["txDevice", "audiooutput", "ravik-tx-dev", "Standard-Ausgabe", true],
];

export async function refillDevices(): Promise<void> {
  const devs = await enumerate();
  for (const [id, kind, key, empty, radio] of DEV_LISTS) {
    fillDevSelect(document.getElementById(id) as HTMLSelectElement | null, kind, load(key) ?? "", empty, radio, devs);
  }
}
