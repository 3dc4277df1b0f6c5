// The console's operating controls and meters in the browser, against the fake IC-7000-like set.
import assert from "node:assert/strict";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { bundlePage, ROOT } from "../scripts/pages/build";
import { browserSuite, type Ctx } from "./harness";

const { test } = browserSuite();

let html: Promise<string> | null = null;

async function openCat(ctx: Ctx, storage: Record<string, string> = {}): Promise<void> {
  html ??= bundlePage({ entry: join(ROOT, "e2e/pages/cat.ts"), template: join(ROOT, "app/index.html") });
  const body = await html;
  const url = `${ctx.helper.base}/__test/cat.html`;
  await ctx.context.route(url, (r) => r.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body }));
  await ctx.context.addInitScript((storage) => {
    for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
  }, storage);
  // Time stands still from the start and moves only when the test says so.
  const t0 = Date.now();
  await ctx.page.clock.install({ time: t0 });
  await ctx.page.clock.pauseAt(t0 + 5000);
  await ctx.page.goto(url);
}

// Written commands without FE FE addr E0 … FD, with their time.
const writes = (page: Page) =>
  page.evaluate(() => (window as any).fake.serial.granted[0].writes.map((w: { t: number; hex: string }) => ({ t: w.t, c: w.hex.slice(12, -3) }))) as Promise<
    Array<{ t: number; c: string }>
  >;
const cmds = async (page: Page, from = 0) => (await writes(page)).slice(from).map((w) => w.c);
// What the user did, without the polls.
const POLL = /^(03|04|15 02|15 11|1C 00|1C 01|26 00|25 01|0F|11|14 ..|16 ..|21 0[01])$/;
const userCmds = async (page: Page, from = 0) => (await cmds(page, from)).filter((c) => !POLL.test(c));
const toasts = (page: Page) => page.evaluate(() => [...(window as any).kit.toasts]) as Promise<string[]>;
const logs = (page: Page) => page.evaluate(() => [...(window as any).kit.logLines()].map((l: string) => l.replace(/^\[[^\]]*\] /, ""))) as Promise<string[]>;
const st = (page: Page) => page.evaluate(() => ({ ...(window as any).kit.state }));
const sim = (page: Page, fn: string) => page.evaluate(`(() => { const sim = window.fake.sim; ${fn} })()`);
const mark = async (page: Page) => (await writes(page)).length;
const run = (page: Page, ms: number) => page.clock.runFor(ms);

async function connect(page: Page): Promise<void> {
  await page.click("#connectTab");
  await run(page, 2500);
}

test("bands: the first 20 m is its default in USB; after U-D at 14.074 and another band it returns there", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx);
  await connect(page);
  assert.equal(await page.getAttribute('[data-band="160"]', "title"), "1.810–2.000 MHz");
  assert.equal(await page.locator("#bandBtns button").count(), 10, "no button for CB");

  let n = await mark(page);
  await page.click('[data-band="20"]');
  await run(page, 300);
  assert.deepEqual(await userCmds(page, n), ["05 00 00 20 14 00", "06 01 01"]);
  assert.equal(await page.locator("#freqDigits").innerText(), "14.200.000MHz");
  assert.equal(await page.getAttribute('[data-band="20"]', "class"), "lit");

  await page.fill("#freqIn", "14,074");
  await page.press("#freqIn", "Enter");
  await page.click("#modeBtns >> text=U-D");
  await run(page, 300);
  assert.equal(await page.inputValue("#freqIn"), "");
  await page.click('[data-band="40"]');
  await run(page, 2000);
  n = await mark(page);
  await page.click('[data-band="20"]');
  await run(page, 300);
  assert.deepEqual(await userCmds(page, n), ["05 00 40 07 14 00", "26 00 01 01 01"]);
  const s = await st(page);
  assert.deepEqual([s.freq, s.mode, s.digital], [14_074_000, 1, true]);
  assert.equal(await page.getAttribute("#modeBtns [data-data='1'][data-mode='1']", "class"), "lit");

  // bad entries send nothing
  n = await mark(page);
  for (const bad of ["abc", "-5", "1e9"]) {
    await page.fill("#freqIn", bad);
    await page.press("#freqIn", "Enter");
    assert.equal((await toasts(page)).at(-1), "Frequenz bitte in MHz eingeben, z. B. 14.074");
  }
  await run(page, 300);
  assert.deepEqual(await userCmds(page, n), []);
});

