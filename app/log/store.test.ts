import assert from "node:assert/strict";
import { beforeEach, test } from "node:test";
import { useStorage } from "../shell/storage";
import type { LogEntry } from "./entry";
import { BROKEN_KEY, BROKEN_MSG, FULL_MSG, LOG_KEY, book, importText, loadLog, logAdd, logDelete, logKm, logMergeAdif, setStoreEnv } from "./store";

// A storage that fills up on demand: writes longer than `room` characters throw.
function standIn(init: Record<string, string> = {}) {
  const data = new Map(Object.entries(init));
  const s = {
    room: Infinity,
    data,
    getItem: (k: string) => data.get(k) ?? null,
    setItem(k: string, v: string) {
      if (v.length > s.room) throw new DOMException("voll", "QuotaExceededError");
      data.set(k, v);
    },
    removeItem: (k: string) => void data.delete(k),
  };
  useStorage(() => s as unknown as Storage);
  return s;
}

let said: string[] = [];
let redraws = 0;
beforeEach(() => {
  said = [];
  redraws = 0;
  setStoreEnv({ say: (t) => said.push(t), station: () => ({ call: "DK0ME", grid: "JO62qm" }), redraw: () => redraws++ });
});

const entry = (call: string, t = "2026-11-07T12:00:00.000Z"): LogEntry => ({ t, call, grid: "", freq: 14_074_000, mode: "FT8", sent: "", rcvd: "", my: "DK0ME", myGrid: "" });
const adi = "<CALL:5>G4ABC<QSO_DATE:8>20261108<TIME_ON:4>1000<FREQ:6>14.074<EOR><CALL:5>G4ABD<QSO_DATE:8>20261108<TIME_ON:4>1001<FREQ:6>14.074<EOR>";

test("a store that keeps failing is reported once, and again after it worked in between", () => {
  const s = standIn();
  loadLog();
  s.room = 10;
  assert.equal(logAdd(entry("DL1AA")), false);
  logAdd(entry("DL1AB"));
  assert.deepEqual(said, [FULL_MSG]);
  assert.equal(book.log.length, 2, "contacts stay in memory");
  s.room = Infinity;
  logAdd(entry("DL1AC"));
  assert.equal(JSON.parse(s.data.get(LOG_KEY)!).length, 3);
  s.room = 10;
  logAdd(entry("DL1AD"));
  assert.deepEqual(said, [FULL_MSG, FULL_MSG]);
});

test("an import that cannot be stored changes nothing, in memory or in storage", () => {
  const old = entry("G4ABC", "2026-11-08T10:00:30.000Z");
  const s = standIn({ [LOG_KEY]: JSON.stringify([old]) });
  loadLog();
  const before = s.data.get(LOG_KEY);
  const shown = book.log[0]!;
  s.room = before!.length + 10;
  const r = importText(adi);
  assert.deepEqual(r, { added: 1, dup: 1, bad: 0, stored: false, records: 2 });
  assert.equal(s.data.get(LOG_KEY), before);
  assert.deepEqual(book.log, [shown]);
  assert.equal(redraws, 0);
  assert.deepEqual(said, [], "the import says it itself");
  s.room = Infinity;
  const q = logMergeAdif([{ CALL: "G4ABC", QSO_DATE: "20261108", TIME_ON: "1000", FREQ: "14.074", NAME: "Ann" }], true);
  assert.deepEqual(q, { added: 0, dup: 1, bad: 0, stored: true });
  assert.equal(book.log[0], shown, "the same object, changed in place once stored");
  assert.deepEqual([shown.qrz, shown.name], ["ok", "Ann"]);
  assert.equal(JSON.parse(s.data.get(LOG_KEY)!)[0].name, "Ann");
});

test("a damaged stored log is copied aside before anything overwrites it", () => {
  const good = entry("DL1AA");
  const cases: Array<[string, number]> = [
    ["{not json", 0],
    [JSON.stringify({ a: 1 }), 0],
    [JSON.stringify([good, 7, null, { call: "X" }, { t: 5, call: "Y" }]), 1],
  ];
  for (const [text, kept] of cases) {
    said = [];
    const s = standIn({ [LOG_KEY]: text });
    loadLog();
    assert.equal(book.log.length, kept, text);
    assert.equal(s.data.get(BROKEN_KEY), text);
    assert.deepEqual(said, [BROKEN_MSG]);
  }
  // Without room for the copy, the damaged text is not overwritten either.
  said = [];
  const s = standIn({ [LOG_KEY]: "[1,2,3,4,5,6,7,8,9]" });
  s.room = 5;
  loadLog();
  s.room = 19;
  logAdd(entry("DL1AB"));
  assert.equal(s.data.get(LOG_KEY), "[1,2,3,4,5,6,7,8,9]");
  assert.deepEqual(said, [BROKEN_MSG, FULL_MSG]);
  s.room = Infinity;
  logAdd(entry("DL1AC"));
  assert.equal(s.data.get(BROKEN_KEY), "[1,2,3,4,5,6,7,8,9]");
  assert.equal(JSON.parse(s.data.get(LOG_KEY)!).length, 2);
});

test("deleting removes the entry object, wherever an import moved it", () => {
  standIn();
  loadLog();
  const late = entry("OK1AA", "2026-11-09T00:00:00.000Z");
  logAdd(late);
  importText(adi);
  assert.equal(book.log.at(-1), late);
  assert.equal(logDelete(late), true);
  assert.deepEqual(book.log.map((e) => e.call), ["G4ABC", "G4ABD"]);
  assert.equal(logDelete(late), false);
});

test("logKm: from the entry's own locator, else the current one; none without positions", () => {
  const cases: Array<[string, string, number | null]> = [["JO62qm", "", 0], ["JO62", "", 25], ["FN31", "JO62", 6240], ["", "JO62", null], ["FN31", "XX00", null]];
  for (const [grid, myGrid, km] of cases) assert.equal(logKm({ ...entry("X"), grid, myGrid }), km, grid + "/" + myGrid);
});

test("loading keeps what an older or hand-edited log wrote loosely", () => {
  standIn({ [LOG_KEY]: JSON.stringify([{ t: "2026-11-07T12:00:00.000Z", call: "DL1AA", freq: "14074000", grid: null }]) });
  loadLog();
  assert.deepEqual(said, []);
  assert.deepEqual([book.log[0]!.freq, book.log[0]!.grid, book.log[0]!.mode], [14_074_000, "", ""]);
});
