import assert from "node:assert/strict";
import { test } from "node:test";
import fc from "fast-check";
import { intake, REMOTE_CTL, REMOTE_SL, REMOTE_VIEWS } from "./intake";

const ID = fc.oneof(
  fc.constantFrom(...REMOTE_CTL, ...REMOTE_SL, ...REMOTE_VIEWS, "__proto__", "constructor", "toString", "hasOwnProperty", "btnPtt"),
  fc.string(),
);
const VALUE = fc.oneof(fc.jsonValue(), ID, fc.double(), fc.constantFrom(true, false, null, 1, "true"));
const TYPE = fc.constantFrom("hello", "vol", "wfq", "ptt", "beat", "tune", "setf", "zoom", "band", "atu", "mode", "view", "ctl", "sl", "agc", "nr", "psk");
const MESSAGE = fc.record({ t: fc.oneof(TYPE, fc.string(), fc.integer()), on: VALUE, id: VALUE, v: VALUE, n: VALUE, f: VALUE, name: VALUE, step: VALUE });

test("intake never throws and every action stays inside its lists and ranges", () => {
  fc.assert(
    fc.property(fc.oneof(MESSAGE.map((m) => JSON.stringify(m)), fc.string(), fc.jsonValue().map((v) => JSON.stringify(v))), (text) => {
      const a = intake(text);
      if (!a) return;
      const m = JSON.parse(text) as Record<string, unknown>;
      switch (a.t) {
        case "ptt":
          assert.equal(a.on, m.on === true);
          break;
        case "ctl":
          assert.ok((REMOTE_CTL as readonly string[]).includes(a.id) && a.id === m.id);
          break;
        case "sl":
          assert.ok((REMOTE_SL as readonly string[]).includes(a.id) && Number.isFinite(a.v));
          break;
        case "view":
          assert.ok((REMOTE_VIEWS as readonly string[]).includes(a.v));
          break;
        case "setf":
          assert.ok(a.f >= 100_000 && a.f <= 54_000_000 && a.f % 10 === 0);
          break;
        case "tune":
          assert.ok(Number.isInteger(a.n) && Number.isFinite(a.step));
          break;
        case "vol":
          assert.ok(a.v >= 0 && a.v <= 2);
          break;
        case "hello":
          assert.ok(a.name.length > 0 && Array.from(a.name).length <= 20 && !/[\u0000-\u001f\u007f-\u009f]/.test(a.name));
          break;
        case "agc":
          assert.ok([0, 1, 2, 3].includes(a.code));
          break;
      }
    }),
    { numRuns: 3000 },
  );
});
