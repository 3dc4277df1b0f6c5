// The application's side of the remote session against scripted phones over the real helper: the
// control messages, every refusal and release of push-to-talk, the command budget, the 3-minute bound.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import type { Browser } from "playwright-core";
import { tone, writeWav } from "./audio";
import type { Page } from "playwright-core";
import {
  connectPhone, keys, logLines, openApp, openPhone, peerCall, pttFrames, received, RemoteHelper, launchRemote, send, voiceState, waitFor, writes,
  type Opened,
} from "./remote-app-kit";

const dir = mkdtempSync(join(tmpdir(), "ravik-remote-"));
let browser: Browser;
let helper: RemoteHelper;
const open: Opened[] = [];

before(async () => {
  browser = await launchRemote(writeWav(join(dir, "rx.wav"), tone(1000, 2, 48000, 0.3)));
});
after(async () => {
  await browser?.close();
  rmSync(dir, { recursive: true, force: true });
});

// Each test: the application, one scripted phone, and a check that nothing keyed after the end.
function rtest(name: string, fn: (app: Opened, phone: Opened) => Promise<void>, o: { storage?: Record<string, string>; clock?: boolean } = {}): void {
  test(name, async () => {
    // A helper per test: a long poll of the last test's closed page must not take this test's offer.
    helper = await RemoteHelper.start();
    const app = await openApp(browser, helper, { storage: o.storage, clock: o.clock });
    const phone = await openPhone(browser, helper);
    open.push(app, phone);
    try {
      await fn(app, phone);
      for (const o of [app, phone]) {
        const errs = o.errors.filter((e) => !/Failed to load resource/.test(e));
        assert.deepEqual(errs, [], "page errors");
        assert.deepEqual(o.blocked, [], "requests off the machine");
      }
      const k = (await keys(app.page)).filter((e) => e.what === "ptt");
      assert.ok(k.length === 0 || !k.at(-1)!.on, "the set ends unkeyed: " + JSON.stringify(k));
    } catch (e) {
      const lines = await logLines(app.page).catch(() => []);
      if (e instanceof Error) {
        e.message += `\n--- app errors ---\n${[...app.errors, ...phone.errors].join("\n")}\n--- app log ---\n${lines.slice(-15).join("\n")}`;
        e.message += `\n--- helper ---\n${helper.output.split("\n").slice(-15).join("\n")}`;
      }
      throw e;
    } finally {
      for (const o of open.splice(0)) await o.context.close();
      helper.stop();
    }
  });
}

rtest("connects: pal, cfg and st arrive, the log and the settings block name the phone", async (app, phone) => {
  const r = await connectPhone(phone.page);
  assert.deepEqual(r, { ok: true, status: 200 });
  await send(phone.page, { t: "hello", name: "Test<b>Handy</b>\u0007" });
  const st = await waitFor(phone.page, "st");
  const [pal] = await received(phone.page, "pal");
  const [cfg] = await received(phone.page, "cfg");
  assert.equal(Buffer.from(String(pal!.d), "base64").length, 768);
  assert.deepEqual(cfg!.modes, ["LSB", "USB", "L-D", "U-D", "CW", "CW-R", "AM", "FM"]);
  assert.deepEqual(cfg!.bands, ["160", "80", "60", "40", "30", "20", "17", "15", "12", "10"]);
  assert.deepEqual((cfg!.views as Array<{ v: string }>).map((v) => v.v), ["ssb", "am", "psk", "console"]);
  assert.equal((cfg!.plan as unknown[]).length, 10);
  assert.equal(st.f, 14_074_000);
  assert.equal(st.conn, true);
  assert.equal(st.vw, "console");
  await app.page.waitForFunction(() => /verbunden \(127\.0\.0\.1\)/.test(document.getElementById("remoteState")?.textContent ?? ""));
  const state = await app.page.textContent("#remoteState");
  assert.match(state!, /^Test<b>Handy<\/b> verbunden \(127\.0\.0\.1\)\. Sendeton: PC-Mikrofon/);
  assert.ok((await logLines(app.page)).some((l) => l.includes("Fernbedienung: Mobiltelefon 127.0.0.1 verbunden.")));
  const wf = await waitFor(phone.page, "wf");
  assert.equal(Buffer.from(String(wf.d), "base64").length, 128);
  assert.equal(await keys(app.page).then((k) => k.length), 0);
});

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// Waits until more than `n` messages of the type arrived (at most 5 s).
async function waitMore(phone: Page, t: string, n: number): Promise<void> {
  for (let i = 0; i < 100 && (await received(phone, t)).length <= n; i++) await sleep(50);
}

