import assert from "node:assert/strict";
import { test } from "node:test";
import { deviceName, pttHint, validAccent } from "./hint";

test("push-to-talk hint: the first matching reason wins", () => {
  const ok = { lock: false, conn: true, ssb: true, phoneMic: true, mic: "Verbundenes iPhone" };
  const cases: Array<[Record<string, unknown>, string]> = [
    [{ ...ok, lock: true, conn: false, ssb: false, phoneMic: false }, "Hier sendet der Ravik nicht"],
    [{ ...ok, conn: false, ssb: false, phoneMic: false }, "Ravik am PC nicht verbunden"],
    [{ ...ok, ssb: false, phoneMic: false }, "Senden nur in SSB (LSB/USB)"],
    [{ ...ok, phoneMic: false, mic: "Standard-Mikrofon" }, "Achtung: gesendet wird das PC-Mikrofon (Standard-Mikrofon). Am PC „Verbundenes iPhone“ wählen."],
    [ok, "Halten zum Senden"],
    [{}, "Ravik am PC nicht verbunden"],
  ];
  for (const [s, want] of cases) assert.equal(pttHint(s, "iPhone"), want);
});

test("device name from user agent, platform and touch points", () => {
  const cases: Array<[string, string, number, string]> = [
    ["Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)", "iPhone", 5, "iPhone"],
    ["Mozilla/5.0 (iPad; CPU OS 16_0 like Mac OS X)", "iPad", 5, "iPad"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)", "MacIntel", 5, "iPad"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)", "MacIntel", 0, "Mobiltelefon"],
    ["Mozilla/5.0 (Linux; Android 14; Pixel 8)", "Linux armv8l", 5, "Mobiltelefon"],
  ];
  for (const [ua, platform, touch, want] of cases) assert.equal(deviceName(ua, platform, touch), want, ua);
});

test("accent colour: only #rgb, #rrggbb, rgb() and rgba()", () => {
  for (const v of ["#fa0", "#ffb547", "rgb(255, 181, 71)", "rgba(255,181,71,0.5)", " #ABCDEF "]) assert.ok(validAccent(v), v);
  for (const v of ["red", "#ffb5", "url(x)", "var(--x)", "#fff;background:url(//x)", "rgb(1,2,3);x", "expression(1)", 7, null, ""]) {
    assert.ok(!validAccent(v), String(v));
  }
});
