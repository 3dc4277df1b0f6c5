import assert from "node:assert/strict";
import { test } from "node:test";
import { bridgePayload, fmtNext, renderTexts, spotObjects, type Station } from "./model";

const ST: Station = { call: " q2xyz ", grid: "jo62qm ", dial: 14_074_000, mode: "FT8", decoding: true, gtOn: true, pskOn: true, cat: true };
const BASE = "http://127.0.0.1:8738";
const INFO = { ok: true, version: "2.0", gt: "127.0.0.1:2237", gtSent: 17, psk: "report.pskreporter.info:4739", pskQueued: 3, pskSent: 40, pskError: "", pskNext: 125 };

test("the payload carries the station as the helper reads it", () => {
  assert.deepEqual(bridgePayload(ST), { call: "Q2XYZ", grid: "jo62qm", dial: 14_074_000, mode: "FT8", decoding: true, gt: true, psk: true, cat: true });
});

test("spots: time of day, slot in whole seconds, dt less 0.5 s to 0.1, rounded snr and df", () => {
  const start = Date.UTC(2026, 11, 16, 23, 59, 45);
  const spots = spotObjects(start, [
    { snr: -12.4, dt: 0.83, hz: 1234.6, text: "CQ DX Q1ABC JO62" },
    { snr: 3.5, dt: 0.2, hz: 500, text: "Q2XYZ Q1ABC RR73" },
  ]);
  assert.deepEqual(spots, [
    { ms: 86_385_000, slot: start / 1000, snr: -12, dt: 0.3, df: 1235, msg: "CQ DX Q1ABC JO62" },
    { ms: 86_385_000, slot: start / 1000, snr: 4, dt: -0.3, df: 500, msg: "Q2XYZ Q1ABC RR73" },
  ]);
});

test("settings line and badge", () => {
  const cases: Array<[string, Partial<Station>, boolean | null, Record<string, unknown> | null, string, string]> = [
    ["nothing wanted", { gtOn: false, pskOn: false }, true, INFO, "", "Weitergabe aus."],
    ["helper missing, GridTracker", { pskOn: false }, false, null, "→ GridTracker: Helfer fehlt", "Helfer nicht erreichbar unter " + BASE + ". Bitte den Helfer (Ravik.exe) starten."],
    ["helper missing, both", {}, false, null, "→ GridTracker + PSKReporter: Helfer fehlt", "Helfer nicht erreichbar unter " + BASE + ". Bitte den Helfer (Ravik.exe) starten."],
    ["before the first reply", { gtOn: false }, null, null, "→ PSKReporter", "Verbinde mit dem Helfer …"],
    ["both running", {}, true, INFO, "→ GridTracker + PSKReporter",
      "Helfer verbunden. GridTracker (127.0.0.1:2237): 17 Dekodierungen weitergegeben · PSKReporter: 40 gemeldet, 3 vorgemerkt, nächstes Paket in 2:05 min"],
    ["send failure", { gtOn: false }, true, { ...INFO, pskError: "kein UDP-Socket", pskNext: 5 }, "→ PSKReporter",
      "Helfer verbunden. PSKReporter: 40 gemeldet, 3 vorgemerkt, nächstes Paket in 0:05 min (Fehler: kein UDP-Socket)"],
    ["no locator", { grid: "RR73" }, true, INFO, "→ GridTracker + PSKReporter",
      "Helfer verbunden. GridTracker (127.0.0.1:2237): 17 Dekodierungen weitergegeben · PSKReporter: bitte eigenes Rufzeichen und Locator eintragen"],
    ["no call", { call: " ", gtOn: false }, true, INFO, "→ PSKReporter", "Helfer verbunden. PSKReporter: bitte eigenes Rufzeichen und Locator eintragen"],
    ["no CAT", { cat: false, gtOn: false }, true, INFO, "→ PSKReporter", "Helfer verbunden. PSKReporter: wartet auf CAT-Verbindung"],
  ];
  for (const [name, change, ok, info, badge, line] of cases) {
    assert.deepEqual(renderTexts({ ...ST, ...change }, ok, info, BASE), { badge, line }, name);
  }
});

test("next packet in minutes and two-digit seconds", () => {
  assert.deepEqual([125, 0, 59, 600, -3].map(fmtNext), ["2:05 min", "0:00 min", "0:59 min", "10:00 min", "0:00 min"]);
});
