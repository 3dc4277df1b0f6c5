import assert from "node:assert/strict";
import { test } from "node:test";
import { armRefusal, fmtReport, ftxParse, txText } from "./messages";

test("ftxParse: calls in order, locator, sender", () => {
  const cases: Array<[string, string[], string | null, string | null]> = [
    ["CQ K1ABC FN42", ["K1ABC"], "FN42", "K1ABC"],
    ["CQ DX DL2XYZ JO62", ["DL2XYZ"], "JO62", "DL2XYZ"],
    ["K1ABC DL2XYZ RR73", ["K1ABC", "DL2XYZ"], null, "DL2XYZ"],
    ["K1ABC DL2XYZ R-07", ["K1ABC", "DL2XYZ"], null, "DL2XYZ"],
    ["K1ABC DL2XYZ -12", ["K1ABC", "DL2XYZ"], null, "DL2XYZ"],
    ["<PJ4/K1ABC> DL2XYZ 73", ["PJ4/K1ABC", "DL2XYZ"], null, "DL2XYZ"],
    ["<...> DL2XYZ JO62", ["DL2XYZ"], "JO62", "DL2XYZ"],
    ["CQ DL/PA1ABC JO62", ["DL/PA1ABC"], "JO62", "DL/PA1ABC"],
    ["CQ POTA K1ABC/P FN42", ["K1ABC/P"], "FN42", "K1ABC/P"],
    ["TNX 73 GL", [], null, null],
  ];
  for (const [text, calls, grid, sender] of cases) {
    const p = ftxParse(text);
    assert.deepEqual([p.calls, p.grid, p.sender], [calls, grid, sender], text);
  }
  assert.equal(ftxParse("CQ K1ABC FN42").cq, true);
});

test("own messages: reports clamped to two digits with a sign; nothing without a station", () => {
  assert.deepEqual([-35, -7, 0, 5, 31].map(fmtReport), ["-30", "-07", "+00", "+05", "+30"]);
  const s = { call: "dl2xyz", grid: "jo62qm", dx: "K1ABC", rpt: -7 };
  assert.deepEqual([1, 2, 3, 4, 5, 6].map((n) => txText(n, s)), [
    "K1ABC DL2XYZ JO62", "K1ABC DL2XYZ -07", "K1ABC DL2XYZ R-07", "K1ABC DL2XYZ RR73", "K1ABC DL2XYZ 73", "CQ DL2XYZ JO62",
  ]);
  assert.equal(txText(1, { ...s, dx: "" }), "");
  assert.equal(txText(6, { ...s, call: " " }), "");
});

test("arming refusals in order", () => {
  const ok = { connected: true, cb: false, call: "DL2XYZ", grid: "JO62" };
  const NO_STATION = "Bitte in den Einstellungen eigenes Rufzeichen und Locator eintragen.";
  const cases: Array<[Partial<typeof ok>, string | null]> = [
    [{}, null],
    [{ call: "DL/PA1ABC" }, null], // packing is tried when sending
    [{ connected: false, cb: true, call: "" }, "Zum Senden erst mit dem Ravik verbinden, die PTT läuft über CAT."],
    [{ cb: true, call: "" }, "Senden auf 11 m (CB-Funk) ist gesperrt."],
    [{ call: "D2" }, NO_STATION],
    [{ call: "DL2XYZ-1" }, NO_STATION],
    [{ grid: "" }, NO_STATION],
    [{ grid: "RR73" }, NO_STATION],
    [{ grid: "JO6" }, NO_STATION],
  ];
  for (const [o, want] of cases) assert.equal(armRefusal({ ...ok, ...o }), want, JSON.stringify(o));
});
