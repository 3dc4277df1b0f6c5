import assert from "node:assert/strict";
import { test } from "node:test";
import { ESC_STOP, Keyer, TALK_KEY_STOP, checkSlot, type KeyerDeps, type Slot } from "./keyer";

// A fake clock that runs timers in order and lets awaited promises settle between them.
function rig(opts: { lostEnded?: boolean; refuse?: boolean } = {}) {
  let now = 0;
  let seq = 0;
  const timers = new Map<number, { at: number; fn: () => void }>();
  const ptt: Array<[string, number]> = [];
  const status: string[] = [];
  const toasts: string[] = [];
  const plays: number[] = [];
  const deps: KeyerDeps = {
    now: () => now,
    setTimer: (fn, ms) => {
      timers.set(++seq, { at: now + ms, fn });
      return seq;
    },
    clearTimer: (h) => void timers.delete(h as number),
    voiceOn: () => true,
    linked: () => true,
    talkHeld: () => false,
    press: async () => {
      if (opts.refuse) return false;
      ptt.push(["down", now]);
      return true;
    },
    release: () => void ptt.push(["up", now]),
    play: (slot, ended) => {
      plays.push(now);
      if (!opts.lostEnded) deps.setTimer(ended, (slot.data.length / slot.rate) * 1000);
      return () => {};
    },
    muteMic: () => {},
    status: (t) => void status.push(t),
    toast: (t) => void toasts.push(t),
    log: () => {},
  };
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
  const k = new Keyer(deps);
  return { k, ptt, status, toasts, plays, advance, now: () => now };
}

const slot = (sec: number, rate = 8000): Slot => ({ name: "CQ", rate, data: new Float32Array(sec * rate) });

test("a 30-s slot repeated with 2-s pauses: every key-down ≤ 31 s, ends after 10 minutes with its text", async () => {
  const r = rig();
  r.k.slots[0] = slot(30);
  r.k.loop = true;
  r.k.pauseS = 2;
  void r.k.send(0);
  await r.advance(11 * 60_000);
  assert.ok(r.ptt.length >= 2 && r.ptt.length % 2 === 0);
  for (let i = 0; i < r.ptt.length; i += 2) {
    assert.equal(r.ptt[i][0], "down");
    assert.equal(r.ptt[i + 1][0], "up");
    assert.ok(r.ptt[i + 1][1] - r.ptt[i][1] <= 31_000);
  }
  assert.ok(r.ptt.at(-1)![1] <= 10 * 60_000 + 31_000);
  assert.equal(r.status.at(-1), "Sicherheitsabschaltung: Wiederholung nach 10 Minuten beendet.");
  assert.deepEqual(r.toasts, ["Rufspeicher: nach 10 Minuten automatisch beendet."]);
  assert.equal(r.k.busy(), false);
});

test("playback starts 80 ms after the key is on", async () => {
  const r = rig();
  r.k.slots[1] = slot(1);
  void r.k.send(1);
  await r.advance(5000);
  assert.equal(r.plays[0] - r.ptt[0][1], 80);
  assert.deepEqual(r.ptt.map((p) => p[0]), ["down", "up"]);
  assert.equal(r.status.at(-1), "Speicher 2 gesendet.");
});

test("every way of ending a series, playing or waiting: one key-up, then no key-down for 70 s", async () => {
  const ends: Array<[string, (k: Keyer) => unknown, string]> = [
    ["stop button", (k) => k.stop(), "Rufspeicher gestoppt."],
    ["Escape", (k) => k.stop(ESC_STOP), ESC_STOP],
    ["talk key", (k) => k.stop(TALK_KEY_STOP), TALK_KEY_STOP],
    ["same slot again", (k) => k.send(0), "Rufspeicher gestoppt."],
    ["other path's claim", (k) => k.stop("FT8/FT4-Senden ist aktiv. Erst dort stoppen."), "FT8/FT4-Senden ist aktiv. Erst dort stoppen."],
  ];
  for (const phase of ["playing", "waiting"] as const) {
    for (const [name, act, text] of ends) {
      const r = rig();
      r.k.slots[0] = slot(3);
      r.k.loop = true;
      r.k.pauseS = 6;
      void r.k.send(0);
      await r.advance(phase === "playing" ? 1000 : 5000);
      const before = r.ptt.length;
      void act(r.k);
      await r.advance(70_000);
      const after = r.ptt.slice(before).map((p) => p[0]);
      assert.deepEqual(after, phase === "playing" ? ["up"] : [], `${name} while ${phase}`);
      assert.equal(r.ptt.at(-1)![0], "up", `${name} while ${phase}`);
      assert.equal(r.status.at(-1), text, `${name} while ${phase}`);
      assert.equal(r.k.busy(), false);
    }
  }
});

test("another slot during a repeat wait ends the first series before its own send", async () => {
  const r = rig();
  r.k.slots[0] = slot(2);
  r.k.slots[2] = { ...slot(1), name: "Ruf" };
  r.k.loop = true;
  void r.k.send(0);
  await r.advance(3000); // slot 1 waiting
  r.k.loop = false;
  void r.k.send(2);
  await r.advance(60_000);
  assert.deepEqual(r.ptt.map((p) => p[0]), ["down", "up", "down", "up"]);
  assert.equal(r.status.at(-1), "Speicher 3 gesendet.");
});

test("a lost `ended` releases at length + 1 s; a refused key sends nothing and does not repeat", async () => {
  const r = rig({ lostEnded: true });
  r.k.slots[0] = slot(2);
  void r.k.send(0);
  await r.advance(10_000);
  assert.equal(r.ptt[1][1] - r.ptt[0][1], 80 + 3000);
  const q = rig({ refuse: true });
  q.k.slots[0] = slot(2);
  q.k.loop = true;
  void q.k.send(0);
  await q.advance(30_000);
  assert.deepEqual(q.ptt, []);
  assert.equal(q.k.busy(), false);
});

test("stored slots: bad shapes stay empty, over 30 s is cut", () => {
  const bad = [null, 5, { name: "a", rate: 7999, data: [0] }, { name: "a", rate: 192001, data: [0] },
    { name: 1, rate: 8000, data: [0] }, { name: "a", rate: 8000, data: [0, NaN] }, { name: "a", rate: 8000, data: "x" },
    { name: "a", rate: 8000.5, data: [0] }];
  for (const b of bad) assert.equal(checkSlot(b), null, JSON.stringify(b));
  const long = checkSlot({ name: "lang", rate: 8000, data: new Float32Array(8000 * 31) });
  assert.equal(long?.data.length, 8000 * 30);
  assert.equal(checkSlot({ name: "ok", rate: 48000, data: [0.1, -0.1] })?.data.length, 2);
});
