import assert from "node:assert/strict";
import { test } from "node:test";
import { callOk, envText, gridOk, normCall, normGrid, type EnvFacts } from "./check";

test("call signs: 3–12 of A–Z, 0–9 and /, with a digit, any case", () => {
  const rows: Array<[string, boolean]> = [
    ["q1abc", true], ["DL1ABC", true], ["DL1ABC/P", true], ["PA/DL1ABC", true], ["K1A", true], [" dl1abc ", true],
    ["ABC", false], ["DL", false], ["D1", false], ["DL1ABCDEFGHIJ", false], ["DL1-ABC", false], ["DL1 ABC", false], ["", false], ["ÄL1ABC", false],
  ];
  for (const [c, ok] of rows) assert.equal(callOk(c), ok, c);
  assert.equal(normCall(" q1abc "), "Q1ABC");
});

test("locators: empty, or 4/6 characters AA00aa in any case", () => {
  const rows: Array<[string, boolean]> = [
    ["", true], ["jo62", true], ["JO62QM", true], ["jo62qm", true], ["RR99XX", true],
    ["JO6", false], ["JO62Q", false], ["SO62", false], ["JO62QY", false], ["62JO", false], ["JO62qm1", false],
  ];
  for (const [g, ok] of rows) assert.equal(gridOk(g), ok, g);
  assert.equal(normGrid("jo62QM"), "JO62qm");
  assert.equal(normGrid("jo62"), "JO62");
});

test("environment verdict: the first obstacle, else ready with the browser's name", () => {
  const ok: EnvFacts = { serial: true, secure: true, file: false, helper: null, edge: false, loopback: true };
  assert.deepEqual(envText(ok), { ok: true, text: "Alles bereit: Chrome mit USB-Zugriff, App läuft über den Helfer." });
  assert.equal(envText({ ...ok, edge: true, loopback: false }).text, "Alles bereit: Edge mit USB-Zugriff.");
  assert.match(envText({ ...ok, serial: false, secure: false }).text, /Web Serial fehlt/);
  assert.match(envText({ ...ok, secure: false }).text, /sicheren Kontext/);
  assert.match(envText({ ...ok, file: true, helper: true }).text, /Der Helfer läuft/);
  assert.match(envText({ ...ok, file: true, helper: false }).text, /Helfer läuft nicht/);
});
