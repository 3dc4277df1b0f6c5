// Restoring while the set transmits: the station is stopped (key-up sent) before anything is replaced.
import assert from "node:assert/strict";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { bundlePage, ROOT } from "../scripts/pages/build";
import { browserSuite, type Ctx } from "./harness";

const { test } = browserSuite();

async function openCat(ctx: Ctx): Promise<void> {
  const body = await bundlePage({ entry: join(ROOT, "e2e/pages/cat.ts"), template: join(ROOT, "app/index.html") });
  const url = `${ctx.helper.base}/__test/cat.html`;
  await ctx.context.route(url, (r) => r.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body }));
  await ctx.context.addInitScript(() => ((globalThis as { __serialSetup?: unknown }).__serialSetup = [{ v: 0x1a86, p: 0x7523 }]));
  const t0 = Date.now();
  await ctx.page.clock.install({ time: t0 });
  await ctx.page.clock.pauseAt(t0 + 5000);
  await ctx.page.goto(url);
}

const keys = (page: Page) => page.evaluate(() => [...(window as any).fake.sim.keys]) as Promise<Array<{ on: boolean }>>;

async function until(page: Page, what: string, cond: () => Promise<boolean>): Promise<void> {
  for (let i = 0; i < 200; i++) {
    if (await cond()) return;
    await page.clock.runFor(50);
    await page.waitForTimeout(10);
  }
  assert.fail("never: " + what);
}

test("restore while keyed: key-up reaches the set before the reload; the page writes nothing over the restored entries", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx);
  await page.click("#connectTab");
  await page.clock.runFor(2500);
  await page.click("#btnPtt");
  await until(page, "keyed", async () => page.evaluate(() => (window as any).kit.state.tx as boolean));
  await page.click("#setBtn");
  await page.click("#setBackup h3");
  const file = JSON.stringify({ app: "Ravik Connect", ver: "2.0", ls: { "ravik-log": '[{"call":"Q1OLD"}]', "ravik-call": "Q1ABC" } });
  await page.locator("#bkFile").setInputFiles({ name: "s.json", mimeType: "application/json", buffer: Buffer.from(file) });
  await until(page, "restore offered", () => page.locator("#bkAsk").isVisible());
  let reloaded = false;
  page.on("framenavigated", () => (reloaded = true));
  await page.click("#bkGo");
  await until(page, "restored", async () => /wiederhergestellt/.test((await page.locator("#toast").textContent()) ?? ""));
  assert.equal(reloaded, false);
  assert.equal((await keys(page)).at(-1)?.on, false);
  assert.equal(await page.evaluate(() => (window as any).kit.state.tx as boolean), false);
  // Writes of the running page (a setting changed, a contact logged) are dropped until the reload.
  await page.evaluate(() => {
    const c = document.getElementById("myCall") as HTMLInputElement;
    c.value = "Q9NEW";
    c.dispatchEvent(new Event("input"));
    c.dispatchEvent(new Event("change"));
  });
  assert.deepEqual(
    await page.evaluate(() => [localStorage.getItem("ravik-call"), localStorage.getItem("ravik-log")]),
    ["Q1ABC", '[{"call":"Q1OLD"}]'],
  );
});
