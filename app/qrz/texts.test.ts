import assert from "node:assert/strict";
import { test } from "node:test";
import {
  CACHE_MAX, CACHE_MS, downloadMessage, lookupCall, loginText, pieces, QrzCache, readIds, reasonOf, retryable, saysEmpty,
  syncDue, syncMessage, wantedIds, type DlResult,
} from "./texts";

test("the looked-up call: upper case, without the angle brackets of a log line", () => {
  for (const [call, want] of [["<dl1abc>", "DL1ABC"], [" w1aw ", "W1AW"], ["<<G4ABC>", "<G4ABC"], ["DL/G4ABC/P", "DL/G4ABC/P"]]) {
    assert.equal(lookupCall(call!), want, call);
  }
});

test("cache: 24 h per answer, a stamp in the future is stale, the 401st call drops the earliest stored", () => {
  const c = new QrzCache();
  const a = { data: null, error: "Not found: X", sub: "" };
  c.put("X", { ...a, t: 1000 });
  assert.ok(c.get("X", 1000 + CACHE_MS - 1));
  assert.equal(c.get("X", 1000 + CACHE_MS), undefined);
  assert.equal(c.get("X", 999), undefined, "clock set back: asked again");
  for (let i = 0; i < CACHE_MAX; i++) c.put("C" + i, { ...a, t: 5000 });
  assert.equal(c.size, CACHE_MAX);
  assert.equal(c.get("X", 5000), undefined);
  c.put("C0", { ...a, t: 5000 }); // stored anew: now the latest
  c.put("NEW", { ...a, t: 5000 });
  assert.ok(c.get("C0", 5000));
  assert.equal(c.get("C1", 5000), undefined);
});

test("logbook replies: the reason, what is worth a retry, what means an empty logbook", () => {
  const reasons: Array<[Record<string, unknown>, string]> = [
    [{ reason: " wrong band ", error: "x", result: "FAIL" }, "wrong band"],
    [{ reason: "", error: "URLError: refused", result: "" }, "URLError: refused"],
    [{ result: "AUTH" }, "AUTH"],
    [{ reason: 5, result: "" }, "unbekannt"],
    [{}, "unbekannt"],
  ];
  for (const [r, want] of reasons) assert.equal(reasonOf(r), want, JSON.stringify(r));
  const retry: Array<[string, boolean]> = [
    ["TimeoutError: POST https://127.0.0.1:1/api: timed out", true],
    ["URLError: POST https://127.0.0.1:1/api: Connection refused", true],
    ["HTTPError: HTTP Error 503: Service Unavailable", true],
    ["HTTPError: HTTP Error 599: ", true],
    ["HTTPError: HTTP Error 404: Not Found", false],
    ["API-Schlüssel fehlt", false],
    ["", false],
  ];
  for (const [e, want] of retry) assert.equal(retryable(e), want, e);
  const empty: Array<[string, string, boolean]> = [
    ["no log entries found", "", true],
    ["Not Found", "5", true],
    ["NO RECORDS", "", true],
    ["", " 0", true],
    ["invalid api key", "", false],
    ["", "10", false],
  ];
  for (const [reason, count, want] of empty) assert.equal(saysEmpty(reason, count), want, reason + "|" + count);
});

test("wanted record numbers: positive, unique, ascending; fetched ones left out when synchronising; the newest 10000", () => {
  assert.deepEqual(wantedIds("3,1, 2,2,0,-5,x,12.7,,7", null), { all: 4, ids: [1, 2, 3, 7], capped: false });
  assert.deepEqual(wantedIds("3,1,2,7", new Set([1, 7])), { all: 4, ids: [2, 3], capped: false });
  assert.deepEqual(wantedIds("", null), { all: 0, ids: [], capped: false });
  const many = Array.from({ length: 10001 }, (_, i) => 10001 - i).join(",");
  const w = wantedIds(many, null);
  assert.equal(w.capped, true);
  assert.equal(w.ids.length, 10000);
  assert.deepEqual([w.ids[0], w.ids.at(-1)], [2, 10001]);
  assert.deepEqual(pieces([1, 2, 3, 4, 5], 2), [[1, 2], [3, 4], [5]]);
  assert.deepEqual([...readIds("[5,0,-1,2.5,\"7\",9]")], [5, 9]);
  assert.deepEqual([...readIds("{kaputt")], []);
  assert.deepEqual([...readIds(null)], []);
});

test("automatic synchronisation is due after 5 minutes, when never done, and when the stored time lies ahead", () => {
  const now = 1_800_000_000_000;
  const cases: Array<[string | null, boolean]> = [
    [null, true],
    [String(now - 299_999), false],
    [String(now - 300_000), true],
    [String(now + 86_400_000), true], // the PC clock was set back
    ["Unsinn", true],
  ];
  for (const [at, want] of cases) assert.equal(syncDue(at, now), want, String(at));
});

test("messages of download, synchronisation and access test", () => {
  const r = (o: Partial<DlResult>): DlResult => ({ total: 0, added: 0, dup: 0, bad: 0, error: "", capped: false, ...o });
  const dl: Array<[DlResult, string]> = [
    [r({ total: 1, added: 1 }), "QRZ-Logbuch komplett geladen: 1 QSO – 1 neu übernommen."],
    [r({ total: 10000, added: 9000, dup: 999, bad: 1, capped: true }), "QRZ-Logbuch geladen (die neuesten 10.000): 10000 QSOs – 9000 neu übernommen, 999 schon vorhanden, 1 unlesbar."],
    [r({ error: "Stück 2 – QRZ meldet AUTH", total: 250, added: 3 }), "QRZ-Logbuch laden abgebrochen: Stück 2 – QRZ meldet AUTH (bis dahin 250 geladen, 3 neu übernommen)"],
    [r({ error: "Liste der QSO-Nummern – QRZ meldet x" }), "QRZ-Logbuch laden abgebrochen: Liste der QSO-Nummern – QRZ meldet x"],
  ];
  for (const [res, want] of dl) assert.equal(downloadMessage(res), want);
  assert.equal(syncMessage({ done: 0, n: 0 }, { added: 0, error: "" }), "QRZ-Abgleich: alles aktuell.");
  assert.equal(syncMessage({ done: 3, n: 3 }, { added: 2, error: "" }), "QRZ-Abgleich: 3 von 3 hochgeladen, 2 neu von QRZ.");
  assert.equal(syncMessage({ done: 1, n: 2 }, { added: 0, error: "x" }), "QRZ-Abgleich: x");
  assert.equal(loginText(false, "Wed Jan 1 00:00:00 2031"), "Angemeldet. XML-Abo bis Wed Jan 1 00:00:00 2031.");
  assert.equal(loginText(true, "non-subscriber"), "Angemeldet (über den Helfer). Kein XML-Abo: nur ein Teil der Daten.");
  assert.equal(loginText(false, ""), "Angemeldet.");
});
