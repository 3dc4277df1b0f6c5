// The wake-up watcher and the sound-card names on the whole application with a microphone that
// plays a 1 kHz tone; time moves only when the test says so.
import assert from "node:assert/strict";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { bundlePage, ROOT } from "../scripts/pages/build";
import { launchWithAudio, tone, writeWav } from "./audio";
import { browserSuite, type Ctx } from "./harness";
import { StandIn } from "./standin";

const { test } = browserSuite({ launch: () => launchWithAudio(writeWav(join(tmpdir(), "ravik-wake-1k.wav"), tone(1000, 2))) });

let html: Promise<string> | null = null;
async function openApp(ctx: Ctx): Promise<void> {
  html ??= bundlePage({ entry: join(ROOT, "e2e/pages/cat.ts"), template: join(ROOT, "app/index.html") });
  const body = await html;
  const url = `${ctx.helper.base}/__test/status-audio.html`;
  await ctx.context.route(url, (r) => r.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body }));
  // A page fulfilled by the test counts as public; loopback needs the grant (the helper's own page does not).
  await ctx.context.grantPermissions(["local-network-access"]);
  await ctx.context.addInitScript(() => ((globalThis as { __serialSetup?: unknown }).__serialSetup = [{ v: 0x1a86, p: 0x7523 }]));
  const t0 = Date.now();
  await ctx.page.clock.install({ time: t0 });
  await ctx.page.clock.pauseAt(t0 + 5000);
  await ctx.page.goto(url);
}

const logs = (page: Page) => page.evaluate(() => [...(window as any).kit.logLines()].map((l: string) => l.replace(/^\[[^\]]*\] /, ""))) as Promise<string[]>;
const toasts = (page: Page) => page.evaluate(() => [...(window as any).kit.toasts]) as Promise<string[]>;

test("a minute of sleep restarts the running FT8 receiver once, with the log lines and the toast; a corrected PC clock does not", async (ctx) => {
  const { page } = ctx;
  await openApp(ctx);
  await page.click('[data-view-btn="ft8"]');
  await page.click("#ftxOnBtn");
  await page.waitForFunction(() => document.getElementById("ftxOnBtn")?.classList.contains("on"));
  await page.clock.runFor(4000); // samples flow, nothing to restart
  assert.ok(!(await logs(page)).some((l) => l.includes("neu gestartet")));

  await page.clock.fastForward(60_000);
  for (let i = 0; i < 40 && !(await logs(page)).includes("FT8 neu gestartet."); i++) {
    await page.clock.runFor(100);
    await page.waitForTimeout(50);
  }
  await page.clock.runFor(6000); // no second restart after it
  const lines = (await logs(page)).filter((l) => /Ruhezustand|neu gestartet|Neustart|Tondaten|meldet sich/.test(l));
  assert.deepEqual(lines, ["Ruhezustand erkannt (60 s Pause) – Empfänger und Wasserfälle werden neu gestartet.", "FT8 neu gestartet."]);
  assert.ok((await toasts(page)).includes("Nach dem Ruhezustand: Empfänger neu gestartet."));
  assert.ok(await page.locator("#ftxOnBtn").evaluate((b) => b.classList.contains("on")));

  // Only the wall clock moves (the PC clock set right): no sleep.
  await page.clock.setSystemTime((await page.evaluate(() => Date.now())) + 120_000);
  await page.clock.runFor(6000);
  assert.equal((await logs(page)).filter((l) => l.includes("Ruhezustand")).length, 1);
});