test("bands: broken stored memories fall back to the band's default", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx, { "ravik-bands": JSON.stringify({ "20": { f: 7_074_000, m: 1, d: true }, "40": { f: 7_074_000, m: 42 } }), "ravik-step": "250" });
  await connect(page);
  let n = await mark(page);
  await page.click('[data-band="20"]');
  await run(page, 300);
  assert.deepEqual(await userCmds(page, n), ["05 00 00 20 14 00", "06 01 01"]);
  // a stored step outside the set counts as 100
  n = await mark(page);
  await page.click("#stepUp");
  await run(page, 300);
  assert.deepEqual(await userCmds(page, n), ["05 00 01 20 14 00"]);
});

test("steps: grid on and off, the wheel and the digits", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx);
  await connect(page);
  await page.fill("#freqIn", "14.07432");
  await page.press("#freqIn", "Enter");
  await page.click('[data-step="500"]');
  await page.click("#stepUp");
  await run(page, 100);
  assert.equal((await st(page)).freq, 14_074_500);
  await page.click("#stepDown");
  await page.click("#stepDown");
  await run(page, 100);
  assert.equal((await st(page)).freq, 14_073_500);
  await page.click("#btnSnap");
  assert.equal((await toasts(page)).at(-1), "Kein Raster: genaue Frequenz.");
  assert.equal(await page.evaluate(() => localStorage.getItem("ravik-snap")), "0");
  await page.evaluate(() => ((window as any).kit.state.freq = 14_074_320));
  await page.click("#stepUp");
  assert.equal((await st(page)).freq, 14_074_820);

  // the wheel: three notches of 100 px up, then one line down (33 px: nothing yet)
  await page.hover("#freqDigits");
  for (let i = 0; i < 3; i++) await page.mouse.wheel(0, -100);
  await page.mouse.wheel(0, 33);
  await run(page, 100);
  assert.equal((await st(page)).freq, 14_076_320);

  // upper half of the 1 kHz digit adds, lower half of the 10 Hz digit subtracts; arrows too
  const k = page.locator('.dg[data-p="1000"]');
  const box = (await k.boundingBox())!;
  await page.mouse.click(box.x + box.width / 2, box.y + 3);
  const t = (await page.locator('.dg[data-p="10"]').boundingBox())!;
  await page.mouse.click(t.x + t.width / 2, t.y + t.height - 3);
  await page.focus('.dg[data-p="100000"]');
  await page.keyboard.press("ArrowDown");
  await run(page, 100);
  assert.equal((await st(page)).freq, 13_977_310);
  assert.equal(await page.getAttribute('.dg[data-p="10000000"]', "class"), "dg");
  await page.fill("#freqIn", "7.0745");
  await page.press("#freqIn", "Enter");
  assert.equal(await page.getAttribute('.dg[data-p="10000000"]', "class"), "dg lead");
  assert.equal(await page.getAttribute('.dg[data-p="1"]', "aria-label"), "Ziffer für 1 Hz");
});

