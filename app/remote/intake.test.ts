import assert from "node:assert/strict";
import { test } from "node:test";
import { BUDGETED, intake } from "./intake";

const j = (o: unknown) => JSON.stringify(o);

test("intake table: message → action or nothing", () => {
  const rows: Array<[string, unknown, unknown]> = [
    ["not JSON", "{t:", null],
    ["array", "[1]", null],
    ["number", "5", null],
    ["null", "null", null],
    ["t not a string", j({ t: 1 }), null],
    ["unknown type", j({ t: "shutdown" }), null],
    ["binary", new ArrayBuffer(8), null],
    ["over 4,096 bytes", j({ t: "beat", pad: "x".repeat(4090) }), null],
    ["multi-byte text over 4,096 bytes", j({ t: "beat", pad: "ä".repeat(2045) }), null],
    ["4,096 bytes exactly", j({ t: "beat", pad: "x".repeat(4096 - j({ t: "beat", pad: "" }).length) }), { t: "beat" }],
    ["ptt true", j({ t: "ptt", on: true }), { t: "ptt", on: true }],
    ["ptt 1 is off", j({ t: "ptt", on: 1 }), { t: "ptt", on: false }],
    ["ptt \"true\" is off", j({ t: "ptt", on: "true" }), { t: "ptt", on: false }],
    ["ptt missing is off", j({ t: "ptt" }), { t: "ptt", on: false }],
    ["setf rounded to 10 Hz", j({ t: "setf", f: 14_074_004 }), { t: "setf", f: 14_074_000 }],
    ["setf text", j({ t: "setf", f: "14074000" }), null],
    ["setf above 54 MHz", j({ t: "setf", f: 60_000_000 }), null],
    ["setf below 100 kHz", j({ t: "setf", f: 99_999 }), null],
    ["tune n truncated", j({ t: "tune", n: 2.5, step: 1000 }), { t: "tune", n: 2, step: 1000 }],
    ["tune n negative truncated", j({ t: "tune", n: -2.5, step: 10 }), { t: "tune", n: -2, step: 10 }],
    ["tune n text and no step", j({ t: "tune", n: "3" }), { t: "tune", n: 0, step: 100 }],
    ["tune n 1e400 is not finite", '{"t":"tune","n":1e400,"step":100}', { t: "tune", n: 0, step: 100 }],
    ["vol clamped", j({ t: "vol", v: 7 }), { t: "vol", v: 2 }],
    ["vol text is 0", j({ t: "vol", v: "1" }), { t: "vol", v: 0 }],
    ["nr boolean", j({ t: "nr", on: false }), { t: "nr", on: false }],
    ["nr number", j({ t: "nr", on: 1 }), null],
    ["wfq boolean", j({ t: "wfq", hi: true }), { t: "wfq", hi: true }],
    ["wfq text", j({ t: "wfq", hi: "true" }), null],
    ["ctl known", j({ t: "ctl", id: "btnPre" }), { t: "ctl", id: "btnPre" }],
    ["ctl transmit button", j({ t: "ctl", id: "btnPtt" }), null],
    ["ctl __proto__", j({ t: "ctl", id: "__proto__" }), null],
    ["ctl constructor", j({ t: "ctl", id: "constructor" }), null],
    ["ctl toString", j({ t: "ctl", id: "toString" }), null],
    ["ctl as array", j({ t: "ctl", id: ["btnPre"] }), null],
    ["sl known, text value is 0", j({ t: "sl", id: "txpSlider", v: "50" }), { t: "sl", id: "txpSlider", v: 0 }],
    ["sl unknown", j({ t: "sl", id: "afSlider", v: 10 }), null],
    ["sl __proto__", j({ t: "sl", id: "__proto__", v: 10 }), null],
    ["view ft8", j({ t: "view", v: "ft8" }), null],
    ["view console", j({ t: "view", v: "console" }), { t: "view", v: "console" }],
    ["view with stray characters", j({ t: "view", v: "s.s-b" }), { t: "view", v: "ssb" }],
    ["view constructor", j({ t: "view", v: "constructor" }), null],
    ["mode U-D", j({ t: "mode", m: "U-D" }), { t: "mode", m: "U-D" }],
    ["mode lower case", j({ t: "mode", m: "usb" }), null],
    ["mode __proto__", j({ t: "mode", m: "__proto__" }), null],
    ["agc first two digits", j({ t: "agc", v: "03x" }), { t: "agc", code: 3 }],
    ["agc 04", j({ t: "agc", v: "04" }), null],
    ["agc number", j({ t: "agc", v: 1 }), null],
    ["agc constructor", j({ t: "agc", v: "constructor" }), null],
    ["hello", j({ t: "hello", name: "iPhone" }), { t: "hello", name: "iPhone" }],
    ["hello not a string", j({ t: "hello", name: 7 }), { t: "hello", name: "Mobiltelefon" }],
    ["hello control characters", j({ t: "hello", name: "a\u0000b\nc\u009fd" }), { t: "hello", name: "abcd" }],
    ["hello 20 code points", j({ t: "hello", name: "😀".repeat(25) }), { t: "hello", name: "😀".repeat(20) }],
    ["hello markup stays text", j({ t: "hello", name: "<img src=x>" }), { t: "hello", name: "<img src=x>" }],
    ["band", j({ t: "band", n: "20", bc: 1 }), { t: "band", n: "20", bc: false }],
    ["band number", j({ t: "band", n: 20 }), null],
    ["psk members", j({ t: "psk", src: "rx", span: "900", band: "20m" }), { t: "psk", src: "rx", span: "900", band: "20" }],
    ["psk unknown source", j({ t: "psk", src: "__proto__" }), { t: "psk" }],
    ["zoom text", j({ t: "zoom", span: "x" }), { t: "zoom", span: 0 }],
    ["beat with extras", j({ t: "beat", x: 1 }), { t: "beat" }],
    ["atu", j({ t: "atu" }), { t: "atu" }],
  ];
  for (const [name, data, want] of rows) assert.deepEqual(intake(data), want, name);
});

test("only the listed commands count against the budget", () => {
  assert.deepEqual([...BUDGETED].sort(), ["agc", "atu", "band", "ctl", "mode", "nr", "psk", "view"]);
});
