import assert from "node:assert/strict";
import { test } from "node:test";
import { devOptions, devScore, keepLabelled, type Dev } from "./devices";

test("device scores", () => {
  const cases: Array<[string, number]> = [
    ["USB Audio CODEC", 2], ["C-Media USB Headphone Set", 0], ["Logitech USB Headset", 0], ["CM108 Audio", 2],
    ["Lautsprecher (USB Audio Device)", 1], ["Digirig Mobile", 2], ["Realtek High Definition Audio", 0],
    ["Mikrofon (2- USB PnP Sound Device)", 2], ["Bluetooth Hands-Free", 0], ["Webcam C920", 0],
  ];
  for (const [label, want] of cases) assert.equal(devScore(label), want, label);
});

const D = (deviceId: string, label: string, kind = "audioinput", groupId = deviceId): Dev => ({ deviceId, label, kind, groupId });
const devs = [
  D("default", "Standard"), D("a", "Realtek Mikrofon"), D("b", "USB Audio Device"), D("c", "USB Audio CODEC", "audioinput", "g1"),
  D("d", "Headset <Jabra>"), D("", "leer"), D("o1", "Realtek Lautsprecher", "audiooutput"), D("o2", "USB Audio CODEC", "audiooutput", "g1"),
  D("o3", "USB PnP Sound Device", "audiooutput", "g2"),
];

test("radio lists: radio interfaces first with their mark; other lists last; the choice kept or preselected", () => {
  const r = devOptions(devs, "audioinput", "", "Standard-Eingang", true, undefined);
  assert.deepEqual(r.options.map((o) => o.value), ["", "c", "b", "a", "d"]);
  assert.deepEqual(r.options.map((o) => o.text), ["Standard-Eingang", "USB Audio CODEC  ◀ Funkgerät", "USB Audio Device  ◀ Funkgerät", "Realtek Mikrofon", "Headset <Jabra>"]);
  assert.equal(r.value, "c"); // first of score 2
  const other = devOptions(devs, "audioinput", "", "Standard-Mikrofon", false, undefined);
  assert.deepEqual(other.options.map((o) => o.value), ["", "a", "d", "b", "c"]);
  assert.equal(other.options[3]!.text, "USB Audio Device  (Funkgerät-Interface)");
  assert.equal(other.value, "");
  // Outputs: same group as the FT8 input wins over the first score-2 device.
  const out = devOptions(devs, "audiooutput", "", "Standard-Ausgabe", true, devs[3]);
  assert.equal(out.options[1]!.text, "USB Audio CODEC  ▶ Funkgerät");
  assert.equal(out.value, "o2");
  assert.equal(devOptions(devs, "audiooutput", "o1", "Standard-Ausgabe", true, devs[3]).value, "o1");
  assert.equal(devOptions(devs, "audiooutput", "gone", "Standard-Ausgabe", true, undefined).value, "o2");
  assert.equal(devOptions([], "audioinput", "", "Standard-Eingang", true, undefined).options[0]!.text, "Standard-Eingang (anklicken, um Geräte zu zeigen)");
});

test("an enumeration without labels does not replace a list with names", () => {
  const named = [D("a", "USB Audio CODEC")];
  assert.equal(keepLabelled(named), named);
  assert.equal(keepLabelled([D("a", "")]), named);
  const renamed = [D("x", "Digirig")];
  assert.equal(keepLabelled(renamed), renamed);
});