// New set commands since the given count, as hex after the address bytes.
async function newCommands(app: Page, from: number): Promise<string[]> {
  return (await writes(app)).slice(from).map((w) => w.hex.replace(/^FE FE [0-9A-F]{2} E0 /, "").replace(/ FD$/, ""));
}

// Keys through the phone: push-to-talk on with heartbeats, until the set is keyed.
async function keyFromPhone(app: Page, phone: Page): Promise<void> {
  await peerCall(phone, "beats", true);
  await send(phone, { t: "ptt", on: true });
  await app.waitForFunction(() => (window as any).fake.sim.tx === 1, undefined, { timeout: 10_000 });
}

async function unkeyFromPhone(app: Page, phone: Page): Promise<void> {
  await send(phone, { t: "ptt", on: false });
  await peerCall(phone, "beats", false);
  await app.waitForFunction(() => (window as any).fake.sim.tx === 0, undefined, { timeout: 5000 });
}

const CATALOGUE: Array<[string, Record<string, unknown>, RegExp]> = [
  ["setf", { t: "setf", f: 7_100_000 }, /^05 /],
  ["tune", { t: "tune", n: 1, step: 1000 }, /^05 /],
  ["band", { t: "band", n: "40" }, /^05 /],
  ["ctl PRE", { t: "ctl", id: "btnPre" }, /^16 02 /],
  ["sl squelch", { t: "sl", id: "sqlSlider", v: 40 }, /^14 03 /],
  ["sl power", { t: "sl", id: "txpSlider", v: 50 }, /^14 0A /],
  ["mode CW", { t: "mode", m: "CW" }, /^06 03 /],
  ["agc", { t: "agc", v: "02" }, /^16 12 02$/],
];

async function catalogueRow(app: Page, phone: Page): Promise<Record<string, boolean>> {
  const out: Record<string, boolean> = {};
  for (const [name, m, re] of CATALOGUE) {
    const from = (await writes(app)).length;
    await send(phone, m);
    await sleep(350);
    out[name] = (await newCommands(app, from)).some((c) => re.test(c));
  }
  return out;
}

rtest("catalogue: each command acts when connected, only the power slider while keyed, nothing with the link closed", async (app, phone) => {
  await connectPhone(phone.page);
  await waitFor(phone.page, "st");
  const all = Object.fromEntries(CATALOGUE.map(([n]) => [n, true]));
  assert.deepEqual(await catalogueRow(app.page, phone.page), all, "connected");
  await app.page.evaluate(() => (window as any).kit.setMode(0x01));
  await sleep(300);
  await keyFromPhone(app.page, phone.page);
  const keyed = await catalogueRow(app.page, phone.page);
  assert.deepEqual(keyed, { ...Object.fromEntries(CATALOGUE.map(([n]) => [n, false])), "sl power": true }, "keyed");
  // ids outside the lists and a view the phone may not choose change nothing
  const from = (await writes(app.page)).length;
  for (const m of [{ t: "ctl", id: "btnPtt" }, { t: "ctl", id: "__proto__" }, { t: "sl", id: "constructor", v: 1 }]) await send(phone.page, m);
  await unkeyFromPhone(app.page, phone.page);
  await send(phone.page, { t: "view", v: "ft8" });
  await sleep(400);
  assert.equal(await app.page.evaluate(() => document.body.dataset.viewPrev), "console");
  const cmds = await newCommands(app.page, from);
  assert.equal(cmds.filter((c) => c === "1C 00 01").length, 0, "no key-down from ids outside the lists");
  await send(phone.page, { t: "view", v: "ssb" });
  await app.page.waitForFunction(() => document.body.dataset.viewPrev === "ssb");
  assert.ok((await logLines(app.page)).some((l) => l.includes("Fernbedienung: Ansicht SSB.")));
  await app.page.evaluate(() => (window as any).kit.disconnectPort());
  assert.deepEqual(await catalogueRow(app.page, phone.page), Object.fromEntries(CATALOGUE.map(([n]) => [n, false])), "link closed");
});

