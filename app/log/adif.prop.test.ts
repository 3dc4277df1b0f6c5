import assert from "node:assert/strict";
import { test } from "node:test";
import fc from "fast-check";
import { adifParse, adifText, adifToEntry } from "./adif";
import { padNr, type LogEntry } from "./entry";

const ME = { call: "DK0ME", grid: "JO62qm" };

// Any Unicode text, in the form the log keeps after an import: trimmed, and upper case where the
// import upper-cases.
const text = (max = 24) => fc.string({ unit: "binary", maxLength: max }).filter((s) => s === s.trim());
const filled = (max = 24) => text(max).filter((s) => s !== "");
const upper = filled().filter((s) => s === s.toUpperCase());
const nr = fc.oneof(fc.nat(99999).map((n) => padNr(String(n))), filled(8).filter((s) => !/^\d+$/.test(s)));
const mode = fc.oneof(fc.constantFrom("FT8", "FT4", "SSB", "CW", "RTTY", "SSTV", "AM", "FM"),
  upper.filter((m) => !["MFSK", "USB", "LSB"].includes(m)));
const stamp = fc
  .date({ min: new Date("1900-01-01T00:00:00Z"), max: new Date("2100-12-31T23:59:59Z"), noInvalidDate: true })
  .map((d) => new Date(Math.floor(d.getTime() / 1000) * 1000).toISOString());

const entry: fc.Arbitrary<LogEntry> = fc.record(
  {
    t: stamp,
    call: upper,
    grid: text(6).filter((g) => g.length <= 6), // cut to six UTF-16 units on import
    freq: fc.oneof(fc.constant(0), fc.integer({ min: 1, max: 30_000_000_000 })),
    mode,
    sent: text(),
    rcvd: text(),
    my: upper,
    myGrid: filled(),
    stx: nr,
    srx: nr,
    name: filled(),
    qth: filled(),
    imp: fc.constant(1),
  },
  { requiredKeys: ["t", "call", "grid", "freq", "mode", "sent", "rcvd", "my", "myGrid", "imp"], noNullPrototype: true },
);

test("ADIF: export then import gives back every entry exactly", () => {
  fc.assert(
    fc.property(fc.array(entry, { maxLength: 6 }), (log) => {
      const parsed = adifParse(adifText(log, "2.0"));
      assert.equal(parsed.cut, 0);
      assert.deepEqual(parsed.records.map((r) => adifToEntry(r, ME)), log);
    }),
    { numRuns: 500 },
  );
});

test("ADIF: arbitrary text never throws", () => {
  const adifLike = fc.array(
    fc.oneof(
      fc.string({ unit: "binary", maxLength: 20 }),
      fc.tuple(fc.constantFrom("CALL", "QSO_DATE", "TIME_ON", "FREQ", "BAND", "eor", "EOH", "STX"), fc.nat(30),
        fc.string({ unit: "binary", maxLength: 20 })).map(([n, len, v]) => `<${n}:${len}>${v}`),
      fc.constantFrom("<", "<EOR>", "<eoh>", "<CALL:99999999999999999999>", "\u{1f431}", "<X:3:N>"),
    ),
    { maxLength: 40 },
  ).map((p) => p.join(""));
  fc.assert(
    fc.property(fc.oneof(adifLike, fc.string({ unit: "binary", maxLength: 400 })), (t) => {
      const parsed = adifParse(t);
      for (const r of parsed.records) adifToEntry(r, ME);
    }),
    { numRuns: 1000 },
  );
});