test("Audio-Geräte aktualisieren: diagnosis in the log, counts in the toast, the lists named", async (ctx) => {
  const { page } = ctx;
  await openApp(ctx);
  await page.click("#setBtn");
  await page.click("#setAudio h3");
  await page.click("#devRefresh");
  await page.waitForFunction(() => (window as any).kit.logLines().some((l: string) => l.endsWith("--- Ende der Diagnose ---")));
  const lines = await logs(page);
  const from = lines.indexOf("--- Soundkarten-Diagnose ---");
  const diag = lines.slice(from, lines.indexOf("--- Ende der Diagnose ---") + 1);
  assert.match(diag[1]!, /^Adresse: http:\/\/127\.0\.0\.1:\d+\/…\/status-audio\.html · sicherer Kontext: ja · Mikrofon-Freigabe: \w+( \(gerade angefragt\))?$/);
  const asked = diag[1]!.endsWith("(gerade angefragt)");
  const n = Number(/^Chrome meldet (\d+) Einträge:$/.exec(diag[2]!)?.[1]);
  assert.equal(diag.length, n + 4);
  for (const row of diag.slice(3, -1)) assert.match(row, /^ {2}(audioinput |audiooutput|videoinput ) \| .+ \| ID .{1,10} \| Gruppe .{1,6}$/);
  const t = (await toasts(page)).at(-1)!;
  assert.match(t, /^\d+ Eingänge und \d+ Ausgänge gefunden\.( Bitte die Liste noch einmal öffnen und das Gerät auswählen\.)? Details im Protokoll unten\.$/);
  assert.equal(t.includes("Bitte die Liste"), asked);
  const ins = diag.filter((r) => r.startsWith("  audioinput ") && !r.includes("| ID default")).length;
  assert.ok(t.startsWith(ins + " Eingänge"), t);
  assert.ok(await page.locator("#logWin").isVisible());
  // The lists now carry the devices' names.
  assert.ok((await page.locator("#ftxDevice option").allTextContents()).some((o) => /Fake/i.test(o)));
});

test("status line follows the link: connected, reconnecting with the attempt count, waiting for USB", async (ctx) => {
  const { page } = ctx;
  await openApp(ctx);
  const item = () => page.locator('[data-st="ravik"]').evaluate((b) => b.className + " " + b.textContent);
  await page.clock.runFor(1000);
  assert.equal(await item(), "st bad Ravik getrennt");
  await page.click("#connectTab");
  await page.clock.runFor(2500);
  assert.equal(await item(), "st ok Ravik");
  await page.evaluate(() => (window as any).fake.serial.granted[0].unplug());
  await page.clock.runFor(2000); // first attempt after 0.8 s, the line redrawn once a second
  assert.equal(await item(), "st warn Ravik verbindet neu … (1/10)");
  await page.clock.runFor(9000);
  assert.equal(await item(), "st warn Ravik verbindet neu … (4/10)");
  await page.clock.runFor(20_000);
  assert.equal(await item(), "st warn Ravik wartet auf USB");
  await page.evaluate(() => (window as any).fake.serial.plug({ v: 0x1a86, p: 0x7523 }, (window as any).fake.sim));
  await page.clock.runFor(3000);
  assert.equal(await item(), "st ok Ravik");
});

test("quit while connected: the set's port is closed before /shutdown goes out", async (ctx) => {
  const { page } = ctx;
  const helper = await StandIn.start();
  try {
    await ctx.context.addInitScript((p) => localStorage.setItem("ravik-bridge-port", String(p)), helper.port);
    await openApp(ctx);
    await page.click("#connectTab");
    await page.clock.runFor(2500);
    await page.evaluate(() => {
      const w = window as any;
      w.order = [];
      w.close = () => w.order.push("window.close");
      const port = w.fake.serial.granted[0];
      const close = port.close.bind(port);
      port.close = () => (w.order.push("port closed"), close());
      const f = window.fetch;
      window.fetch = (u: RequestInfo | URL, o?: RequestInit) => {
        if (String(u).endsWith("/shutdown")) w.order.push("shutdown");
        return f(u, o);
      };
    });
    await page.click("#quitBtn");
    await page.click("#quitBtn");
    for (let i = 0; i < 40 && !(await page.evaluate(() => (window as any).order.includes("window.close"))); i++) {
      await page.clock.runFor(200);
      await page.waitForTimeout(20);
    }
    assert.deepEqual(await page.evaluate(() => (window as any).order), ["port closed", "shutdown", "window.close"]);
    assert.deepEqual(helper.requests.filter((r) => r.path === "/shutdown").map((r) => r.body), ["{}"]);
    assert.equal((await page.evaluate(() => (window as any).fake.sim.keys as Array<{ on: boolean }>)).some((k) => k.on), false);
    assert.ok((await logs(page)).includes("Helfer beendet."));
  } finally {
    await helper.close();
  }
});