// Each row sets a condition, the phone asks to transmit, and gets exactly this rel; the set never keys.
const REFUSALS: Array<[string, (app: Page) => Promise<unknown>, string, boolean, (app: Page) => Promise<unknown>]> = [
  ["AM", (a) => a.evaluate(() => (window as any).kit.setMode(0x02)), "Die Fernbedienung sendet nur in SSB (LSB/USB).", true,
    (a) => a.evaluate(() => (window as any).kit.setMode(0x01))],
  ["27.1 MHz USB", (a) => a.evaluate(() => (window as any).kit.setFreq(27_100_000)), "Auf dieser Frequenz sendet der Ravik nicht.", true,
    (a) => a.evaluate(() => (window as any).kit.setFreq(14_200_000))],
  ["Broadcast", (a) => a.click('[data-view-btn="am"]'), "In dieser Ansicht wird nicht gesendet.", true,
    async (a) => {
      await a.click('[data-view-btn="console"]');
      await sleep(300);
      await a.evaluate(() => (window as any).kit.setMode(0x01));
    }],
  ["PSK", (a) => a.click('[data-view-btn="psk"]'), "In dieser Ansicht wird nicht gesendet.", true, (a) => a.click('[data-view-btn="console"]')],
  ["NanoVNA", (a) => a.click('[data-view-btn="nv"]'), "MESSEN – im NanoVNA-Reiter ist Senden gesperrt.", true, (a) => a.click('[data-view-btn="console"]')],
  ["another holder", (a) => a.evaluate(() => (window as any).kit.claimTx({ name: "cw", label: "CW", stop: () => {} })),
    "Senden ging nicht (FT8/CW aktiv oder gesperrt).", false, (a) => a.evaluate(() => (window as any).kit.releaseTx("cw"))],
  ["PTT write never finishes", (a) => a.evaluate(() => ((window as any).fake.serial.granted[0].stall = true)),
    "Senden ging nicht (FT8/CW aktiv oder gesperrt).", false, (a) => a.evaluate(() => ((window as any).fake.serial.granted[0].stall = false))],
  ["FT8 armed", async (a) => {
    await a.click('[data-view-btn="ft8"]');
    await sleep(500);
    await a.click("#txArmBtn");
    await a.waitForFunction(() => document.getElementById("txArmBtn")?.classList.contains("on"), undefined, { timeout: 15_000 });
  }, "Senden ging nicht (FT8/CW aktiv oder gesperrt).", false, async (a) => {
    await a.click("#txArmBtn");
    await a.click('[data-view-btn="console"]');
  }],
  ["link closed", (a) => a.evaluate(() => (window as any).kit.disconnectPort()), "Ravik ist am PC nicht verbunden.", true, async () => {}],
];

rtest("refusal table: exact rel, no key-down, the chain silent, no mode frame before the voice chain is asked", async (app, phone) => {
  await connectPhone(phone.page);
  await waitFor(phone.page, "st");
  for (const [name, set, text, early, undo] of REFUSALS) {
    await set(app.page);
    await sleep(400);
    const from = (await writes(app.page)).length;
    const before = (await received(phone.page, "rel")).length;
    await peerCall(phone.page, "beats", true);
    await send(phone.page, { t: "ptt", on: true });
    await waitMore(phone.page, "rel", before);
    const rels = (await received(phone.page, "rel")).slice(before);
    assert.deepEqual(rels.map((r) => r.text), [text], name);
    await sleep(300);
    await peerCall(phone.page, "beats", false);
    await send(phone.page, { t: "ptt", on: false });
    assert.deepEqual(await keys(app.page), [], name + ": no key-down");
    const v = await voiceState(app.page);
    assert.ok(v.gate === null || v.gate === 0, name + ": chain output shut");
    if (early) {
      const modeFrames = (await newCommands(app.page, from)).filter((c) => /^06 [0-9A-F]{2} 01$|^26 00 0[01] 01 01$/.test(c));
      assert.deepEqual(modeFrames, [], name + ": no mode frame");
    }
    await undo(app.page);
    await sleep(300);
  }
}, { storage: { "ravik-call": "DL1ABC", "ravik-grid": "JO62QM" } });

