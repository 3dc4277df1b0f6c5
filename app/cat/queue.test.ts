import assert from "node:assert/strict";
import { afterEach, beforeEach, mock, test } from "node:test";
import { Ic7000 } from "../../e2e/ic7000";
import { hex } from "./civ";
import { FrameCutter } from "./cutter";
import { setEnv } from "./env";
import { onCat } from "./hooks";
import { PTT_CUTOFF_MS, resetKeying } from "./keying";
import { pendingCmds, resetQueue, send, useLine } from "./queue";
import { handleFrame, resetRadio, setDigital, setFreq, setPtt, startLive, tickCount } from "./radio";
import { resetState, state } from "./state";
import { claimTx, CUTOFF_MSG, forceReceive, keyTx, resetTx, scheduledTx, takeTx, txHolder, unkeyTx, viewStop } from "./tx";

const REPLY_MS = 3; // the set's answer time

let set: Ic7000;
let writes: Array<{ t: number; hex: string }>;
let msgs: string[];
let view: string;
let up: boolean;
let stall: (f: Uint8Array) => boolean;
let fail: (f: Uint8Array) => boolean;

const h = (s: string) => s.split(" ").map((x) => parseInt(x, 16));
const cmds = () => writes.map((w) => w.hex.slice(12, -3)); // without FE FE 88 E0 and FD
const tick = () => new Promise<void>((r) => setImmediate(r));

// Lets a promise that needs the (mocked) clock settle.
async function settle<T>(p: Promise<T>, ms = 300): Promise<T> {
  await advance(ms);
  return p;
}

// Coarser steps only where nothing on the line is waiting.
async function advance(ms: number, step = 1): Promise<void> {
  for (let i = 0; i < ms; i += step) {
    mock.timers.tick(step);
    for (let k = 0; k < 4; k++) await tick();
  }
}

const levels: Array<[number, number]> = [];
onCat("level", (sub, pct) => levels.push([sub, pct]));

beforeEach(() => {
  mock.timers.enable({ apis: ["setTimeout", "setInterval", "Date"], now: 1_000_000 });
  resetQueue();
  resetRadio();
  resetState();
  resetTx();
  resetKeying();
  set = new Ic7000();
  writes = [];
  msgs = [];
  levels.length = 0;
  view = "console";
  up = true;
  stall = () => false;
  fail = () => false;
  const cutter = new FrameCutter();
  setEnv({
    log: (t) => msgs.push(t),
    toast: (t) => msgs.push("toast: " + t),
    view: () => view,
    logLive: () => false,
    liveInterval: () => 500,
  });
  useLine({
    connected: () => up,
    write: (f) => {
      if (fail(f)) return Promise.reject(new Error("Gerät antwortet nicht"));
      writes.push({ t: Date.now() - 1_000_000, hex: hex(f) });
      if (stall(f)) return new Promise(() => {});
      const replies = set.reply(f);
      setTimeout(() => replies.forEach((r) => cutter.push(r).forEach(handleFrame)), REPLY_MS);
      return Promise.resolve();
    },
  });
});

// Steps still waiting end before the next test, so none of them clears that test's timers.
afterEach(async () => {
  up = false;
  resetRadio();
  resetKeying();
  await advance(400, 5);
  mock.timers.reset();
});

test("queue: strict order, 155 ms per command of a set that is off", async () => {
  set.off = true;
  const done: string[] = [];
  for (const c of ["03", "04", "14 01", "05 00 40 07 14 00"]) void send(h(c)).then(() => done.push(c));
  await advance(700);
  assert.deepEqual(cmds(), ["03", "04", "14 01", "05 00 40 07 14 00"]);
  assert.deepEqual(writes.map((w) => w.t - writes[0]!.t), [0, 155, 310, 465]);
  assert.deepEqual(done, ["03", "04", "14 01", "05 00 40 07 14 00"]);
});

test("queue: an answering set frees the line at once", async () => {
  void send(h("03"));
  void send(h("04"));
  await advance(30);
  assert.deepEqual(cmds(), ["03", "04"]);
  assert.ok(writes[1]!.t < 15, `second write at ${writes[1]!.t} ms`);
  assert.equal(state.freq, 14_074_000);
});

test("queue: a stalled write and a failing write do not stop later commands", async () => {
  stall = (f) => hex(f).includes(" 03 ");
  fail = (f) => hex(f).includes(" 04 ");
  const results: boolean[] = [];
  for (const c of ["03", "04", "0F"]) void send(h(c)).then((r) => results.push(r));
  await advance(400);
  assert.deepEqual(cmds(), ["03", "0F"]);
  assert.deepEqual(results, [false, false, true]);
  assert.ok(msgs.includes("Sendefehler: Gerät antwortet nicht"));
  assert.equal(pendingCmds(), 0);
});

