import assert from "node:assert/strict";
import { test } from "node:test";
import { gmCompute, TIP_NONE, TIP_TUNER, type GmInput } from "./smeter";

const T0 = 1_000_000;
const base: GmInput = { tx: true, raw: 100, powerPct: 50, po: null, poT: 0, poN: 0, now: T0, tunerOn: false, swr: null, profile: "Dipol" };

test("gmText: transmit power from the slider until two usable Po readings", () => {
  const rows: Array<[Partial<GmInput>, string, number]> = [
    [{}, "TX 10 W", 10],
    [{ po: 47.4, poT: T0 - 100, poN: 1 }, "TX 10 W", 10], // one reading: the ramp-up
    [{ po: (288 / 607) * 100, poT: T0 - 100, poN: 2 }, "TX 5 W", 5],
    [{ po: (288 / 607) * 100, poT: T0 - 3000, poN: 5 }, "TX 10 W", 10], // older than 3 s
    [{ po: 0, poT: T0, poN: 3 }, "TX 0 W", 0],
    [{ powerPct: 5 }, "TX 1 W", 1],
  ];
  for (const [over, text, lit] of rows) {
    const v = gmCompute({ ...base, ...over });
    assert.equal(v.sText, text, JSON.stringify(over));
    assert.equal(v.poLit, lit, JSON.stringify(over));
    assert.equal(v.stripText, "TX");
  }
});

test("gmText: SWR from the antenna profile, its colours and bar; none with the tuner on", () => {
  const rows: Array<[Partial<GmInput>, string, string, string, string, number]> = [
    // input, text, tooltip start, text colour, bar colour, bar width
    [{ swr: 1.5 }, "SWR ≈1.5", "SWR laut NanoVNA-Antennenprofil „Dipol“", "", "#7dff5a", 16.7],
    [{ swr: 2.0 }, "SWR ≈2.0", "SWR laut", "#ffd23a", "#ffd23a", 33.3],
    [{ swr: 3.2 }, "SWR ≈3.2", "SWR laut", "#ff4a4a", "#ff4a4a", 73.3],
    [{ swr: 4.0 }, "SWR ≈4.0", "SWR laut", "#ff4a4a", "#ff4a4a", 100],
    [{ swr: 12 }, "SWR ≈∞", "SWR laut", "#ff4a4a", "#ff4a4a", 100],
    [{ swr: 2.0, tunerOn: true }, "SWR --", TIP_TUNER, "", "", 0],
    [{ swr: null }, "SWR --", TIP_NONE, "", "", 0],
  ];
  for (const [over, text, tip, colour, bar, width] of rows) {
    const v = gmCompute({ ...base, ...over });
    assert.equal(v.swrText, text, JSON.stringify(over));
    assert.ok(v.swrTip.startsWith(tip), v.swrTip);
    assert.equal(v.swrText2, colour, JSON.stringify(over));
    assert.equal(v.swrBar, bar, JSON.stringify(over));
    assert.equal(v.swrPct.toFixed(1), width.toFixed(1), JSON.stringify(over));
    assert.equal(v.swrDim, false);
  }
  assert.ok(gmCompute({ ...base, swr: 1.5 }).swrTip.endsWith("(ohne Tuner gemessen) – keine Live-Messung, achte auf die SWR-Anzeige des Ravik"));
});

test("gmText: receiving shows the S text and dBm, the Po row dark and the SWR row dimmed", () => {
  const r = gmCompute({ ...base, tx: false, raw: 310, po: 50, poN: 4, poT: T0 });
  assert.deepEqual([r.sText, r.dbmText, r.poLit, r.swrDim, r.swrPct, r.stripText], ["S9+5", "-068dBm", 0, true, 0, "S9+5"]);
  const none = gmCompute({ ...base, tx: false, raw: null });
  assert.deepEqual([none.sText, none.dbmText], ["S-", ""]);
});