rtest("races: an off 5 ms after on while voice starts, and a channel closed while keying, leave the set unkeyed", async (app, phone) => {
  await connectPhone(phone.page);
  await waitFor(phone.page, "st");
  // voice operation off: the off arrives while the chain is still starting
  await phone.page.evaluate(async () => {
    const p = (globalThis as any).peer;
    p.send({ t: "ptt", on: true });
    await new Promise((r) => setTimeout(r, 5));
    p.send({ t: "ptt", on: false });
  });
  await app.page.waitForFunction(() => (window as any).kit.voice.voice.on, undefined, { timeout: 10_000 });
  await sleep(1500);
  assert.deepEqual(await keys(app.page), [], "no key-down after the off");
  assert.equal((await received(phone.page, "rel")).length, 0, "no rel for a release the phone asked for");
  // voice on now: on, then the channel closes at once
  const t = await phone.page.evaluate(async () => {
    const p = (globalThis as any).peer;
    p.send({ t: "ptt", on: true });
    await new Promise((r) => setTimeout(r, 5));
    return p.closeChannel() as number;
  });
  await sleep(1500);
  const frames = await pttFrames(app.page);
  const k = await keys(app.page);
  assert.ok(k.length === 0 || !k.at(-1)!.on, "ends unkeyed: " + JSON.stringify(k));
  assert.ok(frames.filter((f) => f.on && f.t > t + 50).length === 0, "no key-down after the close: " + JSON.stringify(frames.map((f) => [f.on, f.t - t])));
  assert.ok((await logLines(app.page)).some((l) => l.includes("Fernbedienung: Mobiltelefon getrennt.")));
  assert.equal(await app.page.evaluate(() => (window as any).kit.remote.remote.cur), null);
});

rtest("flood: 2,000 PRE presses in a second give at most 40 frames; an off inside a flood keys up within 300 ms", async (app, phone) => {
  await connectPhone(phone.page);
  await waitFor(phone.page, "st");
  const from = (await writes(app.page)).length;
  await phone.page.evaluate(async () => {
    const p = (globalThis as any).peer;
    for (let i = 0; i < 10; i++) {
      p.burst({ t: "ctl", id: "btnPre" }, 200);
      await new Promise((r) => setTimeout(r, 100));
    }
  });
  await sleep(1500);
  const pre = (await newCommands(app.page, from)).filter((c) => /^16 02 0[01]$/.test(c)).length;
  assert.ok(pre >= 20 && pre <= 40, "preamp frames: " + pre);
  await keyFromPhone(app.page, phone.page);
  const sent = await phone.page.evaluate(async () => {
    const p = (globalThis as any).peer;
    p.burst({ t: "ctl", id: "btnPre" }, 1000);
    const t = p.sendTimed({ t: "ptt", on: false }) as number;
    p.beats(false);
    p.burst({ t: "ctl", id: "btnAtt" }, 1000);
    return t;
  });
  await app.page.waitForFunction(() => (window as any).fake.sim.tx === 0, undefined, { timeout: 5000 });
  const off = (await pttFrames(app.page)).filter((f) => !f.on).at(-1)!;
  assert.ok(off.t - sent <= 300, "key-up after " + (off.t - sent) + " ms");
});

rtest("a second phone ends the first session and connects", async (app, phone) => {
  await connectPhone(phone.page);
  await waitFor(phone.page, "st");
  const second = await openPhone(browser, helper);
  open.push(second);
  assert.deepEqual(await connectPhone(second.page), { ok: true, status: 200 });
  await waitFor(second.page, "st");
  await phone.page.waitForFunction(() => (globalThis as any).peer.state().dc === "closed", undefined, { timeout: 5000 });
  const n = (await received(phone.page, "st")).length;
  await sleep(900);
  assert.equal((await received(phone.page, "st")).length, n, "the first phone hears nothing more");
  await keyFromPhone(app.page, second.page);
  await unkeyFromPhone(app.page, second.page);
});