test("queue: a keying frame that gets out after its turn is taken back", async () => {
  let release = () => {};
  stall = (f) => hex(f).includes("1C 00 01");
  const held = new Promise<void>((r) => (release = r));
  useLine({
    connected: () => up,
    write: (f) => {
      writes.push({ t: Date.now() - 1_000_000, hex: hex(f) });
      return stall(f) ? held : Promise.resolve();
    },
  });
  const keyed = setPtt(true);
  await advance(200);
  assert.equal(await keyed, false);
  assert.equal(state.tx, false);
  release();
  await advance(200);
  assert.deepEqual(cmds(), ["1C 00 01", "1C 00 00"]);
});

test("queue: keying with six polls queued goes out right after the command on the line", async () => {
  set.off = true;
  void send(h("03"), true, true);
  for (const c of ["15 02", "1C 00", "04", "26 00", "25 01", "0F"]) void send(h(c), true, true);
  await advance(20); // 03 is on the line
  set.off = false;
  const keyed = setPtt(true);
  await advance(400);
  assert.equal(await keyed, true);
  assert.deepEqual(cmds(), ["03", "1C 00 01"]);
  assert.equal(writes[1]!.t - writes[0]!.t, 155);
  assert.equal(state.tx, true);
});

test("queue: more than 3 pending skips ticks without advancing the counter; user commands keep their order", async () => {
  set.off = true;
  startLive();
  await advance(500); // first tick: 03, 15 02, 1C 00, 04, settings entry 0
  assert.equal(tickCount(), 1);
  void send(h("05 00 40 07 07 00"));
  void send(h("06 01 01"));
  await advance(500); // second tick: still more than 3 pending
  assert.equal(tickCount(), 1);
  await advance(1500);
  const c = cmds();
  assert.deepEqual(c.slice(0, 7), ["03", "15 02", "1C 00", "04", "14 01", "05 00 40 07 07 00", "06 01 01"]);
  assert.ok(tickCount() >= 2);
});

test("queue: a level reply within 1.2 s of setting it is stale, at 1.3 s it counts", async () => {
  set.off = true; // only the injected replies reach us
  void send(h("14 01 01 28"));
  await advance(1000);
  handleFrame(h("FE FE E0 88 14 01 02 55 FD"));
  assert.deepEqual(levels, []);
  await advance(300);
  handleFrame(h("FE FE E0 88 14 01 02 55 FD"));
  assert.deepEqual(levels, [[0x01, 100]]);
});

test("queue: mode and tuning windows", async () => {
  state.mode = 0x00;
  setDigital(0x01);
  await advance(1000);
  handleFrame(h("FE FE E0 88 04 00 01 FD"));
  assert.equal(state.mode, 0x01);
  assert.equal(state.digital, true);
  set.mode = 0x00; // the set took LSB after all
  set.data = 0;
  await advance(700);
  assert.deepEqual(cmds(), ["26 00 01 01 01", "26 00"]);
  assert.equal(state.mode, 0x00);
  assert.equal(state.digital, false);

  setFreq(7_074_000);
  setFreq(7_074_100);
  await advance(100);
  assert.equal(cmds().at(-1), "05 00 41 07 07 00"); // only the last one
  handleFrame(h("FE FE E0 88 03 00 40 07 14 00 FD"));
  assert.equal(state.freq, 7_074_100);
  await advance(350);
  handleFrame(h("FE FE E0 88 03 00 40 07 14 00 FD"));
  assert.equal(state.freq, 14_074_000);
  handleFrame(h("FE FE E0 88 03 00 40 0A 14 00 FD")); // a nibble above 9
  assert.equal(state.freq, 14_074_000);
  setFreq(NaN);
  assert.equal(state.freq, 14_074_000);
});

