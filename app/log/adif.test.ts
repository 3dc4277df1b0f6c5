import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { AdifFormatter, AdifParser } from "adif-parser-ts";
import { adifParse, adifRecord, adifText, adifToEntry, decodeAdifBytes, mergeAdif, mergeJson, applyMerge, type AdifRecord } from "./adif";
import type { LogEntry } from "./entry";

const ME = { call: "DK0ME", grid: "JO62qm" };
const fixture = (name: string) => decodeAdifBytes(readFileSync(new URL("fixtures/" + name, import.meta.url)));
const entry = (over: Partial<LogEntry> = {}): LogEntry => ({
  t: "2026-11-07T12:34:56.789Z", call: "DL1ABC", grid: "JO62", freq: 14_075_600, mode: "FT8", sent: "-07", rcvd: "+03", my: "DK0XX", myGrid: "JO31aa", ...over,
});
const entries = (text: string) => {
  const p = adifParse(text);
  return { list: p.records.map((r) => adifToEntry(r, ME)), cut: p.cut };
};

test("adifRecord: fields in order with UTF-8 byte lengths; modes, contest numbers, missing values", () => {
  const base = "<CALL:6>DL1ABC <GRIDSQUARE:4>JO62 ";
  const date = "<QSO_DATE:8>20261107 <TIME_ON:6>123456 ";
  const freq = "<FREQ:9>14.075600 <BAND:3>20m ";
  const rst = "<RST_SENT:3>-07 <RST_RCVD:3>+03 ";
  const me = "<STATION_CALLSIGN:5>DK0XX <MY_GRIDSQUARE:6>JO31aa <EOR>";
  const cases: Array<[Partial<LogEntry>, string]> = [
    [{}, base + "<MODE:3>FT8 " + date + freq + rst + me],
    [{ mode: "FT4" }, base + "<MODE:4>MFSK <SUBMODE:3>FT4 " + date + freq + rst + me],
    [{ mode: "MFSK" }, base + "<MODE:3>FT8 " + date + freq + rst + me],
    [{ mode: "JT65" }, base + "<MODE:4>JT65 " + date + freq + rst + me],
    [{ mode: "SSTV" }, base + "<MODE:4>SSTV " + date + freq + rst + me],
    [{ stx: "007", srx: "12A" }, base + "<MODE:3>FT8 " + date + freq + rst + "<STX:1>7 <SRX_STRING:3>12A " + me],
    [{ stx: "000" }, base + "<MODE:3>FT8 " + date + freq + rst + "<STX:1>0 " + me],
    [{ freq: 0, grid: "", sent: "", rcvd: "" }, "<CALL:6>DL1ABC <MODE:3>FT8 " + date + me],
    [{ freq: 5_000_000 }, base + "<MODE:3>FT8 " + date + "<FREQ:8>5.000000 " + rst + me],
    [{ freq: 27_205_000 }, base + "<MODE:3>FT8 " + date + "<FREQ:9>27.205000 <BAND:3>11m " + rst + me],
  ];
  for (const [over, want] of cases) assert.equal(adifRecord(entry(over)), want, JSON.stringify(over));
});

test("export: title line, header, one line per entry; NAME with umlauts counts bytes", () => {
  const text = adifText([entry({ name: "Jürgen Müller", qth: "Köln" })], "5.89b");
  const lines = text.split("\r\n");
  assert.equal(lines[0], "Logbuch von Ravik Connect");
  assert.equal(lines[1], "<ADIF_VER:5>3.1.4 <PROGRAMID:13>Ravik-Connect <PROGRAMVERSION:5>5.89b <EOH>");
  assert.ok(lines[2]!.startsWith("<CALL:6>DL1ABC <NAME:15>Jürgen Müller <QTH:5>Köln <GRIDSQUARE:4>JO62 "), lines[2]);
  assert.ok(lines[2]!.endsWith("<EOR>") && lines[3] === "" && lines.length === 4);
});

test("peer: adif-parser-ts reads our export of an ASCII log as exactly our fields and header", () => {
  const log = [entry(), entry({ call: "G4ABC/P", mode: "FT4", stx: "012", srx: "7B", name: "John", qth: "Leeds", freq: 0 })];
  const got = AdifParser.parseAdi(adifText(log, "2.0.0"));
  assert.deepEqual(got.header, { text: "Logbuch von Ravik Connect", adif_ver: "3.1.4", programid: "Ravik-Connect", programversion: "2.0.0" });
  const ours = log.map((e) => adifParse("<eoh>" + adifRecord(e)).records[0]!);
  ours[1] = { ...ours[1], NAME: "John", QTH: "Leeds" };
  const lower = (r: AdifRecord) => Object.fromEntries(Object.entries(r).map(([k, v]) => [k.toLowerCase(), v]));
  assert.deepEqual(got.records, ours.map(lower));
  assert.equal(got.records![1]!.stx, "12");
  assert.equal(got.records![1]!.srx_string, "7B");
});