rtest(
  "3 minutes: with a beat before every second the set keys up at 180 s, rel follows within 250 ms, later beats never key",
  async (app, phone) => {
    assert.deepEqual(await connectPhone(phone.page), { ok: true, status: 200 });
    await waitFor(phone.page, "st");
    await send(phone.page, { t: "ptt", on: true });
    await app.page.waitForFunction(() => (window as any).fake.sim.tx === 1, undefined, { timeout: 10_000 });
    await app.page.clock.pauseAt((await app.page.evaluate(() => Date.now())) + 1000);
    const down = (await pttFrames(app.page)).find((f) => f.on)!;
    // The clock stands still until the application has taken the beat.
    const beatThen = async (ms: number) => {
      await send(phone.page, { t: "beat" });
      await app.page.waitForFunction(() => {
        const s = (window as any).kit.remote.remote.cur;
        return !s || s.lastBeat === Date.now();
      });
      await app.page.clock.runFor(ms);
    };
    for (let i = 0; i < 178; i++) await beatThen(1000);
    let relAt: number | null = null;
    for (let i = 0; i < 60 && relAt === null; i++) {
      await beatThen(50);
      await sleep(10);
      if ((await received(phone.page, "rel")).length) relAt = await app.page.evaluate(() => Date.now());
    }
    const frames = await pttFrames(app.page);
    const up = frames.find((f) => !f.on && f.t >= down.t);
    assert.ok(up, "key-up written");
    assert.ok(Math.abs(up!.t - down.t - 180_000) <= 500, "keyed for " + (up!.t - down.t) + " ms");
    assert.deepEqual((await received(phone.page, "rel")).map((r) => r.text), ["Die App hat auf Empfang geschaltet."]);
    assert.ok(relAt !== null && relAt - up!.t <= 250 + 50, "rel " + (relAt! - up!.t) + " ms after the key-up");
    for (let i = 0; i < 5; i++) await beatThen(1000);
    assert.deepEqual((await keys(app.page)).map((k) => k.on), [true, false]);
  },
  { clock: true },
);

rtest("tuner: refused up front in the NanoVNA view, a refused run says so, a run says it once per 4 s; other channels are closed", async (app, phone) => {
  assert.deepEqual(await connectPhone(phone.page, undefined, { labels: ["aux"], after: ["ctl"] }), { ok: true, status: 200 });
  await waitFor(phone.page, "st");
  await phone.page.waitForFunction(() => (globalThis as any).peer.state().extra.every((s: string) => s === "closed"), undefined, { timeout: 5000 });
  const rows: Array<[string, (a: Page) => Promise<unknown>, string | null, (a: Page) => Promise<unknown>]> = [
    ["NanoVNA", (a) => a.click('[data-view-btn="nv"]'), "MESSEN – im NanoVNA-Reiter ist Senden gesperrt.", (a) => a.click('[data-view-btn="console"]')],
    ["refused run", (a) => a.evaluate(() => (window as any).kit.claimTx({ name: "cw", label: "CW", stop: () => {} })),
      "Abstimmen ging nicht (gesperrt oder keine Verbindung).", (a) => a.evaluate(() => (window as any).kit.releaseTx("cw"))],
    ["run", async () => {}, "Tuner stimmt ab …", async () => {}],
    ["again within 4 s", async () => {}, null, async () => {}],
  ];
  for (const [name, set, text, undo] of rows) {
    await set(app.page);
    await sleep(300);
    const from = (await writes(app.page)).length;
    const before = (await received(phone.page, "msg")).length;
    await send(phone.page, { t: "atu" });
    await sleep(600);
    const msgs = (await received(phone.page, "msg")).slice(before).map((m) => m.text);
    assert.deepEqual(msgs, text ? [text] : [], name);
    const runs = (await newCommands(app.page, from)).filter((c) => c === "1C 01 02").length;
    assert.equal(runs, text === "Tuner stimmt ab …" ? 1 : 0, name + ": tuning runs");
    await undo(app.page);
    if (name !== "run") await sleep(3300);
  }
  assert.ok((await logLines(app.page)).some((l) => l.includes("Fernbedienung: Tuner abstimmen.")));
});
