import assert from "node:assert/strict";
import { test } from "node:test";
import { buildSt, type Snapshot } from "./status";

const base: Snapshot = {
  view: "Konsole", vw: "console", bc: false, bcN: "", bandTxt: "", freq: 14_200_000, mode: 0x01, digital: false, tx: false,
  tunerOn: false, call: "dl1abc", dev: "IC-7000", conn: true, nr: false, txp: 50, raw: 98, lock: false, accent: "#f29a38",
  phoneMic: false, mic: "", bcNow: "",
  con: { pre: false, att: false, nb: false, split: false, rit: false, tuner: false, sqlOn: false, agc: 1, vfo: "A", sql: 0, nbl: 50, txp: 50, ritHz: 0 },
};

test("st from a snapshot", () => {
  const rows: Array<[string, Partial<Snapshot>, Record<string, unknown>]> = [
    ["receive", {}, { w: 10, s: "S4", pct: (4 / 9) * 49.8, dbm: "-103dBm", band: "20", mode: "USB", ssb: true, call: "DL1ABC", mic: "Standard-Mikrofon" }],
    ["transmitting", { tx: true }, { w: 10, pct: 50, dbm: "", s: "S4" }],
    ["power floor 1 W", { txp: 2, tx: true }, { w: 1, pct: 5 }],
    ["no reading", { raw: null }, { s: "", pct: 0, dbm: "" }],
    ["U-D", { digital: true }, { mode: "U-D", ssb: true }],
    ["L-D", { digital: true, mode: 0x00 }, { mode: "L-D", ssb: true }],
    ["AM", { mode: 0x02 }, { mode: "AM", ssb: false }],
    ["unknown mode", { mode: 0x09 }, { mode: "", ssb: false }],
    ["CB", { freq: 27_100_000, lock: true }, { lock: true, band: null }],
    ["no band", { freq: 9_500_000 }, { band: null }],
    ["phone microphone", { phoneMic: true, mic: "Verbundenes iPhone" }, { phoneMic: true, mic: "Verbundenes iPhone" }],
  ];
  for (const [name, over, want] of rows) {
    const st = buildSt({ ...base, ...over });
    for (const [k, v] of Object.entries(want)) {
      if (typeof v === "number") assert.ok(Math.abs((st[k] as number) - v) < 1e-9, `${name}: ${k} ${st[k]} ≠ ${v}`);
      else assert.deepEqual(st[k], v, `${name}: ${k}`);
    }
  }
  const keys = Object.keys(buildSt(base)).sort();
  assert.deepEqual(keys, ["accent", "atu", "band", "bandTxt", "bc", "bcN", "bcNow", "call", "con", "conn", "dbm", "dev", "f", "lock", "mic", "mode", "nr", "pct", "phoneMic", "s", "ssb", "t", "tx", "view", "vw", "w"]);
});
