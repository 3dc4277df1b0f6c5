import assert from "node:assert/strict";
import { test } from "node:test";
import { keypadHint, keypadPress, keypadValid, keypadValue } from "./keypad";

const type = (keys: string) => [...keys].reduce(keypadPress, "");

test("keypad entries: comma or below 100 is MHz, else kHz, rounded to 10 Hz", () => {
  const cases: Array<[keys: string, hz: number, hint: string]> = [
    ["14,074", 14_074_000, "= 14,07400 MHz"],
    ["14074", 14_074_000, "= 14,07400 MHz"],
    ["7", 7_000_000, "= 7,00000 MHz"],
    ["600", 600_000, "= 0,60000 MHz"],
    ["55", 55_000_000, "außerhalb 0,1 … 54 MHz"],
    ["99", 99_000_000, "außerhalb 0,1 … 54 MHz"],
    ["100", 100_000, "= 0,10000 MHz"],
    ["54000", 54_000_000, "= 54,00000 MHz"],
    ["54001", 54_001_000, "außerhalb 0,1 … 54 MHz"],
    ["7,0741234", 7_074_120, "= 7,07412 MHz"],
    [",5", 500_000, "= 0,50000 MHz"],
    ["", 0, "MHz mit Komma (14,074) oder kHz (14074)"],
    ["0", 0, "außerhalb 0,1 … 54 MHz"],
  ];
  for (const [keys, hz, hint] of cases) {
    const entry = type(keys);
    assert.equal(keypadValue(entry), hz, keys);
    assert.equal(keypadHint(entry), hint, keys);
    assert.equal(keypadValid(keypadValue(entry)), hint.startsWith("="), keys);
  }
});

test("keypad keys: one comma, a leading 0 before it, at most 9 digits, delete", () => {
  assert.equal(type(","), "0,");
  assert.equal(type("14,0,7"), "14,07");
  assert.equal(type("1234567890"), "123456789");
  assert.equal(type("1,234567890"), "1,23456789");
  assert.equal(keypadPress("14,", "⌫"), "14");
  assert.equal(keypadPress("", "⌫"), "");
});
