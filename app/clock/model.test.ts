import assert from "node:assert/strict";
import { test } from "node:test";
import { badge, feedDt, newClock, nextDelay, NO_HELPER, readReply, setValue } from "./model";

const T0 = Date.UTC(2026, 11, 16, 12, 0, 0);

test("six decodes with dt about 1.3 s estimate the PC 0.8 s ahead, warn class", () => {
  const c = newClock();
  assert.equal(feedDt(c, [{ dt: 1.3 }, { dt: 1.28 }, { dt: 1.33 }, { dt: 1.31 }, { dt: 1.27 }], T0), null);
  const ahead = feedDt(c, [{ dt: 1.32 }], T0 + 15_000);
  assert.equal(ahead, 0.8);
  setValue(c, ahead!, "ft8", T0 + 15_000);
  assert.deepEqual([badge(c).cls, badge(c).text], ["warn", "Uhr +0,8 s"]);
  assert.match(badge(c).title, /0,8 s vor \(geschätzt aus FT8-Signalen, /);
});

test("the median is the element at n/2 of the sorted values; junk dt is ignored", () => {
  const c = newClock();
  const ahead = feedDt(c, [0.1, 0.2, 0.3, -2, 5, 0.4, "1", null, NaN].map((dt) => ({ dt })), T0);
  // sorted: −2.5 −0.4 −0.3 −0.2 −0.1 4.5 → index 3
  assert.equal(ahead, -0.2);
  assert.equal(c.dts.length, 6);
});

test("an NTP value younger than 15 minutes suppresses the estimate", () => {
  const c = newClock();
  setValue(c, 0.1, "ntp", T0);
  const six = Array.from({ length: 6 }, () => ({ dt: 2.5 }));
  assert.equal(feedDt(c, six, T0 + 14 * 60_000), null);
  assert.equal(c.dts.length, 6, "the entries are still kept");
  assert.equal(feedDt(c, [], T0 + 15 * 60_000), 2);
});

test("entries older than 120 s drop out, and at most 120 are kept", () => {
  const c = newClock();
  feedDt(c, Array.from({ length: 5 }, () => ({ dt: 3 })), T0);
  assert.equal(feedDt(c, [{ dt: 0.5 }], T0 + 120_000), null, "five old entries gone, one new is too few");
  assert.equal(c.dts.length, 1);
  feedDt(c, Array.from({ length: 130 }, (_, i) => ({ dt: i })), T0 + 121_000);
  assert.equal(c.dts.length, 120);
  assert.equal(c.dts[0]!.d, 10 - 0.5);
});

test("badge texts and classes by the offset", () => {
  const cases: Array<[number | null, string, string]> = [
    [null, "", "Uhr …"],
    [0, "ok", "Uhr ✓ 0,0 s"],
    [0.3, "ok", "Uhr ✓ 0,3 s"],
    [-0.5, "ok", "Uhr ✓ 0,5 s"],
    [0.501, "warn", "Uhr +0,5 s"],
    [-1.0, "warn", "Uhr \u22121,0 s"],
    [1.2, "bad", "Uhr +1,2 s"],
    [-3.46, "bad", "Uhr \u22123,5 s"],
  ];
  for (const [ahead, cls, text] of cases) {
    const c = newClock();
    if (ahead !== null) setValue(c, ahead, "ntp", T0);
    assert.deepEqual([badge(c).cls, badge(c).text], [cls, text], String(ahead));
    if (ahead !== null) {
      assert.match(badge(c).title, ahead < 0 ? / nach \(Zeitserver, / : / vor \(Zeitserver, /);
      assert.match(badge(c).title, /FT8 verträgt etwa ±1 s\./);
      assert.equal(badge(c).title.includes("Jetzt synchronisieren"), cls !== "ok");
    }
  }
});

test("the warning comes once on entering the bad class and is re-armed by an ok value", () => {
  const c = newClock();
  const w = setValue(c, 1.2, "ntp", T0);
  assert.deepEqual(w, {
    toast:
      "Achtung: Die PC-Uhr geht 1,2 s vor. FT8 braucht ±1 s – bitte die Uhr stellen (Windows: Datum und Uhrzeit → „Jetzt synchronisieren“).",
    log: "Uhrzeit-Prüfung: PC-Uhr geht 1,2 s vor (Zeitserver).",
  });
  assert.equal(setValue(c, 1.3, "ntp", T0), null);
  assert.equal(setValue(c, 0.8, "ntp", T0), null, "warn keeps it disarmed");
  assert.equal(setValue(c, -2, "ft8", T0), null);
  assert.equal(setValue(c, 0.1, "ntp", T0), null);
  assert.equal(setValue(c, -2, "ft8", T0)?.log, "Uhrzeit-Prüfung: PC-Uhr geht 2,0 s nach (geschätzt aus FT8-Signalen).");
});

test("helper replies: the value taken and the text a manual check shows", () => {
  const cases: Array<[Record<string, unknown> | string, number | null, string]> = [
    [{ ok: true, offset_ms: -1200, rtt_ms: 30, server: "pool.ntp.org" }, 1.2, "Uhrzeit geprüft (pool.ntp.org): PC-Uhr geht 1,20 s vor."],
    [{ ok: true, offset_ms: 345, server: "a" }, -0.345, "Uhrzeit geprüft (a): PC-Uhr geht 0,35 s nach."],
    [{ ok: true, offset_ms: -49, server: "a" }, 0.049, "Uhrzeit geprüft (a): PC-Uhr stimmt."],
    [{ ok: true, offset_ms: 50, server: "a" }, -0.05, "Uhrzeit geprüft (a): PC-Uhr geht 0,05 s nach."],
    [
      { ok: false, error: "Kein Zeitserver erreichbar (UDP 123 gesperrt oder kein Internet)." },
      null,
      "Zeitserver nicht erreichbar: Kein Zeitserver erreichbar (UDP 123 gesperrt oder kein Internet). – die App schätzt die Abweichung aus den FT8-Signalen.",
    ],
    [{ offset_ms: 10 }, null, "Zeitserver nicht erreichbar – die App schätzt die Abweichung aus den FT8-Signalen."],
    [{ ok: true, offset_ms: "12" }, null, "Zeitserver nicht erreichbar – die App schätzt die Abweichung aus den FT8-Signalen."],
    ["Helfer nicht erreichbar", null, NO_HELPER],
    ["Zeitüberschreitung nach 20000 ms", null, NO_HELPER],
  ];
  for (const [reply, ahead, text] of cases) assert.deepEqual(readReply(reply), { ahead, text }, JSON.stringify(reply));
});

test("schedule: every 15 s until an NTP value or 20 repeats, then every 10 minutes", () => {
  assert.equal(nextDelay(1, false), 15_000);
  assert.equal(nextDelay(20, false), 15_000);
  assert.equal(nextDelay(21, false), 600_000);
  assert.equal(nextDelay(1, true), 600_000);
});
