// Voice operation in the browser: the fake microphone, the fake set's key record, the coordinator.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { bundlePage, ROOT } from "../scripts/pages/build";
import { launchWithAudio, tone, writeWav } from "./audio";
import { browserSuite, shot, type Ctx } from "./harness";

const dir = mkdtempSync(join(tmpdir(), "ravik-voice-"));
const { test } = browserSuite({ launch: () => launchWithAudio(writeWav(join(dir, "mic.wav"), tone(1000, 2, 48000, 0.3))) });

let html: Promise<string> | null = null;

async function openVoice(ctx: Ctx, storage: Record<string, string> = {}): Promise<void> {
  html ??= bundlePage({ entry: join(ROOT, "e2e/pages/voice.ts"), template: join(ROOT, "app/index.html") });
  const body = await html;
  const url = `${ctx.helper.base}/__test/voice.html`;
  await ctx.context.route(url, (r) => r.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body }));
  await ctx.context.addInitScript((storage) => {
    (globalThis as { __serialSetup?: unknown }).__serialSetup = [{ v: 0x1a86, p: 0x7523 }];
    if (!sessionStorage.getItem("voice-seeded")) {
      for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
      sessionStorage.setItem("voice-seeded", "1");
    }
  }, storage);
  await ctx.page.goto(url);
}

const keys = (page: Page) => page.evaluate(() => [...(window as any).fake.sim.keys]) as Promise<Array<{ on: boolean; what: string }>>;
const toasts = (page: Page) => page.evaluate(() => [...(window as any).kit.toasts]) as Promise<string[]>;
const vo = (page: Page) =>
  page.evaluate(() => {
    const t = (window as any).kit.voice.voTest;
    return { gate: t.gate() as number | null, ptt: t.ptt() as boolean, keyer: t.keyerBusy() as boolean, contexts: t.contexts() as number };
  });
const press = (page: Page) => page.evaluate(() => (window as any).kit.voice.voPress() as Promise<boolean>);
const release = (page: Page) => page.evaluate(() => (window as any).kit.voice.voRelease());

async function ready(ctx: Ctx, storage: Record<string, string> = {}): Promise<Page> {
  const { page } = ctx;
  await openVoice(ctx, storage);
  await page.click("#connectTab");
  await page.waitForFunction(() => (window as any).kit.connected());
  await page.click('[data-view-btn="ssb"]');
  await page.click("#voEnable");
  await page.waitForFunction(() => (window as any).kit.voice.voice.on);
  await page.waitForTimeout(300);
  return page;
}

test("the voice view, enabled and keyed", async (ctx) => {
  const page = await ready(ctx);
  assert.equal(await press(page), true);
  await page.waitForTimeout(100);
  assert.deepEqual((await vo(page)).gate, 1);
  await shot(page, "voice-keyed");
  await release(page);
  await page.waitForTimeout(300);
  const k = await keys(page);
  assert.deepEqual(k.map((e) => e.on), [true, false]);
  assert.equal((await vo(page)).gate, 0);
});

test("with voice keyed, the PTT button, Broadcast and disconnect each give one key-up, gate 0, no voice key", async (ctx) => {
  const stops: Array<[string, (page: Page) => Promise<unknown>]> = [
    ["PTT button", (page) => page.click("#btnPtt")],
    ["Broadcast view", (page) => page.evaluate(() => (window as any).kit.voice.voice && document.querySelector<HTMLElement>('[data-view-btn="am"]')?.click())],
    ["disconnect", (page) => page.evaluate(() => (window as any).kit.disconnectPort())],
  ];
  for (const [name, stop] of stops) {
    const page = await ready(ctx);
    assert.equal(await press(page), true, name);
    await page.waitForTimeout(100);
    await stop(page);
    await page.waitForTimeout(500);
    const k = await keys(page);
    assert.deepEqual(k.map((e) => e.on), [true, false], name);
    const v = await vo(page);
    assert.equal(v.ptt, false, name);
    assert.ok(v.gate === null || v.gate === 0, name);
    assert.ok(!(await toasts(page)).includes("Erst mit dem Ravik verbinden."), name);
  }
});