test("sliders: power levels, a throttled drag and the release log", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx);
  await connect(page);
  let n = await mark(page);
  await page.evaluate(() => {
    const k = (window as any).kit;
    k.moveSlider("txpSlider", 5);
  });
  assert.equal(await page.locator("#txpSliderVal").textContent(), "1 W");
  await run(page, 200);
  await page.evaluate(() => (window as any).kit.moveSlider("txpSlider", 100));
  await run(page, 200);
  assert.deepEqual((await cmds(page, n)).filter((c) => c.startsWith("14 0A ")), ["14 0A 00 13", "14 0A 00 13", "14 0A 02 55", "14 0A 02 55"]);
  assert.equal(await page.locator("#txpSliderVal").textContent(), "20 W");
  assert.ok((await logs(page)).includes("Leistung auf 1 W gesetzt."));
  assert.ok((await logs(page)).includes("Leistung auf 20 W gesetzt."));

  // a steady one-second drag of "Leistung" back and forth
  await page.evaluate(() => (window as any).kit.stopLive());
  const b = (await page.locator("#txpSlider").boundingBox())!;
  const y = b.y + b.height / 2;
  n = await mark(page);
  await page.mouse.move(b.x + b.width / 2, y);
  await page.mouse.down();
  for (let i = 1; i <= 60; i++) {
    const x = b.x + b.width * (0.5 + 0.45 * Math.sin(i / 3));
    await page.mouse.move(x, y);
    await run(page, 16);
  }
  const during = (await writes(page)).slice(n).filter((w) => w.c.startsWith("14 0A "));
  await page.mouse.up();
  await run(page, 300);
  const all = (await writes(page)).slice(n).filter((w) => w.c.startsWith("14 0A "));
  assert.ok(during.length >= 6 && during.length <= 8, `${during.length} levels while dragging`);
  for (let i = 1; i < during.length; i++) assert.ok(during[i]!.t - during[i - 1]!.t >= 150, "150 ms apart");
  assert.equal(all.length, during.length + 1, "one more on release");
  const v = await page.locator("#txpSliderVal").textContent();
  assert.ok((await logs(page)).includes(`Leistung auf ${v} gesetzt.`));
  assert.equal(await page.locator("#devTxpVal").count(), 1);

  // squelch switch: off remembers the level, on restores it
  await page.evaluate(() => (window as any).kit.moveSlider("sqlSlider", 40));
  assert.equal(await page.getAttribute("#btnSql", "class"), "lit");
  await page.click("#btnSql");
  assert.equal(await page.inputValue("#sqlSlider"), "0");
  await page.click("#btnSql");
  assert.equal(await page.inputValue("#sqlSlider"), "40");
});

test("switches: NB verified against the set's answer; ATT corrected by the set after its stale window", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx);
  await connect(page);
  await page.click("#btnNb");
  await run(page, 3000);
  assert.ok((await logs(page)).includes("Störaustaster (NB): vom Ravik bestätigt (ein)."));

  await sim(page, "sim.switches.set(0x22, 0); sim.stuck.add(0x22);");
  await page.click("#btnNb"); // off: the set agrees
  await run(page, 3000);
  await page.click("#btnNb"); // on: the set keeps it off
  await run(page, 3000);
  const refusal =
    "Der Ravik hat den Störaustaster (NB) nicht eingeschaltet (Befehl 16 22 01 gesendet, Gerät meldet aus). Die Firmware setzt diesen Befehl offenbar nicht um.";
  assert.ok((await toasts(page)).includes(refusal));
  assert.ok((await logs(page)).includes(refusal));

  // ATT: the set was on already, so the click turns it off; the display shows what the set says
  await page.evaluate(() => (window as any).kit.stopLive());
  await sim(page, "sim.att = 0x20;");
  const n = await mark(page);
  await page.click("#btnAtt");
  assert.equal(await page.locator("#preAttInfo").textContent(), "ATT ein");
  await run(page, 1500);
  assert.deepEqual(await cmds(page, n), ["11 00", "11"]);
  assert.equal(await page.locator("#preAttInfo").textContent(), "PRE und ATT aus");
});