test("cut-off: armed by every way into transmit, not restarted, disarmed by receive", async () => {
  const keyUps = () => cmds().filter((c) => c === "1C 00 00").length;
  // set-reported transmit
  handleFrame(h("FE FE E0 88 1C 00 01 FD"));
  assert.equal(state.tx, true);
  await advance(100_000, 50);
  await settle(setPtt(true)); // keying while transmitting keeps the running bound
  await advance(PTT_CUTOFF_MS - 100_000 - 500, 50);
  assert.equal(keyUps(), 0);
  await advance(400);
  assert.equal(keyUps(), 1);
  assert.equal(state.tx, false);
  assert.equal(msgs.filter((m) => m === "toast: " + CUTOFF_MSG).length, 1);
  // receive disarms: no stale timer fires later
  await settle(setPtt(true));
  await advance(1000);
  handleFrame(h("FE FE E0 88 1C 00 00 FD"));
  await advance(PTT_CUTOFF_MS, 50);
  assert.equal(keyUps(), 1);
});

test("setPtt: without a link nothing is keyed; a lock re-checked at the command's turn", async () => {
  up = false;
  assert.equal(await settle(setPtt(true)), false);
  assert.equal(state.tx, false);
  assert.ok(msgs.includes("toast: Erst mit dem Ravik verbinden."));
  up = true;
  set.off = true;
  void send(h("03"));
  const keyed = setPtt(true);
  await advance(10);
  view = "am"; // entered while the PTT-on waits
  await advance(400);
  assert.equal(await keyed, false);
  assert.deepEqual(cmds(), ["03"]);
  assert.equal(state.tx, false);
  assert.ok(msgs.includes("toast: Broadcast – in dieser Ansicht wird nur empfangen, Senden ist gesperrt."));
});

test("handleFrame: replies applied to the state; bad ones change nothing", () => {
  const apply: Array<[string, (s: typeof state) => unknown, unknown]> = [
    ["FE FE E0 88 03 00 40 07 07 00 FD", (s) => s.freq, 7_074_000],
    ["FE FE 00 88 00 00 50 07 07 00 FD", (s) => s.freq, 7_075_000], // transceive report
    ["FE FE E0 88 04 03 01 FD", (s) => [s.mode, s.digital], [0x03, false]],
    ["FE FE E0 88 26 00 00 01 01 FD", (s) => [s.mode, s.digital], [0x00, true]],
    ["FE FE E0 88 0F 01 FD", (s) => s.split, true],
    ["FE FE E0 88 11 20 FD", (s) => [s.attOn, s.preAtt], [true, 2]],
    ["FE FE E0 88 16 12 03 FD", (s) => s.agc, 3],
    ["FE FE E0 88 16 22 01 FD", (s) => s.nb, true],
    ["FE FE E0 88 16 50 01 FD", (s) => s.dialLock, true],
    ["FE FE E0 88 1C 01 02 FD", (s) => [s.tunerOn, s.tunerNote], [true, "stimmt ab …"]],
    ["FE FE E0 88 21 01 01 FD", (s) => s.ritOn, true],
    ["FE FE E0 88 21 00 50 02 01 FD", (s) => s.ritHz, -250],
    ["FE FE E0 88 25 00 00 40 07 14 00 FD", (s) => [s.otherFreq, s.freq], [14_074_000, 21_074_000]],
  ];
  for (const [f, get, want] of apply) {
    resetState();
    handleFrame(h(f));
    assert.deepEqual(get(state), want, f);
  }
  const ignored = [
    "FE FE E0 88 FD", // under 6 bytes
    "FE FE 88 E0 03 00 40 07 07 00 FD", // echo
    "FE FE E0 88 03 00 40 0A 07 00 FD", // nibble above 9
    "FE FE E0 88 03 00 40 07 07 FD", // too short for 03
    "FE FE E0 88 25 00 00 00 00 00 00 FD", // 0 Hz
    "FE FE E0 88 0F 01 00 FD",
    "FE FE E0 88 11 20 00 FD",
    "FE FE E0 88 16 22 01 00 FD",
    "FE FE E0 88 16 22 FD",
    "FE FE E0 88 1C 00 FD",
    "FE FE E0 88 26 00 00 01 FD",
    "FE FE E0 88 21 00 5A 02 01 FD", // RIT nibble above 9
  ];
  resetState();
  const before = JSON.stringify(state);
  for (const f of ignored) handleFrame(h(f));
  assert.equal(JSON.stringify(state), before);
  assert.ok(!Number.isNaN(state.freq));
});