test("peer: records with umlauts and an emoji written by AdifFormatter come back exactly", () => {
  const records: Array<Record<string, string>> = [
    { call: "DL2XY", qso_date: "20261109", time_on: "1000", name: "Jürgen Müller", qth: "München", comment: "73 🌍 gut" },
    { call: "OE1ÄÖ", qso_date: "20261109", time_on: "1001", name: "Ærø 🙂", qth: "Graz" },
  ];
  const text = AdifFormatter.formatAdi({ header: { programid: "peer" }, records });
  const got = adifParse(text);
  assert.equal(got.cut, 0);
  assert.deepEqual(got.records, records.map((r) => Object.fromEntries(Object.entries(r).map(([k, v]) => [k.toUpperCase(), v]))));
});

test("reading other programs' files", () => {
  const w = entries(fixture("wsjtx.adi"));
  assert.deepEqual(w.list, [
    { t: "2026-11-07T12:34:56.000Z", call: "DL1ABC", grid: "JO62", freq: 14_075_600, mode: "FT8", sent: "-07", rcvd: "+03", my: "DK0XX", myGrid: "JO31aa", imp: 1 },
    { t: "2026-11-07T12:34:00.000Z", call: "G4ABC", grid: "IO91", freq: 7_047_500, mode: "FT4", sent: "-12", rcvd: "-05", my: "DK0XX", myGrid: "JO31aa", imp: 1 },
  ]);
  const c = entries(fixture("contest.adi"));
  assert.deepEqual(c.list, [
    { t: "2026-11-08T08:09:10.000Z", call: "OK1XYZ", grid: "", freq: 3_700_000, mode: "SSB", sent: "59", rcvd: "59", my: "DK0XX", myGrid: "JO62qm", imp: 1, stx: "007", srx: "12A" },
    { t: "2026-11-08T08:11:00.000Z", call: "DA0AA", grid: "", freq: 27_265_000, mode: "AM", sent: "", rcvd: "", my: "DK0ME", myGrid: "JO62qm", imp: 1 },
  ]);
  const q = entries(fixture("qrz.adi")).list;
  assert.deepEqual([q[0]!.qrz, q[0]!.name, q[0]!.qth, q[1]!.qrz, q[2]!.qrz], ["ok", "Hiram Maxim", "Newington", "ok", undefined]);
  const h = entries(fixture("headerless.adi")).list;
  assert.deepEqual(h.map((e) => [e!.call, e!.mode, e!.freq, e!.t]), [["F5ABC", "JT65", 3_573_000, "2026-01-01T00:00:00.000Z"], ["F6ABC", "PSK31", 0, "2026-01-01T00:00:00.000Z"]]);
  const cm = adifParse(fixture("comment.adi"));
  assert.deepEqual(cm.records.map((r) => [r.CALL, r.COMMENT]), [["PA3XX", "see <EOR> inside"], ["PA4XX", undefined]]);
});

test("byte-counted, character-counted and Windows-1252 files give the same names", () => {
  for (const f of ["bytes.adi", "chars.adi", "cp1252.adi"]) {
    const { list, cut } = entries(fixture(f));
    assert.deepEqual([list.length, list[0]!.name, list[0]!.qth, cut], [1, "Jürgen", "München", 0], f);
  }
  const bom = decodeAdifBytes(new Uint8Array([0xef, 0xbb, 0xbf, 0x3c, 0x65, 0x6f, 0x68, 0x3e]));
  assert.equal(bom, "<eoh>");
  // Our own export of "Jürgen Müller", and the same contact counted in characters.
  const ours = adifText([entry({ name: "Jürgen Müller" })], "1");
  assert.equal(entries(ours).list[0]!.name, "Jürgen Müller");
  assert.equal(entries(ours.replace("<NAME:15>", "<NAME:13>")).list[0]!.name, "Jürgen Müller");
});