test("VFO: A⇄B on firmware that ignores 07 B0, A=B, and the split frequency", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx);
  await connect(page);
  await sim(page, "sim.ignoreSwap = true;");
  let n = await mark(page);
  await page.click("#btnVfoSwap");
  await run(page, 1200);
  // the old selected frequency to the other VFO, then the selected one tuned to the old other one
  assert.deepEqual(await userCmds(page, n), ["07 B0", "07 01", "05 00 40 07 14 00", "07 00", "05 00 40 07 07 00"]);
  assert.ok((await logs(page)).includes("A⇄B: Der Ravik hat nicht getauscht, die App tauscht die Frequenzen selbst."));
  const s = await st(page);
  assert.deepEqual([s.freq, s.otherFreq], [7_074_000, 14_074_000]);
  assert.equal(await page.locator("#otherFreq").textContent(), "14.074.000");

  n = await mark(page);
  await page.click("#btnVfoEqual");
  await run(page, 600);
  assert.deepEqual(await userCmds(page, n), ["07 01", "05 00 40 07 07 00", "06 01 01", "07 00"]);
  assert.ok((await logs(page)).includes("A=B: Frequenz auf den anderen VFO übertragen."));

  await page.fill("#splitTxIn", "abc");
  await page.click("#btnSplitSet");
  assert.equal((await toasts(page)).at(-1), "Sendefrequenz bitte in MHz eingeben, z. B. 14.195");
  n = await mark(page);
  await page.fill("#splitTxIn", "14.195");
  await page.click("#btnSplitSet");
  await run(page, 600);
  assert.deepEqual(await userCmds(page, n), ["07 01", "05 00 50 19 14 00", "07 00", "0F 01"]);
  assert.ok((await logs(page)).includes("Split: senden auf 14.195000 MHz (VFO B)."));
  assert.equal(await page.locator("#splitNote").innerHTML(), "Split, TX <b>14.195</b>");
  assert.equal(await page.locator("#otherLbl").textContent(), "VFO B (TX)");
});

test("RIT: −1000 Hz bytes; a set that refuses RIT disables its controls", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx);
  await connect(page);
  let n = await mark(page);
  await page.evaluate(() => (window as any).kit.setRitHz(-1234));
  await run(page, 200);
  assert.deepEqual(await userCmds(page, n), ["21 00 00 10 01"]);
  assert.equal(await page.locator("#ritVal").textContent(), "-1000 Hz");
  await page.evaluate(() => (window as any).kit.setRitHz(254));
  assert.equal(await page.locator("#ritVal").textContent(), "+250 Hz");

  await sim(page, "sim.fa21 = true;");
  await page.click("#btnRit");
  await run(page, 300);
  for (const id of ["#btnRit", "#ritSlider", "#btnRit0"]) assert.equal(await page.locator(id).isDisabled(), true, id);
  n = await mark(page);
  await page.evaluate(() => (window as any).kit.setRit(true));
  await run(page, 200);
  assert.deepEqual(await userCmds(page, n), []);
});

