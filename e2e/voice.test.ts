// Voice operation in the browser: the fake microphone, the fake set's key record, the coordinator.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { bundlePage, ROOT } from "../scripts/pages/build";
import { launchWithAudio, tone, writeWav } from "./audio";
import { distBearing, gridToLatLon } from "../app/log/locator";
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
  // The level bar runs on the page's meter smoothing: the microphone tone lights part of it.
  const clip = await page.evaluate(() => document.getElementById("voLevelFill")?.style.clipPath ?? "");
  const shown = 100 - Number(/^inset\(0(?:px)? ([\d.]+)%/.exec(clip)?.[1] ?? 100);
  assert.ok(shown > 30 && shown < 100, `level bar ${clip}`);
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

const viewBtn = (v: string) => (page: Page) => page.evaluate((v) => document.querySelector<HTMLElement>(`[data-view-btn="${v}"]`)?.click(), v);
const STOPS: Array<[string, (page: Page) => Promise<unknown>]> = [
  ["PTT button", (page) => page.click("#btnPtt")],
  ["Broadcast view", viewBtn("am")],
  ["CW view", viewBtn("cw")],
  ["SSTV view", viewBtn("sstv")],
  ["disconnect", (page) => page.evaluate(() => (window as any).kit.disconnectPort())],
];

test("talk key or keyer series on the air: the PTT button, Broadcast, CW, SSTV and disconnect each give one key-up, gate 0, keyer stopped", async (ctx) => {
  for (const [name, stop] of STOPS) {
    for (const by of ["talk key", "keyer"]) {
      const page = await ready(ctx);
      const what = `${by} × ${name}`;
      if (by === "talk key") assert.equal(await press(page), true, what);
      else {
        // A repeat series with the shortest pause: a series left running would key again soon.
        await page.evaluate(() => (window as any).kit.voice.voTest.setSlot(0, 48000, 2));
        await page.check("#rsLoop");
        await page.fill("#rsPause", "2");
        await page.dispatchEvent("#rsPause", "change");
        await page.click("#rsSend0");
      }
      await page.waitForTimeout(300);
      assert.equal((await vo(page)).ptt, true, what);
      await stop(page);
      await page.waitForTimeout(by === "keyer" ? 3000 : 500);
      assert.deepEqual((await keys(page)).map((e) => e.on), [true, false], what);
      const v = await vo(page);
      assert.deepEqual([v.ptt, v.keyer], [false, false], what);
      assert.ok(v.gate === null || v.gate === 0, what);
      assert.ok(!(await toasts(page)).includes("Erst mit dem Ravik verbinden."), what);
    }
  }
});

test("a keyer series waiting between its sends ends when another path keys; nothing follows", async (ctx) => {
  const page = await ready(ctx);
  await page.evaluate(() => (window as any).kit.voice.voTest.setSlot(0, 48000, 1));
  await page.check("#rsLoop");
  await page.fill("#rsPause", "3");
  await page.dispatchEvent("#rsPause", "change");
  await page.click("#rsSend0");
  await page.waitForTimeout(1800);
  assert.match(await page.evaluate(() => (window as any).kit.voice.voTest.status() as string), /^Hört zu/);
  const cw = await page.evaluate(() => (window as any).kit.keyTx({ name: "cw", label: "CW", busy: "Es wird gerade CW gesendet.", stop: () => {} }) as Promise<boolean>);
  assert.equal(cw, true);
  await page.waitForTimeout(200);
  assert.equal((await vo(page)).keyer, false);
  await page.evaluate(() => (window as any).kit.unkeyTx("cw"));
  await page.waitForTimeout(4000);
  assert.deepEqual((await keys(page)).map((e) => e.on), [true, false, true, false]);
});

test("F1 sends memory 1 in the SSB view, not while the set-up assistant is open", async (ctx) => {
  const page = await ready(ctx);
  await page.evaluate(() => (window as any).kit.voice.voTest.setSlot(0, 48000, 1));
  await page.locator("body").click({ position: { x: 5, y: 700 } });
  await page.evaluate(() => {
    const w = document.getElementById("wizDlg");
    if (w) w.hidden = false;
  });
  assert.equal(await page.isVisible("#wizDlg"), true);
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  await page.keyboard.press("F1");
  await page.waitForTimeout(300);
  assert.equal((await vo(page)).keyer, false);
  await page.evaluate(() => (document.getElementById("wizDlg")!.hidden = true));
  await page.keyboard.press("F1");
  await page.waitForTimeout(300);
  assert.equal((await vo(page)).keyer, true);
  await page.waitForTimeout(1500);
  assert.deepEqual((await keys(page)).map((e) => e.on), [true, false]);
});

test("a recording start ends a waiting series and records; F1 then abandons the recording and sends", async (ctx) => {
  const page = await ready(ctx);
  const status = () => page.evaluate(() => (window as any).kit.voice.voTest.status() as string);
  await page.evaluate(() => (window as any).kit.voice.voTest.setSlot(0, 48000, 1));
  await page.check("#rsLoop");
  await page.click("#rsSend0");
  await page.waitForTimeout(1800);
  assert.match(await status(), /^Hört zu/);
  await page.click("#rsRec1");
  assert.equal((await vo(page)).keyer, false);
  assert.equal(await status(), "Aufnahme läuft (Speicher 2) – sprechen, dann ■ drücken. Höchstens 30 s.");
  await page.waitForTimeout(500);
  await page.locator("body").click({ position: { x: 5, y: 700 } });
  await page.keyboard.press("F1");
  await page.waitForTimeout(300);
  assert.match(await status(), /^Sendet Speicher 1 /);
  await page.click("#rsStop");
  await page.waitForTimeout(500);
  assert.equal(await page.textContent("#rsLen1"), "leer");
  assert.deepEqual((await keys(page)).map((e) => e.on), [true, false, true, false]);
});

test("keyer storage: a failed write says so and keeps the slot until the reload", async (ctx) => {
  await ctx.context.addInitScript(() => {
    const open = IDBFactory.prototype.open;
    IDBFactory.prototype.open = function (this: IDBFactory, name: string, version?: number) {
      if (!(window as any).failIdb) return open.call(this, name, version);
      const rq = {} as IDBOpenDBRequest & { error: DOMException };
      setTimeout(() => {
        (rq as { error: DOMException }).error = new DOMException("Speicher voll", "QuotaExceededError");
        rq.onerror?.(new Event("error"));
      });
      return rq;
    } as typeof open;
  });
  const page = await ready(ctx);
  await page.evaluate(() => ((window as any).failIdb = true));
  await page.setInputFiles("#rsFile", writeWav(join(dir, "kurz.wav"), tone(600, 2, 12000, 0.3), 12000));
  await page.waitForTimeout(500);
  assert.ok((await toasts(page)).includes("Rufspeicher 1 konnte nicht gespeichert werden: Speicher voll"));
  assert.equal(await page.textContent("#rsLen0"), "2,0 s");
  await page.reload();
  await page.waitForTimeout(500);
  assert.equal(await page.textContent("#rsLen0"), "leer");
});

const MSG_CB = "Auf 11 m (CB) sendet der Ravik nicht – nur Empfang.";
const MSG_AM = "Broadcast – in dieser Ansicht wird nur empfangen, Senden ist gesperrt.";
const MSG_NO_LINK = "Zum Senden erst mit dem Ravik verbinden, die PTT läuft über CAT.";
// Each case presses the talk key in the page and resolves what voPress gave.
const REFUSALS: Array<[string, string | null, string]> = [
  ["11 m (CB)", MSG_CB, `const { fake, kit } = window; fake.sim.freq = 27205000; kit.setFreq(27205000);
    await new Promise((r) => setTimeout(r, 300)); return kit.voice.voPress();`],
  // The lock as the keying sees it: voice itself leaves with the view, a phone session need not.
  ["Broadcast lock", MSG_AM, `document.body.dataset.viewPrev = "am"; return window.kit.voice.voPress();`],
  ["link lost while keying", null, `const p = window.kit.voice.voPress(); window.fake.serial.granted[0].unplug(); return p;`],
  ["no link", MSG_NO_LINK, `await window.kit.disconnectPort(); return window.kit.voice.voPress();`],
  ["another path holds", "Es wird gerade CW gesendet.", `window.kit.claimTx({ name: "cw", label: "CW", busy: "Es wird gerade CW gesendet.", stop: () => {} });
    return window.kit.voice.voPress();`],
];

test("refusals: the set refuses, the link is lost or absent, another path holds: no key-down, gate 0 within 20 ms, false", async (ctx) => {
  for (const [name, msg, body] of REFUSALS) {
    const page = await ready(ctx);
    const [pressed, gate] = await page.evaluate(async (body) => {
      const pressed = await new Function(`return (async () => { ${body} })()`)();
      await new Promise((r) => setTimeout(r, 20));
      return [pressed, (window as any).kit.voice.voTest.gate()];
    }, body);
    assert.equal(pressed, false, name);
    assert.ok(gate === 0 || gate === null, `${name}: gate ${gate}`);
    assert.equal((await vo(page)).ptt, false, name);
    await page.waitForTimeout(200);
    assert.deepEqual(await keys(page), [], name);
    if (msg) assert.ok((await toasts(page)).includes(msg), name);
  }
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

// PTT frames written from the first key-down on (connecting writes a receive first).
const pttWrites = async (page: Page) => {
  const w = await page.evaluate(() =>
    ((window as any).fake.serial.granted[0].writes as Array<{ t: number; hex: string }>)
      .map((w) => ({ t: w.t, hex: w.hex.replace(/\s+/g, "").toUpperCase() }))
      .filter((w) => /^FEFE..E01C00(00|01)FD$/.test(w.hex))
      .map((w) => ({ t: w.t, on: w.hex.endsWith("01FD") })),
  );
  return w.slice(Math.max(0, w.findIndex((x) => x.on)));
};
const CUTOFF_MSG = "Nach 3 Minuten automatisch auf Empfang geschaltet.";

test("a release and re-press within 80 ms sends no key-up; the cut-off still comes 180 s after the first key-down", async (ctx) => {
  await ctx.page.clock.install(); // time flows until runFor jumps ahead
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
  await page.clock.runFor(175_000);
  assert.deepEqual((await pttWrites(page)).map((w) => w.on), [true]);
  await page.clock.runFor(10_000);
  const w = await pttWrites(page);
  assert.deepEqual(w.map((x) => x.on), [true, false]);
  assert.ok(Math.abs(w[1].t - w[0].t - 180_000) <= 300, `key-up ${w[1].t - w[0].t} ms after the key-down`);
  assert.equal((await toasts(page)).filter((t) => t === CUTOFF_MSG).length, 1);
  const v = await vo(page);
  assert.deepEqual([v.ptt, v.gate], [false, 0]);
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
  const [bytes, rate] = await page.evaluate(() => {
    const v = (window as any).kit.voice;
    return [v.voTest.ringBytes() as number, (v.voice.mon?.ctx.sampleRate ?? 48000) as number];
  });
  assert.ok(bytes <= 4 * 60 * rate, `ring ${bytes} bytes at ${rate} Hz`);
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
  await page.fill("#qsoCall", "G4");
  await page.click("#qsoSave");
  assert.ok((await toasts(page)).includes("Bitte ein gültiges Rufzeichen eintragen."));
  await page.fill("#qsoCall", "G4ABC");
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

test("QSO dialog: the flag, then a QRZ answer with markup shown as text, with the distance; Escape closes with the focus outside", async (ctx) => {
  const page = await ready(ctx, { "ravik-grid": "JO62" });
  await page.evaluate(() =>
    (window as any).kit.qso.onQso({
      lookupOn: () => true,
      lookup: async () => ({ name: "<b>Hans</b>", addr2: "Wien", country: "Österreich", grid: "JN88EE" }),
    }),
  );
  await page.click("#qsoOpen");
  await page.fill("#qsoCall", "OE1ABC");
  await page.waitForFunction(() => document.getElementById("qsoQrz")?.textContent?.includes("Wien"));
  const km = distBearing(gridToLatLon("JO62")!, gridToLatLon("JN88ee")!).km.toLocaleString("de-DE");
  assert.equal(await page.textContent("#qsoQrz"), `<b>Hans</b> · Wien · Österreich · ${km} km`);
  assert.equal(await page.locator("#qsoQrz b").count(), 0);
  assert.match((await page.locator("#qsoQrz .flag").getAttribute("style")) ?? "", /background-image/); // the prefix table's flag
  assert.deepEqual([await page.inputValue("#qsoName"), await page.inputValue("#qsoGrid")], ["<b>Hans</b>", "JN88ee"]);
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  await page.keyboard.press("Escape");
  assert.equal(await page.isHidden("#qsoDlg"), true);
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

test("keyer: a 40-s file is cut on load; playback 80 ms after the key-down; the talk key in the pause ends the series", async (ctx) => {
  await ctx.context.addInitScript(() => {
    const starts: Array<{ t: number; s: number }> = ((window as any).bufferStarts = []);
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function (this: AudioBufferSourceNode, ...a: number[]) {
      starts.push({ t: Date.now(), s: this.buffer?.duration ?? 0 });
      return start.apply(this, a as []);
    };
  });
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
  const down = (await pttWrites(page))[0];
  const play = (await page.evaluate(() => (window as any).bufferStarts as Array<{ t: number; s: number }>)).find((b) => b.s === 1);
  assert.ok(down?.on && play && play.t - down.t >= 80, `playback ${play && down ? play.t - down.t : "?"} ms after the key-down`);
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
