import assert from "node:assert/strict";
import { test } from "node:test";
import { IDLE, stItems, stMarkup, type StatusState } from "./line";
import { clockLabel, luminance, ACCENTS } from "./looks";
import { checkDue, readVersion, verNewer } from "./version";

const item = (over: Partial<StatusState>, key: string) => stItems({ ...IDLE, ...over }).find((i) => i.key === key);

test("status items: provider state → text and class", () => {
  const rows: Array<[Partial<StatusState>, string, string | undefined, string | undefined]> = [
    [{}, "ravik", "Ravik getrennt", "bad"],
    [{ ravik: { connected: true, attempts: null, waitingUsb: false } }, "ravik", "Ravik", "ok"],
    [{ ravik: { connected: false, attempts: 12, waitingUsb: false } }, "ravik", "Ravik verbindet neu … (10/10)", "warn"],
    [{ ravik: { connected: false, attempts: 3, waitingUsb: true } }, "ravik", "Ravik wartet auf USB", "warn"],
    [{}, "br", "Helfer", ""],
    [{ helper: true }, "br", "Helfer", "ok"],
    [{ helper: false }, "br", "Helfer fehlt", "warn"],
    [{}, "clk", "Uhr ?", ""],
    [{ clockAhead: 0.04 }, "clk", "Uhr genau", "ok"],
    [{ clockAhead: -1.2 }, "clk", "Uhr \u22121,2 s", "bad"],
    [{ clockAhead: 0.7 }, "clk", "Uhr +0,7 s", "warn"],
    [{ clockAhead: 0.3 }, "clk", "Uhr +0,3 s", "ok"],
    [{}, "qrzdl", undefined, undefined],
    [{ qrzDownload: { done: 0, total: 0 } }, "qrzdl", "QRZ-Download 0 …", "warn"],
    [{ qrzDownload: { done: 50, total: 120 } }, "qrzdl", "QRZ-Download 50 / 120 …", "warn"],
    [{}, "rx", "Dekoder aus", ""],
    [{ receivers: ["FT8", "CW"] }, "rx", "Empfang: FT8, CW", "ok"],
    [{}, "pn", "Panorama aus", ""],
    [{ panorama: { on: true, detect: true } }, "pn", "Panorama · Signalerkennung", "ok"],
    [{}, "qrz", "QRZ aus", ""],
    [{ qrz: { state: "busy", error: "" } }, "qrz", "QRZ …", "warn"],
    [{ qrz: { state: "in", error: "" } }, "qrz", "QRZ", "ok"],
    [{}, "psk", "PSK aus", ""],
    [{ psk: true, helper: true }, "psk", "PSKReporter", "ok"],
    [{ psk: true, helper: false }, "psk", "PSKReporter", "warn"],
    [{}, "gt", undefined, undefined],
    [{ gt: true, helper: true }, "gt", "GridTracker", "ok"],
    [{}, "ant", "SWR –", ""],
    [{ ant: { kind: "off" } }, "ant", "SWR-Warnung aus", "warn"],
    [{ ant: { kind: "unknown" } }, "ant", "SWR ?", ""],
    [{ ant: { kind: "tuner" } }, "ant", "Tuner an", "ok"],
    [{ ant: { kind: "swr", value: 1.46, warnAt: 2 } }, "ant", "SWR 1,5", "ok"],
    [{ ant: { kind: "swr", value: 12, warnAt: 2 } }, "ant", "SWR >10", "bad"],
  ];
  for (const [state, key, text, cls] of rows) {
    const it = item(state, key);
    assert.deepEqual([it?.text, it?.cls], [text, cls], key + " " + JSON.stringify(state));
  }
});

test("outside text in tooltips and texts stays text; groups get one separator each", () => {
  const hostile = '"><img src=x onerror=alert(1)>';
  const html = stMarkup(stItems({ ...IDLE, qrz: { state: "error", error: hostile } }));
  assert.ok(!html.includes("<img"));
  assert.ok(html.includes('title="&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"'));
  assert.equal(html.match(/stSep/g)?.length, 4);
});

test("clock label by minutes east of UTC", () => {
  for (const [min, label] of [[0, "Ortszeit"], [60, "MEZ"], [120, "MESZ"], [180, "Ortszeit"]] as const) assert.equal(clockLabel(min), label);
});

test("accent: black slot text only for the light shades", () => {
  const black = Object.keys(ACCENTS).filter((k) => luminance(ACCENTS[k]!.main) > 0.65);
  assert.deepEqual(black.sort(), ["gelb", "weiss"]);
});

test("versions: major and minor decide; only short version texts are taken", () => {
  assert.equal(verNewer("5.90", "5.89b"), true);
  assert.equal(verNewer("6.0", "5.89b"), true);
  assert.equal(verNewer("5.89c", "5.89b"), false);
  assert.equal(verNewer("5.9", "5.89b"), false);
  for (const body of [{ ver: 5.9 }, { ver: "<b>9.0</b>" }, { ver: "9.0\n" }, { ver: "9.0abcdefghijklm" }, [], null, "9.0"]) {
    assert.equal(readVersion(body), null, JSON.stringify(body));
  }
  assert.equal(readVersion({ ver: "5.90" }), "5.90");
  assert.equal(readVersion({ ver: "5.89b-rc.1" }), "5.89b-rc.1");
});

test("version check due: never, over 20 h, or stored in the future", () => {
  const now = 1_800_000_000_000;
  const h = 3600_000;
  const rows: Array<[string | null, boolean]> = [[null, true], ["x", true], [String(now - 19 * h), false], [String(now - 21 * h), true], [String(now + h), true]];
  for (const [last, due] of rows) assert.equal(checkDue(last, now), due, String(last));
});
