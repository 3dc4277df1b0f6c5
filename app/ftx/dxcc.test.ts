import assert from "node:assert/strict";
import { test } from "node:test";
import { DXCC_COUNT, dxccOf, expandPrefixes } from "./dxcc";

test("prefix ranges run through A–Z then 0–9 on the last character", () => {
  assert.deepEqual(expandPrefixes("DA-DF,K"), ["DA", "DB", "DC", "DD", "DE", "DF", "K"]);
  assert.deepEqual(expandPrefixes("AX-A2"), ["AX", "AY", "AZ", "A0", "A1", "A2"]);
  assert.deepEqual(expandPrefixes("DA-EB"), []); // different heads: no range
});

test("dxccOf: 257 entries; longest prefix; the shorter first part of a portable call", () => {
  assert.equal(DXCC_COUNT, 257);
  const cases: Array<[string, string | null]> = [
    ["DL2XYZ", "Deutschland"], ["DR1A", "Deutschland"], ["DS1ABC", "Südkorea"], ["K1ABC", "USA"], ["AK4X", "USA"],
    ["AH6XX", "Hawaii"], ["KL7AA", "Alaska"], ["OE3ABC", "Österreich"], ["HB0XX", "Liechtenstein"], ["HB9ABC", "Schweiz"],
    ["TA6CQ", "Türkei"], ["R7IW", "Russland"], ["UA9ABC", "Asiatisches Russland"], ["DL/PA1ABC", "Deutschland"],
    ["PA1ABC/P", "Niederlande"], ["EA8/DL2XYZ", "Kanarische Inseln"], ["ZS6S", "Südafrika"], ["YC1MRF", "Indonesien"],
    ["OH3NIV", "Finnland"], ["TK4LS", "Korsika"], ["Q1ABC", null],
  ];
  for (const [call, want] of cases) assert.equal(dxccOf(call), want, call);
});
