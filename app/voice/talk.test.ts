import assert from "node:assert/strict";
import { test } from "node:test";
import { CUTOFF_MSG, dataSideband, NO_LINK_MSG, TalkKey, type TalkDeps } from "./talk";

function rig(o: { refuse?: boolean; other?: boolean; linked?: boolean; lag?: number } = {}) {
  let now = 0;
  let seq = 0;
  const timers = new Map<number, { at: number; fn: () => void }>();
  const writes: Array<[boolean, number]> = [];
  const log: string[] = [];
  let holder: string | null = o.other ? "ftx" : null;
  let gate = 0;
  let keyerBusy = false;
  const setTimer = (fn: () => void, ms: number) => {
    timers.set(++seq, { at: now + ms, fn });
    return seq;
  };
  const d: TalkDeps = {
    now: () => now,
    setTimer,
    clearTimer: (h) => void timers.delete(h as number),
    on: () => true,
    linked: () => o.linked ?? true,
    claim: (p) => {
      if (holder && holder !== p.name) {
        log.push("refused");
        return false;
      }
      holder = p.name;
      return true;
    },
    release: (n) => void (holder === n && (holder = null)),
    setPtt: (on) =>
      new Promise((res) => {
        setTimer(() => {
          if (on && o.refuse) return res(false);
          writes.push([on, now]);
          res(true);
        }, o.lag ?? 5);
      }),
    forceReceive: (r) => {
      log.push("force " + r);
      holder = null;
      k.stop();
      void d.setPtt(false);
    },
    gateOpen: () => void (gate = 1),
    gateClose: () => void (gate = 0),
    gateShut: () => void (gate = 0),
    keyerBusy: () => keyerBusy,
    keyerStop: (m) => {
      keyerBusy = false;
      log.push("keyer " + (m ?? ""));
    },
    changed: () => {},
    toast: (t) => void log.push(t),
  };
  const k = new TalkKey(d);
  const settle = async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  };
  const advance = async (ms: number) => {
    const end = now + ms;
    await settle();
    for (;;) {
      let next: [number, { at: number; fn: () => void }] | undefined;
      for (const e of timers) if (e[1].at <= end && (!next || e[1].at < next[1].at)) next = e;
      if (!next) break;
      timers.delete(next[0]);
      now = next[1].at;
      next[1].fn();
      await settle();
    }
    now = end;
  };
  return { k, writes, log, advance, holder: () => holder, gate: () => gate, setKeyerBusy: (b: boolean) => (keyerBusy = b) };
}

test("refusals: no key-down, gate shut, the claim freed, false", async () => {
  const cases: Array<[string, Parameters<typeof rig>[0], string]> = [
    ["set refuses (CB, locks, link lost)", { refuse: true }, ""],
    ["another path holds", { other: true }, "refused"],
    ["no link", { linked: false }, NO_LINK_MSG],
  ];
  for (const [name, o, msg] of cases) {
    const r = rig(o);
    const p = r.k.press();
    await r.advance(100);
    assert.equal(await p, false, name);
    assert.deepEqual(r.writes, [], name);
    assert.equal(r.gate(), 0, name);
    assert.equal(r.k.ptt, false, name);
    assert.equal(r.holder(), o?.other ? "ftx" : null, name);
    if (msg) assert.ok(r.log.includes(msg), name);
  }
});

test("release writes PTT-off after the 80-ms tail and only then frees the claim", async () => {
  const r = rig();
  const p = r.k.press();
  await r.advance(10);
  assert.equal(await p, true);
  r.k.release();
  await r.advance(79);
  assert.equal(r.holder(), "voice");
  await r.advance(100);
  assert.deepEqual(r.writes.map((w) => w[0]), [true, false]);
  assert.equal(r.holder(), null);
});

test("a re-press within the tail writes nothing; the cut-off still comes 180 s after the first key-down, once", async () => {
  const r = rig();
  void r.k.press();
  await r.advance(10);
  const down = r.writes[0][1];
  r.k.release();
  await r.advance(40);
  assert.equal(await r.k.press(), true);
  await r.advance(100_000);
  r.k.release();
  await r.advance(50);
  void r.k.press();
  await r.advance(200_000);
  assert.deepEqual(r.writes.map((w) => w[0]), [true, false]);
  assert.equal(r.writes[1][1] - down, 180_000 + 5);
  assert.equal(r.log.filter((l) => l === CUTOFF_MSG).length, 1);
  assert.equal(r.k.ptt, false);
});

test("forced receive while keyed or keying: gate shut, key and keyer stopped, nothing written by voice", async () => {
  for (const phase of ["keyed", "in flight"]) {
    const r = rig({ lag: 20 });
    r.setKeyerBusy(true);
    const p = r.k.press(true);
    await r.advance(phase === "keyed" ? 30 : 10);
    r.k.stop();
    await r.advance(500);
    assert.equal(await p, phase === "keyed", phase);
    assert.deepEqual(r.writes.map((w) => w[0]), [true], phase);
    assert.equal(r.gate(), 0);
    assert.equal(r.k.ptt, false);
    assert.deepEqual(r.log, ["keyer "], phase);
    await r.advance(200_000);
    assert.deepEqual(r.writes.map((w) => w[0]), [true], phase + ": no cut-off of a stopped key");
  }
});

test("the talk key ends a running keyer series with its text; the keyer's own press does not", async () => {
  const r = rig();
  r.setKeyerBusy(true);
  void r.k.press(true);
  await r.advance(10);
  assert.deepEqual(r.log, []);
  r.k.release();
  await r.advance(200);
  r.setKeyerBusy(true);
  void r.k.press();
  await r.advance(10);
  assert.deepEqual(r.log, ["keyer Wiederholung durch die Sprechtaste beendet."]);
});

test("enabling picks the data sideband: LSB and USB keep theirs, other modes by the 10-MHz line", () => {
  const cases: Array<[string, number, number, string]> = [
    ["LSB on 20 m", 0x00, 14_200_000, "L-D"],
    ["USB on 40 m", 0x01, 7_100_000, "U-D"],
    ["CW at 7.1 MHz", 0x03, 7_100_000, "L-D"],
    ["AM at 14.2 MHz", 0x02, 14_200_000, "U-D"],
    ["FM just below 10 MHz", 0x05, 9_999_999, "L-D"],
    ["RTTY at 10 MHz", 0x04, 10_000_000, "U-D"],
  ];
  for (const [name, mode, hz, want] of cases) assert.equal(dataSideband(mode, hz), want, name);
});
