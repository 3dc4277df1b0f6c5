// CAT control in the browser: the whole application on a fake Web Serial port with an IC-7000-like set.
import assert from "node:assert/strict";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { bundlePage, ROOT } from "../scripts/pages/build";
import type { PortSetup } from "./fake-serial";
import { browserSuite, type Ctx } from "./harness";

const { test } = browserSuite();

let html: Promise<string> | null = null;

// The application page with the fake serial bundled in front of it, under the helper's origin.
async function openCat(ctx: Ctx, o: { ports?: PortSetup[]; storage?: Record<string, string> } = {}): Promise<void> {
  html ??= bundlePage({ entry: join(ROOT, "e2e/pages/cat.ts"), template: join(ROOT, "app/index.html") });
  const body = await html;
  const url = `${ctx.helper.base}/__test/cat.html`;
  await ctx.context.route(url, (r) => r.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body }));
  await ctx.context.addInitScript(
    ({ ports, storage }) => {
      (globalThis as { __serialSetup?: unknown }).__serialSetup = ports;
      if (!sessionStorage.getItem("cat-seeded")) {
        for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
        sessionStorage.setItem("cat-seeded", "1");
      }
    },
    { ports: o.ports ?? [{ v: 0x1a86, p: 0x7523 }], storage: o.storage ?? {} },
  );
  await ctx.page.clock.install();
  await ctx.page.goto(url);
}

// What the page's fake serial recorded on port i: written commands without FE FE addr E0 … FD.
const writes = (page: Page, i = 0) =>
  page.evaluate((i) => (window as any).fake.serial.granted[i]?.writes.map((w: { t: number; hex: string }) => ({ t: w.t, c: w.hex.slice(12, -3) })) ?? [], i) as Promise<Array<{ t: number; c: string }>>;
const toasts = (page: Page) => page.evaluate(() => [...(window as any).kit.toasts]) as Promise<string[]>;
const logs = (page: Page) => page.evaluate(() => [...(window as any).kit.logLines()].map((l: string) => l.replace(/^\[[^\]]*\] /, ""))) as Promise<string[]>;
const tx = (page: Page) => page.evaluate(() => (window as any).kit.state.tx as boolean);
const keys = (page: Page) => page.evaluate(() => [...(window as any).fake.sim.keys]) as Promise<Array<{ on: boolean; what: string }>>;

async function connect(page: Page): Promise<void> {
  await page.click("#connectTab");
  await page.clock.runFor(2500);
}

test("connect: 8N1 without flow control, DTR/RTS off, unkey, the 20 reads, identification, then polls", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx);
  await connect(page);
  const port = await page.evaluate(() => {
    const p = (window as any).fake.serial.granted[0];
    return { opens: p.opens, signals: p.signals };
  });
  assert.deepEqual(port.opens, [{ baudRate: 19200, dataBits: 8, stopBits: 1, parity: "none", flowControl: "none" }]);
  assert.deepEqual(port.signals, [{ dataTerminalReady: false, requestToSend: false }]);
  const c = (await writes(page)).map((w) => w.c);
  const reads = [
    "03", "04", "14 01", "14 03", "14 0A", "14 09", "14 0C", "14 12", "11", "16 02", "16 12", "16 22", "16 44", "16 50",
    "0F", "1C 01", "21 00", "21 01", "26 00", "25 01",
  ];
  assert.deepEqual(c.slice(0, 24), ["1C 00 00", ...reads, "1D 19", "19 00", "03"]);
  assert.deepEqual(c.slice(23, 28), ["03", "15 02", "1C 00", "04", "14 01"]);
  const l = await logs(page);
  assert.ok(l.includes("RTS und DTR ausgeschaltet."));
  assert.ok(l.includes("Verbunden mit 19200 Baud."));
  assert.ok(l.includes("Gerät erkannt: Xiegu Ravik (1D 19 → 0090, 19 00 → 70)."), l.join("\n"));
  assert.equal(await page.locator("#connText").textContent(), "Verbunden, 19200 Baud");
  assert.match((await page.locator("#connectTab").getAttribute("title")) ?? "", /^Verbunden mit Xiegu Ravik, 19200 Baud/);
  assert.equal(await page.evaluate(() => localStorage.getItem("ravik-last-port")), JSON.stringify({ v: 0x1a86, p: 0x7523 }));
  assert.equal(await page.evaluate(() => (window as any).kit.state.freq), 14_074_000);
});
