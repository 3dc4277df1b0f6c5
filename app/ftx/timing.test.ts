import assert from "node:assert/strict";
import { test } from "node:test";
import { audioStart, cutSlot, fallbackEndMs, ftxPush, newCapture, slotToDecode, txPlan, txStopReason, watchdogDue, type Capture } from "./timing";

const T0 = 1_700_000_010_000; // a cycle start: divisible by 15000 and 7500
assert.equal(T0 % 15000, 0);

// Feeds blocks of `block` samples as the sound card delivers them: each arrives when its last
// sample is due on the PC clock. Sample values count up so a cut shows where it came from.
function feed(c: Capture, fromMs: number, seconds: number, block = 128, startValue = 1): number {
  const n = Math.round(seconds * c.rate);
  let v = startValue;
  for (let done = 0; done < n; done += block) {
    const b = new Float32Array(Math.min(block, n - done)).map(() => v++);
    ftxPush(c, b, fromMs + ((done + b.length) / c.rate) * 1000);
  }
  return v;
}

test("cut: late capture start is padded up to 1 s, later starts skip the cycle; both rates", () => {
  for (const rate of [44100, 48000]) {
    const c = newCapture(rate);
    feed(c, T0 + 700, 14.3 - 0.7);
    const cut = cutSlot(c, T0 / 15000, 15000);
    assert.ok("samples" in cut, String(rate));
    assert.equal(cut.samples.length, 15 * rate);
    const pad = Math.round(0.7 * rate);
    assert.equal(cut.samples[pad - 1], 0);
    assert.equal(cut.samples[pad], 1); // the first captured sample sits 0.7 s in
    assert.equal(cut.samples[Math.round(14.3 * rate) - 1], Math.round(13.6 * rate));

    const late = newCapture(rate);
    feed(late, T0 + 2000, 12.3);
    assert.deepEqual(cutSlot(late, T0 / 15000, 15000), { skip: "zu spät begonnen" });
  }
});

test("cut: overwritten and short cycles are skipped", () => {
  const c = newCapture(12000);
  feed(c, T0, 60);
  assert.deepEqual(cutSlot(c, T0 / 15000, 15000), { skip: "überschrieben" });
  assert.ok("samples" in cutSlot(c, T0 / 15000 + 2, 15000));
  const short = newCapture(12000);
  feed(short, T0 + 900, 11); // 11 of 15 s captured: under 80 %
  assert.deepEqual(cutSlot(short, T0 / 15000, 15000), { skip: "zu wenig Ton" });
});

test("a 1-s stall re-anchors: the cycle with the gap is skipped, the next starts on its first sample", () => {
  const rate = 12000;
  const c = newCapture(rate);
  let v = feed(c, T0, 10);
  const stallAt = c.total;
  v = feed(c, T0 + 11_000, 34, 128, v); // a second of audio never arrived
  assert.ok(c.anchorFrom >= stallAt && c.anchorFrom < stallAt + 128);
  const k = T0 / 15000;
  assert.deepEqual(cutSlot(c, k, 15000), { skip: "Lücke im Ton" });
  const next = cutSlot(c, k + 1, 15000);
  assert.ok("samples" in next);
  // T0 + 15 s is 4 s after the stall: the sample received then.
  assert.equal(next.samples[0], stallAt + 1 + 4 * rate);
});

test("decode choice: current cycle after 14.3 s, else the previous; never twice; never a sent-in one", () => {
  const none = () => false;
  const k = T0 / 15000;
  const cases: Array<[number, number | null, number | null]> = [
    [T0 + 14_299, null, k - 1],
    [T0 + 14_300, null, k],
    [T0 + 14_300, k, null],
    [T0 + 5000, k - 1, null],
    [T0 + 5000, k - 2, k - 1],
  ];
  for (const [now, last, want] of cases) {
    assert.deepEqual(slotToDecode(now, "ft8", last, none), want === null ? null : { k: want, run: true }, `${now - T0} ${last}`);
  }
  assert.deepEqual(slotToDecode(T0 + 14_400, "ft8", null, (s) => s === k), { k, run: false });
  assert.deepEqual(slotToDecode(T0 + 6700, "ft4", null, none), { k: T0 / 7500, run: true });
});

test("transmit plan: next own cycle after the decode, late start in the own cycle, or nothing", () => {
  const k = T0 / 15000; // even
  const base: { scheduled: number | null; slotTx: number | null; lastSlot: number | null } = { scheduled: null, slotTx: null, lastSlot: null };
  type Row = [number, number, Partial<typeof base>, { slot: number; late: boolean } | null];
  const rows: Row[] = [
    [14_300, 1, { lastSlot: k }, { slot: k + 1, late: false }],
    [14_200, 1, { lastSlot: k }, null], // 800 ms ahead
    [14_300, 1, { lastSlot: k - 1 }, null], // this cycle not decoded yet
    [14_300, 1, { slotTx: k }, { slot: k + 1, late: false }], // transmitted in k (e.g. period just swapped)
    [14_300, 1, { lastSlot: k, scheduled: k + 1 }, null],
    [14_300, 0, { lastSlot: k }, null], // next is not own; k is own but too late
    [12_799, 0, {}, { slot: k, late: true }],
    [12_800, 0, {}, null],
    [4000, 0, { scheduled: k }, null],
    [4000, 0, { slotTx: k }, null],
    [4000, 1, {}, null],
  ];
  for (const [into, period, t, want] of rows) {
    assert.deepEqual(txPlan(k, 15000, T0 + into, { ...base, ...t, period }, "ft8"), want, JSON.stringify([into, period, t]));
  }
  assert.deepEqual(txPlan(T0 / 7500, 7500, T0 + 5199, { ...base, period: 0 }, "ft4"), { slot: T0 / 7500, late: true });
  assert.equal(txPlan(T0 / 7500, 7500, T0 + 5200, { ...base, period: 0 }, "ft4"), null);
});

test("late start: 5 s skips 4.5 s and warns, 4 s skips 3.5 s quietly; on time waits for 0.5 s", () => {
  assert.deepEqual(audioStart(T0, T0 + 5000, 12.64, "ft8"), { delayMs: 0, skipS: 4.5, warn: true });
  assert.deepEqual(audioStart(T0, T0 + 4000, 12.64, "ft8"), { delayMs: 0, skipS: 3.5, warn: false });
  assert.deepEqual(audioStart(T0, T0 - 150, 12.64, "ft8"), { delayMs: 650, skipS: 0, warn: false });
  assert.ok(Math.abs(audioStart(T0, T0 + 14_000, 12.64, "ft8").skipS - 12.44) < 1e-9); // never beyond the end − 0.2 s
  assert.equal(fallbackEndMs(T0, 12.64), T0 + 500 + 12_640 + 600);
});

test("watchdog: ten minutes without an operator action stop an armed transmitter, Auto-CQ or not", () => {
  assert.equal(watchdogDue(T0 + 600_000, T0), false);
  assert.equal(watchdogDue(T0 + 600_001, T0), true);
  // Auto-CQ's own sends never renew the operator time, so only that time counts.
  assert.equal(txStopReason(true, T0 + 599_000, T0), null);
  assert.equal(txStopReason(true, T0 + 600_100, T0), "Sicherheitsabschaltung: 10 Minuten ohne Bedienung – Senden gestoppt.");
  assert.equal(txStopReason(false, T0, T0), "CAT-Verbindung getrennt – Senden gestoppt.");
});