test("own commands: bad text refused; keying in the NanoVNA view meets the lock; a tuning run in Broadcast changes nothing", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx);
  await connect(page);
  // the log and its command field in their own window, reachable from every view
  await page.click("#setBtn");
  const data = page.locator(".setBlock", { has: page.locator("h3", { hasText: "Daten" }) });
  if (await data.evaluate((b) => b.classList.contains("folded"))) await data.locator("h3").click();
  await page.click("#logWinBtn");
  const cases: Array<[string, string]> = [
    ["", "Bitte Hex-Bytes eingeben, z. B. 03 oder 15 02."],
    ["1c 0", "Bitte Hex-Bytes eingeben, z. B. 03 oder 15 02."],
    ["1x", "Bitte Hex-Bytes eingeben, z. B. 03 oder 15 02."],
    ["fe fe 88 e0 1c 00 01", "FE und FD sind Rahmenzeichen und gehören nicht in den Befehl."],
    ["1C 00 01 FD", "FE und FD sind Rahmenzeichen und gehören nicht in den Befehl."],
  ];
  let n = await mark(page);
  for (const [text, msg] of cases) {
    await page.fill("#hexCmd", text);
    await page.click("#hexSend");
    assert.equal((await toasts(page)).at(-1), msg, JSON.stringify(text));
  }
  await run(page, 200);
  assert.deepEqual(await userCmds(page, n), []);
  await page.fill("#hexCmd", " 0 3 ");
  await page.click("#hexSend");
  await run(page, 200);
  assert.ok((await logs(page)).includes("TX FE FE 88 E0 03 FD"));

  await page.evaluate(() => document.querySelector<HTMLElement>('[data-view-btn="nv"]')!.click());
  await run(page, 500);
  await page.fill("#hexCmd", "1c 00 01");
  await page.click("#hexSend");
  await run(page, 300);
  assert.equal((await toasts(page)).at(-1), "MESSEN – im NanoVNA-Reiter ist Senden gesperrt.");
  await page.click("#logWin .close");

  await page.click('[data-view-btn="am"]');
  await run(page, 500);
  n = (await logs(page)).length;
  const tn = (await toasts(page)).length;
  const ok = await page.evaluate(() => (window as any).kit.startTune());
  await run(page, 300);
  assert.equal(ok, false);
  assert.deepEqual((await toasts(page)).slice(tn), ["Broadcast – in dieser Ansicht wird nur empfangen, Senden ist gesperrt."]);
  assert.ok(!(await logs(page)).slice(n).includes("Antennentuner: Abstimmen gestartet."));
  assert.equal((await st(page)).tunerOn, false);
  assert.deepEqual(await page.evaluate(() => (window as any).fake.sim.keys), []);
  assert.ok(!(await cmds(page)).some((c) => c === "1C 00 01" || c === "1C 01 02"));
});

test("tuner: a tuning run shows its note and reads the tuner after 4 s", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx);
  await connect(page);
  await page.evaluate(() => (window as any).kit.stopLive());
  const n = await mark(page);
  await page.click("#btnTune");
  await run(page, 200);
  assert.equal(await page.locator("#tuneNote").textContent(), "stimmt ab …");
  assert.ok((await logs(page)).includes("Antennentuner: Abstimmen gestartet."));
  await sim(page, "sim.tuner = 1;");
  await run(page, 4000);
  assert.deepEqual(await cmds(page, n), ["1C 01 02", "1C 01"]);
  assert.equal(await page.locator("#tuneNote").textContent(), "");
  assert.equal(await page.getAttribute("#btnTuner", "class"), "lit");
});

test("meters: S9+5 in the console and the strip; TX power from Po readings; the report on receive", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx);
  await connect(page);
  await sim(page, "sim.smeter = [0x01, 0x36];"); // 310
  await run(page, 1500);
  assert.equal(await page.locator("#sBig").textContent(), "S9+5");
  assert.equal(await page.locator("#dbmText").textContent(), "-068dBm");
  assert.equal(await page.locator("#gmSRow .seg.on").count(), 18);
  assert.equal(await page.locator("#gmSRow .seg.hi.on").count(), 8);
  await page.click('[data-view-btn="ssb"]');
  await run(page, 1500);
  assert.equal(await page.locator("#stripSText").textContent(), "S9+5");
  assert.equal(await page.locator("#view-ssb #devStrip").isVisible(), true);
  await page.click('[data-view-btn="console"]');
  await run(page, 500);

  await page.evaluate(() => (window as any).kit.moveSlider("txpSlider", 50));
  await sim(page, "sim.po = [0x00, 0x00];");
  await page.click("#btnPtt");
  await run(page, 600);
  assert.equal(await page.locator("#sText").textContent(), "TX 10 W");
  assert.equal(await page.locator("#sBig").textContent(), "Senden");
  await sim(page, "sim.po = [0x01, 0x20];"); // 288
  await run(page, 2500);
  assert.equal(await page.locator("#sText").textContent(), "TX 5 W");
  assert.equal(await page.locator("#gmPoRow .po.on").count(), 5);
  assert.equal(await page.locator("#swrText").textContent(), "SWR --");
  assert.equal(await page.getAttribute("#swrRow", "title"), "Kein SWR: erst im Reiter NanoVNA die Antenne messen und als Profil speichern.");
  await page.click("#btnPtt");
  await run(page, 600);
  const report = (await logs(page)).find((l) => l.startsWith("Messwerte beim Senden: "));
  assert.match(report ?? "", /^Messwerte beim Senden: Leistung 15 11 = 0–288 \(zuletzt Bytes 01 20, \d+×\)\.$/);
  assert.equal(await page.locator("#sText").textContent(), "S9+5");
});