test("handleFrame: a refused RIT command blocks RIT; a refused poll only logs", async () => {
  set.fa21 = true;
  void send(h("21 01 01"), true); // a poll
  await advance(30);
  assert.equal(state.ritBlocked, false);
  assert.ok(msgs.includes("Der Ravik hat einen Befehl abgelehnt (NG)."));
  assert.ok(!msgs.some((m) => m.startsWith("toast:")));
  state.ritOn = true;
  void send(h("21 01 01")); // the RIT button
  await advance(30);
  assert.equal(state.ritBlocked, true);
  assert.equal(state.ritOn, false);
  assert.ok(msgs.includes("toast: Der Ravik lehnt den RIT-Befehl ab. RIT ist über CAT bei dieser Firmware nicht verfügbar."));
  void send(h("16 44 01")); // the compressor cannot be switched
  await advance(30);
  assert.equal(msgs.at(-1), "toast: Der Ravik hat den Befehl abgelehnt.");
});

test("11 m: tuning into CB while transmitting is refused; split covers the other VFO", async () => {
  await settle(setPtt(true));
  assert.equal(state.tx, true);
  setFreq(27_205_000);
  assert.equal(state.freq, 21_074_000);
  assert.ok(msgs.includes("toast: Auf 11 m (CB) sendet der Ravik nicht – nur Empfang."));
  await settle(setPtt(false));
  state.split = true;
  state.splitTx = 27_185_000;
  assert.equal(await settle(setPtt(true)), false);
  state.splitTx = null;
  state.otherFreq = 27_185_000;
  assert.equal(await settle(setPtt(true)), false);
  state.split = false; // split off: the other VFO does not transmit
  assert.equal(await settle(setPtt(true)), true);
  assert.deepEqual(set.keys.map((k) => k.on), [true, false, true]);
});

test("coordinator: one holder, others refused naming it; a forced receive stops the holder once", async () => {
  const stops: string[] = [];
  const ftx = { name: "ftx", label: "FT8/FT4", stop: (r: string) => stops.push(r) };
  assert.equal(await settle(keyTx(ftx)), true);
  assert.equal(txHolder()?.name, "ftx");
  assert.equal(await settle(keyTx({ name: "cw", label: "CW", stop: () => stops.push("cw") })), false);
  assert.equal(msgs.at(-1), "toast: Senden nicht möglich: FT8/FT4 sendet gerade.");
  assert.equal(await settle(forceReceive("Test")), true);
  assert.deepEqual(stops, ["Test"]);
  assert.equal(txHolder(), null);
  assert.equal(state.tx, false);
  // a refused key frees the claim at once
  view = "nv";
  assert.equal(await settle(keyTx(ftx)), false);
  assert.equal(txHolder(), null);
  view = "console";
  // the cut-off stops the holder too
  assert.equal(await settle(keyTx(ftx)), true);
  await advance(PTT_CUTOFF_MS + 500, 50);
  assert.deepEqual(stops, ["Test", CUTOFF_MSG]);
  assert.equal(cmds().filter((c) => c === "1C 00 00").length, 2);
});

test("coordinator: an armed FT8/FT4 between its cycles refuses the others; arming takes the set, forced receive disarms", async () => {
  let armed = false;
  const stops: string[] = [];
  const ftx = { name: "ftx", label: "FT8/FT4", busy: "FT8/FT4-Senden ist aktiv. Erst dort stoppen.", stop: (r: string) => {
    armed = false;
    stops.push("ftx " + r);
  } };
  const voice = { name: "voice", label: "der Sprechbetrieb", stop: () => stops.push("voice") };
  scheduledTx(ftx, () => armed);
  // Voice keyed, then FT8 armed: voice is stopped and the set unkeyed once.
  assert.equal(await settle(keyTx(voice)), true);
  takeTx(ftx);
  armed = true;
  await advance(300);
  assert.deepEqual(stops, ["voice"]);
  assert.deepEqual(set.keys.map((k) => k.on), [true, false]);
  // Armed and idle: every other path is refused with FT8's text and nothing is written.
  for (const p of [voice, { name: "cw", label: "CW", stop: () => {} }]) {
    assert.equal(await settle(keyTx(p)), false);
    assert.equal(msgs.at(-1), "toast: FT8/FT4-Senden ist aktiv. Erst dort stoppen.");
  }
  assert.equal(txHolder(), null);
  assert.equal(set.keys.length, 2);
  // FT8 itself keys and unkeys; between its cycles the refusal stands.
  assert.equal(claimTx(ftx), true);
  assert.equal(await settle(unkeyTx("ftx")), true);
  assert.equal(claimTx(voice), false);
  // A view stop disarms the armed path once; then the others may key again.
  await settle(viewStop("Ansicht Broadcast: FT8/FT4-Senden gestoppt."));
  assert.deepEqual(stops, ["voice", "ftx Ansicht Broadcast: FT8/FT4-Senden gestoppt."]);
  assert.equal(await settle(keyTx(voice)), true);
});