test("refusals: another holder and no link key nothing; the gate stays shut", async (ctx) => {
  const page = await ready(ctx);
  const pressed = await page.evaluate(() => {
    const kit = (window as any).kit;
    kit.claimTx({ name: "cw", label: "CW", busy: "Es wird gerade CW gesendet.", stop: () => {} });
    return kit.voice.voPress() as Promise<boolean>;
  });
  assert.equal(pressed, false);
  await page.waitForTimeout(50);
  assert.deepEqual(await keys(page), []);
  assert.equal((await vo(page)).gate, 0);
  assert.ok((await toasts(page)).includes("Es wird gerade CW gesendet."));
  await page.evaluate(() => (window as any).kit.releaseTx("cw"));
  const unlinked = await page.evaluate(async () => {
    const kit = (window as any).kit;
    await kit.disconnectPort();
    return [kit.connected(), await kit.voice.voPress()];
  });
  assert.deepEqual(unlinked, [false, false]);
  assert.deepEqual(await keys(page), []);
  assert.ok((await toasts(page)).includes("Zum Senden erst mit dem Ravik verbinden, die PTT läuft über CAT."));
});

test("arming FT8 takes the set from the talk key; while armed between its cycles the talk key is refused", async (ctx) => {
  ctx.allowErrors(/ERR_CONNECTION_REFUSED|Failed to load resource/); // the spot bridge's first posts
  const page = await ready(ctx, { "ravik-call": "DL2XYZ", "ravik-grid": "JO62" });
  // Arm at least 8 s before FT8's own next cycle, so it does not key during the checks.
  const period = await page.evaluate(async () => {
    let into = Date.now() % 15_000;
    if (into > 7_000) await new Promise((r) => setTimeout(r, 15_100 - into));
    return (Math.floor(Date.now() / 15_000) + 1) % 2;
  });
  await page.evaluate((p) => ((window as any).kit.ftx.tx.period = p), period);
  assert.equal(await press(page), true);
  await page.waitForTimeout(100);
  assert.equal(await page.evaluate(() => (window as any).kit.ftx.txArm(true) as Promise<boolean>), true);
  await page.waitForTimeout(300);
  assert.deepEqual((await keys(page)).map((e) => e.on), [true, false]);
  assert.deepEqual([(await vo(page)).ptt, (await vo(page)).gate], [false, 0]);
  assert.equal(await press(page), false);
  await page.waitForTimeout(50);
  assert.equal((await vo(page)).gate, 0);
  assert.equal((await keys(page)).length, 2);
  assert.equal((await toasts(page)).at(-1), "FT8/FT4-Senden ist aktiv. Erst dort stoppen.");
  await page.evaluate(() => (window as any).kit.ftx.txStopAll());
  assert.equal(await press(page), true);
  await page.waitForTimeout(100);
  await release(page);
  await page.waitForTimeout(300);
  assert.deepEqual((await keys(page)).map((e) => e.on), [true, false, true, false]);
});

test("a release and re-press within 80 ms sends no key-up", async (ctx) => {
  const page = await ready(ctx);
  assert.equal(await press(page), true);
  await page.waitForTimeout(100);
  await page.evaluate(async () => {
    const v = (window as any).kit.voice;
    v.voRelease();
    await new Promise((r) => setTimeout(r, 30));
    await v.voPress();
  });
  await page.waitForTimeout(400);
  assert.deepEqual((await keys(page)).map((e) => e.on), [true]);
  assert.equal((await vo(page)).ptt, true);
});

test("receive monitor: saving too early says so; many toggles leave at most one monitor context", async (ctx) => {
  const page = await ready(ctx);
  await page.check("#voMon");
  await page.waitForTimeout(500);
  await page.click("#voRecSave");
  await page.waitForTimeout(50);
  assert.ok((await toasts(page)).includes("Noch kein Mitschnitt: „Empfang über PC-Lautsprecher mithören“ einschalten und kurz warten."));
  for (let i = 0; i < 50; i++) await page.click("#voMon");
  await page.waitForTimeout(1500);
  assert.ok((await vo(page)).contexts <= 2);
});

test("unplugged while voice is keyed: voice stops at once, writes nothing and asks for no link", async (ctx) => {
  const page = await ready(ctx);
  assert.equal(await press(page), true);
  await page.waitForTimeout(100);
  await page.evaluate(() => (window as any).fake.serial.granted[0].unplug());
  await page.waitForTimeout(300);
  const v = await vo(page);
  assert.equal(v.ptt, false);
  assert.equal(v.gate, 0);
  const t = await toasts(page);
  assert.ok(!t.includes("Erst mit dem Ravik verbinden.") && !t.includes("Zum Senden erst mit dem Ravik verbinden, die PTT läuft über CAT."));
});