test("bad input: unreadable records, a cut-off last record, stray text; nothing throws", () => {
  const { list, cut } = entries(fixture("bad.adi"));
  assert.deepEqual(list.map((e) => e?.call ?? null), [null, null, null, null, null, "ON4AE"]);
  assert.equal(cut, 1);
  const m = mergeAdif([], adifParse(fixture("bad.adi")).records, false, ME, 1);
  assert.deepEqual([m.added, m.dup, m.bad], [1, 0, 6]);
  for (const junk of ["", "<", "<eoh>", "<CALL:99999999>X", "<CALL:>x<EOR>", "<:3>abc<EOR>", "no tags at all", "<CALL:3>ABC<EOR", "<EOR><EOR>"]) {
    assert.doesNotThrow(() => adifParse(junk), junk);
  }
  assert.deepEqual(adifParse("<CALL:99>AB").cut, 1);
});

test("merge: same contact by base call, two minutes and band; QRZ flag; the same file twice adds nothing", () => {
  const old = entry({ call: "G4ABC/P", t: "2026-11-07T12:00:00.000Z", freq: 14_074_000 });
  const rec = (call: string, time: string, freq: string, more: AdifRecord = {}): AdifRecord => ({ CALL: call, QSO_DATE: "20261107", TIME_ON: time, FREQ: freq, ...more });
  const cases: Array<[string, AdifRecord, number]> = [
    ["90 s later, other 20 m frequency", rec("G4ABC/P", "120130", "14.2"), 0],
    ["130 s later", rec("G4ABC/P", "120210", "14.074"), 1],
    ["DL/G4ABC/P", rec("DL/G4ABC/P", "120000", "14.074"), 0],
    ["other band", rec("G4ABC", "120000", "7.074"), 1],
    ["other call", rec("G4ABD", "120000", "14.074"), 1],
  ];
  for (const [what, r, added] of cases) assert.equal(mergeAdif([old], [r], false, ME).added, added, what);
  const outside = entry({ call: "G4ABC", t: "2026-11-07T12:00:00.000Z", freq: 5_000_000 });
  assert.equal(mergeAdif([outside], [rec("G4ABC", "1200", "")], false, ME).dup, 1, "two frequencies outside every band");
  assert.equal(mergeAdif([outside], [rec("G4ABC", "1200", "", { BAND: "20m" })], false, ME).added, 1);

  const m = mergeAdif([old], [rec("G4ABC/P", "1200", "14.074", { NAME: "John", QTH: "Leeds" })], true, ME);
  assert.deepEqual([m.added, m.dup], [0, 1]);
  assert.equal(old.qrz, undefined, "the log is untouched until applied");
  assert.deepEqual(JSON.parse(mergeJson(m))[0], { ...old, qrz: "ok", name: "John", qth: "Leeds" });
  assert.equal(applyMerge(m)[0], old);
  assert.deepEqual([old.qrz, old.name, old.qth], ["ok", "John", "Leeds"]);
  const kept = mergeAdif([{ ...old, name: "Jack" }], [rec("G4ABC", "1200", "14.074", { NAME: "John" })], false, ME);
  assert.equal(JSON.parse(mergeJson(kept))[0].name, "Jack");

  const file = adifParse(fixture("wsjtx.adi") + fixture("contest.adi").replace(/^[^]*<EOH>/, "")).records;
  const first = mergeAdif([], file, false, ME);
  const log = applyMerge(first);
  assert.deepEqual(log.map((e) => e.t), [...log.map((e) => e.t)].sort());
  const again = mergeAdif(log, file, false, ME);
  assert.deepEqual([first.added, again.added, again.dup, again.changed.size], [4, 0, 4, 0]);
  assert.equal(mergeJson(again), JSON.stringify(log));
});

test("merge: 10000 records into 10000 entries well under a second", () => {
  const calls = Array.from({ length: 10000 }, (_, i) => "DL" + i.toString(36).toUpperCase() + "A");
  const log = calls.map((c, i) => entry({ call: c, t: new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString() }));
  const records = calls.map((c, i) => {
    const d = new Date(Date.UTC(2026, 0, 1) + i * 60_000 + 30_000).toISOString();
    return { CALL: c, QSO_DATE: d.slice(0, 10).replaceAll("-", ""), TIME_ON: d.slice(11, 19).replaceAll(":", ""), FREQ: "14.074" };
  });
  const t0 = performance.now();
  const m = mergeAdif(log, records, false, ME);
  const ms = performance.now() - t0;
  assert.deepEqual([m.added, m.dup], [0, 10000]);
  assert.ok(ms < 500, ms + " ms");
});
