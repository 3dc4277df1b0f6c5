import assert from "node:assert/strict";
import { test } from "node:test";
import type { LogEntry } from "../log";
import { CALL_MSG, FREQ_MSG, SRX_MSG, buildEntry, dupCheck, parseMhz, readNr, type QsoFields } from "./model";

const NOW = new Date(Date.UTC(2026, 5, 1, 12, 0, 0));
const own = { call: "DL1AAA", grid: "JO31", qrzKey: false };
const f = (o: Partial<QsoFields>): QsoFields => ({
  call: "G4ABC", sent: "59", rcvd: "57", name: "", grid: "", date: "2026-06-01", time: "11:22:33", mhz: "14.250",
  mode: "SSB", contest: false, stx: "", srx: "", ...o,
});

test("saving: contest numbers, checks and the frequency", () => {
  const cases: Array<[Partial<QsoFields>, number, string | { stx?: string; srx?: string; next?: number; freq?: number }]> = [
    [{ contest: true, stx: "7", srx: "5" }, 1, { stx: "007", srx: "005", next: 8 }],
    [{ contest: true, stx: "", srx: "12" }, 12, { stx: "012", srx: "012", next: 13 }],
    [{ contest: true, stx: "", srx: "12a" }, 3, { stx: "003", srx: "12A", next: 4 }],
    [{ contest: true, stx: "1234567", srx: "1" }, 3, { stx: "12345", srx: "001", next: 12346 }],
    [{ contest: true, stx: "0", srx: "1" }, 9, { stx: "009", srx: "001", next: 10 }],
    [{ contest: true, srx: " " }, 1, SRX_MSG],
    [{ call: "G4" }, 1, CALL_MSG],
    [{ call: "ABCDEF" }, 1, CALL_MSG],
    [{ call: "DL1AAA<b>" }, 1, CALL_MSG],
    [{ mhz: "0.05" }, 1, FREQ_MSG],
    [{ mhz: "1001" }, 1, FREQ_MSG],
    [{ mhz: "14,250" }, 1, { freq: 14250000 }],
    [{ call: "dl/g4abc/p" }, 1, {}],
  ];
  for (const [fields, nr, want] of cases) {
    const r = buildEntry(f(fields), nr, own, NOW);
    const name = JSON.stringify(fields);
    if (typeof want === "string") {
      assert.deepEqual(r, { error: want }, name);
      continue;
    }
    assert.ok("entry" in r, name);
    assert.equal(r.entry.stx, want.stx, name);
    assert.equal(r.entry.srx, want.srx, name);
    assert.equal(r.nextNr, want.next, name);
    if (want.freq) assert.equal(r.entry.freq, want.freq, name);
    assert.equal(r.entry.t, "2026-06-01T11:22:33.000Z", name);
  }
});

test("entry: QRZ mark with a key, name only when given, locator only when it parses, bad date is now", () => {
  const r = buildEntry(f({ name: "Bob", grid: "IO91wm", date: "gestern" }), 1, { ...own, qrzKey: true }, NOW);
  assert.ok("entry" in r);
  assert.deepEqual(r.entry, {
    t: NOW.toISOString(), call: "G4ABC", grid: "IO91wm", freq: 14250000, mode: "SSB", sent: "59", rcvd: "57",
    my: "DL1AAA", myGrid: "JO31", name: "Bob", qrz: "offen",
  });
  const q = buildEntry(f({ grid: "nonsense" }), 1, own, NOW);
  assert.ok("entry" in q && q.entry.grid === "" && !("qrz" in q.entry) && !("name" in q.entry));
});

test("stored contest number: anything but a whole number ≥ 1 reads as 1", () => {
  for (const [raw, n] of [["7", 7], ["0", 1], ["-3", 1], ["2.5", 1], ["abc", 1], [null, 1], ["", 1], ["1e3", 1]] as const) assert.equal(readNr(raw), n, String(raw));
  assert.ok(Number.isNaN(parseMhz("")) && Number.isNaN(parseMhz("14.2.5")));
});

test("duplicates by base call: DL/G4ABC/P matches G4ABC; same band and mode is a Doppel", () => {
  const e = (call: string, t: string, freq: number, mode: string): LogEntry => ({ t, call, grid: "", freq, mode, sent: "59", rcvd: "59", my: "", myGrid: "" });
  const log = [e("G4ABC", "2026-01-01T10:00:00Z", 14200000, "SSB"), e("G4ABC/P", "2026-02-01T10:00:00Z", 7100000, "CW"), e("DL2XX", "2026-03-01T10:00:00Z", 14200000, "SSB")];
  const r = dupCheck("DL/G4ABC/P", log, 14250000, "SSB");
  assert.equal(r.dup, true);
  assert.equal(r.text, "DL/G4ABC/P schon 2× im Log – davon 1× auf 20 m SSB (Doppel!). Zuletzt: 01.02.2026 10:00 40 m CW 59/59; 01.01.2026 10:00 20 m SSB 59/59");
  assert.deepEqual(dupCheck("F5ZZZ", log, 14250000, "SSB"), { text: "F5ZZZ: neu – noch nicht im Log.", dup: false });
  const many = Array.from({ length: 7 }, (_, i) => e("G4ABC", `2026-01-0${i + 1}T10:00:00Z`, 3600000, "SSB"));
  assert.match(dupCheck("G4ABC", many, 14250000, "SSB").text, /… und 2 weitere$/);
});