const logged = (page: Page) => page.evaluate(() => JSON.parse(localStorage.getItem("ravik-log") ?? "[]")) as Promise<Array<Record<string, unknown>>>;

test("QSO dialog: contest numbers over a reload, checks, one entry for a double Enter", async (ctx) => {
  const page = await ready(ctx);
  await page.check("#ctOn");
  await page.click("#qsoOpen");
  await page.fill("#qsoCall", "dl/g4abc/p");
  await page.fill("#qsoStx", "7");
  await page.fill("#qsoSrx", "12");
  await page.focus("#qsoSrx");
  await page.keyboard.press("Enter");
  await page.keyboard.press("Enter");
  await page.waitForTimeout(100);
  let log = await logged(page);
  assert.equal(log.length, 1);
  assert.deepEqual([log[0].call, log[0].stx, log[0].srx, log[0].mode], ["DL/G4ABC/P", "007", "012", "SSB"]);
  await page.reload();
  await page.click('[data-view-btn="ssb"]');
  await page.click("#qsoOpen");
  assert.equal(await page.inputValue("#qsoStx"), "008");
  await page.fill("#qsoMhz", "14.074");
  await page.fill("#qsoCall", "G4ABC");
  assert.match((await page.textContent("#qsoDup")) ?? "", /^G4ABC schon 1× im Log – davon 1× auf 20 m SSB \(Doppel!\)/);
  await page.fill("#qsoSrx", "");
  await page.click("#qsoSave");
  assert.ok((await toasts(page)).includes("Bitte die erhaltene Contest-Nummer eintragen (oder Contest-Nummern abschalten)."));
  await page.fill("#qsoSrx", "12a");
  await page.fill("#qsoMhz", "0.05");
  await page.click("#qsoSave");
  assert.ok((await toasts(page)).includes("Bitte die Frequenz in MHz eintragen, z. B. 14.250."));
  await page.fill("#qsoMhz", "14,250");
  await page.click("#qsoSave");
  await page.waitForTimeout(100);
  log = await logged(page);
  assert.equal(log.length, 2);
  assert.deepEqual([log[1].stx, log[1].srx, log[1].freq], ["008", "12A", 14250000]);
});

test("space held, dialog opened: the key comes off; Escape in the dialog stops the keyer", async (ctx) => {
  const page = await ready(ctx);
  await page.locator("body").click({ position: { x: 5, y: 700 } });
  await page.keyboard.down(" ");
  await page.waitForTimeout(200);
  assert.equal((await vo(page)).ptt, true);
  await page.evaluate(() => document.getElementById("qsoOpen")!.click());
  await page.waitForTimeout(300);
  await page.keyboard.up(" ");
  assert.equal((await vo(page)).ptt, false);
  assert.deepEqual((await keys(page)).map((e) => e.on), [true, false]);
  await page.keyboard.press("Escape");
  assert.equal(await page.isHidden("#qsoDlg"), true);
  // A repeat series, then Escape typed inside the dialog.
  await page.evaluate(() => (window as any).kit.voice.voTest.setSlot(0, 48000, 1));
  await page.check("#rsLoop");
  await page.click("#rsSend0");
  await page.waitForTimeout(300);
  assert.equal((await vo(page)).keyer, true);
  await page.evaluate(() => document.getElementById("qsoOpen")!.click()); // opening ends the series too
  assert.equal((await vo(page)).keyer, false);
  await page.keyboard.press("Escape");
  await page.click("#rsSend0");
  await page.waitForTimeout(300);
  await page.click("#qsoOpen");
  await page.focus("#qsoCall");
  await page.keyboard.press("Escape");
  await page.waitForTimeout(100);
  assert.equal((await vo(page)).keyer, false);
  await page.waitForTimeout(500);
  const k = (await keys(page)).map((e) => e.on);
  assert.equal(k.filter((x) => x).length, k.filter((x) => !x).length, "every key-down has its key-up");
});