test("without a link: A⇄B, A=B, the split frequency and a tuning run ask for the connection", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx);
  await page.fill("#splitTxIn", "14.195");
  for (const id of ["#btnVfoSwap", "#btnVfoEqual", "#btnSplitSet", "#btnTune"]) {
    const n = (await toasts(page)).length;
    await page.click(id);
    await run(page, 100);
    assert.deepEqual((await toasts(page)).slice(n), ["Erst mit dem Ravik verbinden."], id);
  }
  assert.equal((await st(page)).tunerOn, false);
});

test("VFO select re-reads after 150 ms; the strip's band list and the SSB knob tune", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx);
  await connect(page);
  await page.evaluate(() => (window as any).kit.stopLive());
  let n = await mark(page);
  await page.click("#btnVfoB");
  await run(page, 100);
  assert.deepEqual(await cmds(page, n), ["07 01"]);
  assert.deepEqual([(await st(page)).freq, (await st(page)).otherFreq], [7_074_000, 14_074_000], "swapped in the display at once");
  await run(page, 200);
  assert.deepEqual(await cmds(page, n), ["07 01", "03", "25 01"]);

  await page.click('[data-view-btn="ssb"]');
  await run(page, 500);
  await page.evaluate(() => (window as any).kit.stopLive());
  await page.selectOption("#devBand", "40");
  await run(page, 300);
  assert.equal((await st(page)).freq, 7_100_000);
  assert.equal(await page.locator("#devLine").textContent(), "40 m · LSB");
  await page.focus("#tuneKnob");
  await page.keyboard.press("ArrowUp");
  await run(page, 100);
  assert.equal((await st(page)).freq, 7_100_100);
  await page.evaluate(() => {
    const k = (window as any).kit;
    k.state.ritOn = true;
  });
  await page.keyboard.press("ArrowDown");
  await run(page, 200);
  assert.equal((await st(page)).freq, 7_100_100);
  assert.equal((await st(page)).ritHz, -10);
  n = await mark(page);
  await page.evaluate(() => (window as any).kit.setFreq(28_074_000));
  await run(page, 300);
  assert.equal(await page.inputValue("#devBand"), "10");
});

test("meters: a spike to S9+20 lights its chevrons at once; the peak mark holds 1.2 s, then sinks", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx);
  const chevs = () =>
    page.evaluate(() => ({
      on: document.querySelectorAll("#gmSRow .chev.on").length,
      pk: [...document.querySelectorAll<HTMLElement>("#gmSRow .chev.pk")].map((c) => Number(c.dataset.n)),
    }));
  await page.evaluate(() => (window as any).kit.renderSmeter(391)); // S9+20
  await run(page, 250);
  assert.deepEqual(await chevs(), { on: 2, pk: [] });
  await page.evaluate(() => (window as any).kit.renderSmeter(0));
  await run(page, 1000);
  assert.deepEqual(await chevs(), { on: 0, pk: [2] });
  await run(page, 2500);
  assert.deepEqual(await chevs(), { on: 0, pk: [] });
});