test("keyer: a 40-s file is cut on load; the talk key in the pause ends the series", async (ctx) => {
  const page = await ready(ctx);
  const wav = writeWav(join(dir, "long.wav"), tone(500, 40, 12000, 0.3), 12000);
  await page.setInputFiles("#rsFile", wav);
  await page.waitForTimeout(500);
  assert.ok((await toasts(page)).includes("Die Datei war länger als 30 s und wurde gekürzt."));
  await page.evaluate(() => (window as any).kit.voice.voTest.setSlot(0, 48000, 1));
  await page.check("#rsLoop");
  await page.fill("#rsPause", "6");
  await page.dispatchEvent("#rsPause", "change");
  await page.click("#rsSend0");
  await page.waitForTimeout(1800);
  assert.match(await page.evaluate(() => (window as any).kit.voice.voTest.status() as string), /^Hört zu … nächster Ruf in \d s/);
  assert.equal(await press(page), true);
  await page.waitForTimeout(100);
  assert.equal((await vo(page)).keyer, false);
  assert.equal(await page.evaluate(() => (window as any).kit.voice.voTest.status() as string), "Wiederholung durch die Sprechtaste beendet.");
  await release(page);
  await page.waitForTimeout(8000);
  assert.deepEqual((await keys(page)).map((e) => e.on), [true, false, true, false]);
});

test("receive recording: after about 3 s the WAV reads in soxi at the context's rate, mono, 16 bits, 3 s", async (ctx) => {
  await ctx.context.addInitScript(() => {
    (window as { showSaveFilePicker?: unknown }).showSaveFilePicker = undefined;
  });
  const page = await ready(ctx);
  await page.check("#voMon");
  await page.waitForFunction(() => (window as any).kit.voice.voTest.contexts() === 2);
  await page.waitForTimeout(3000);
  const [dl] = await Promise.all([page.waitForEvent("download"), page.click("#voRecSave")]);
  assert.match(dl.suggestedFilename(), /^empfang-\d{8}-\d{6}Z-14074kHz\.wav$/);
  const file = join(dir, dl.suggestedFilename());
  await dl.saveAs(file);
  const rate = await page.evaluate(() => (window as any).kit.voice.voice.mon.ctx.sampleRate as number);
  const info = (o: string) => execFileSync("soxi", [o, file]).toString().trim();
  assert.equal(info("-r"), String(rate));
  assert.equal(info("-c"), "1");
  assert.equal(info("-b"), "16");
  const secs = Number(info("-D"));
  assert.ok(Math.abs(secs - 3) <= 0.5, `${secs} s`);
});

test("a tuning or mode call ends a running keyer series with one key-up", async (ctx) => {
  const page = await ready(ctx);
  await page.evaluate(() => (window as any).kit.voice.voTest.setSlot(0, 48000, 2));
  await page.check("#rsLoop");
  for (const call of ["setFreq", "setMode"]) {
    await page.click("#rsSend0");
    await page.waitForTimeout(400);
    assert.equal((await vo(page)).keyer, true, call);
    await page.evaluate((c) => (c === "setFreq" ? (window as any).kit.setFreq(14_200_000) : (window as any).kit.setMode(0x01)), call);
    await page.waitForTimeout(300);
    assert.equal((await vo(page)).keyer, false, call);
  }
  await page.waitForTimeout(3000);
  assert.deepEqual((await keys(page)).map((e) => e.on), [true, false, true, false]);
});

test("quick toggling of voice operation and the monitor leaves only the last start's contexts open", async (ctx) => {
  await ctx.context.addInitScript(() => {
    const Base = AudioContext;
    const open = new Set<AudioContext>();
    (window as any).openContexts = () => [...open].filter((c) => c.state !== "closed").length;
    (window as any).AudioContext = class extends Base {
      constructor(o?: AudioContextOptions) {
        super(o);
        open.add(this);
      }
    };
  });
  const page = await ready(ctx);
  await page.check("#voMon");
  for (let i = 0; i < 21; i++) await page.evaluate(() => document.getElementById("voEnable")!.click());
  for (let i = 0; i < 21; i++) await page.evaluate(() => document.getElementById("voMon")!.click());
  await page.waitForTimeout(2500);
  const on = await page.evaluate(() => (window as any).kit.voice.voice.on as boolean);
  const open = await page.evaluate(() => (window as any).openContexts() as number);
  // Enable toggled an odd number of times from on: off; the monitor only runs with voice on.
  assert.equal(on, false);
  assert.equal(open, 0);
  await page.evaluate(() => document.getElementById("voEnable")!.click());
  await page.waitForFunction(() => (window as any).kit.voice.voice.on);
  await page.waitForTimeout(1000);
  assert.equal(await page.evaluate(() => (window as any).openContexts() as number), 1); // the monitor was toggled off
  await page.check("#voMon");
  await page.waitForTimeout(1500);
  assert.equal(await page.evaluate(() => (window as any).openContexts() as number), 2);
});
