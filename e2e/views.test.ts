// setView with a connected transceiver: mode per view, tuning memory and the delayed steps.
import assert from "node:assert/strict";
import type { Page } from "playwright-core";
import { browserSuite } from "./harness";

const { test } = browserSuite();

const go = (page: Page, v: string) => page.evaluate((v) => (window as any).views.go(v), v);
const take = (page: Page) => page.evaluate(() => (window as any).views.take()) as Promise<string[]>;
// Timers run only when the test says so.
async function open(page: Page, modulePage: (e: string, n?: string) => Promise<string>): Promise<void> {
  await page.clock.install();
  await modulePage("e2e/pages/views.ts", "views");
  await page.clock.pauseAt(Date.now() + 60_000);
}
const toast = (page: Page) => page.evaluate(() => (window as any).views.toast()) as Promise<string>;

test("each view sets its mode; leaving a view stops its parts, a look into the log stops nothing", async ({ page, modulePage }) => {
  await open(page, modulePage);
  await go(page, "console");
  assert.deepEqual(await take(page), ["filter console"]);

  await go(page, "ssb"); // 7.074 MHz: lower sideband
  assert.deepEqual(await take(page), ["mode 0 true", "filter ssb"]);
  assert.equal(await toast(page), "Funkgerät auf L-D (LSB digital) gestellt.");

  await go(page, "log");
  await go(page, "ssb"); // back from the peek: voice stays on
  assert.deepEqual(await take(page), ["filter log", "mode 0 true", "filter ssb"]);
  await go(page, "log");
  await go(page, "cw"); // from the peek to another view: voice goes off
  assert.deepEqual(await take(page), ["filter log", "voice off", "mode 1 true", "filter cw"]);
  assert.equal(await toast(page), "Funkgerät auf U-D (USB digital) gestellt.");

  await go(page, "am"); // transmitting ends first
  assert.deepEqual(await take(page), ["stopTransmit", "mode 2 false", "broadcast false", "filter am"]);
  assert.equal(await toast(page), "Funkgerät auf AM gestellt.");

  await go(page, "console");
  assert.deepEqual(await take(page), ["filter console", "readAll"]);
});

test("the remembered tuning comes back; the delayed steps run only while the view is still shown", async ({ page, modulePage }) => {
  await open(page, modulePage);
  await go(page, "console");
  await go(page, "ssb");
  await page.evaluate(() => ((window as any).views.rig.f = 7100000));
  await go(page, "ft8"); // no memory for FT8: the standard frequency 150 ms later
  await page.clock.runFor(200);
  assert.ok((await take(page)).includes("standardFtx"));
  assert.deepEqual(JSON.parse((await page.evaluate(() => localStorage.getItem("ravik-view-qrg")))!).ssb, { f: 7100000, m: 0, d: true });

  await go(page, "ssb"); // sideband for 14.074 MHz first, then the remembered 7.1 MHz and its mode
  assert.deepEqual(await take(page), ["mode 1 true", "filter ssb", "tune 7100000"]);
  await page.clock.runFor(200);
  assert.deepEqual(await take(page), ["mode 0 true"]);
  assert.ok((await page.evaluate(() => (window as any).views.log())).includes("Ansicht ssb: 7.100 MHz wiederhergestellt."));

  // Left again within 180 ms: the remembered mode is not set any more.
  await go(page, "ft8");
  await go(page, "ssb");
  await go(page, "pn");
  await take(page);
  await page.clock.runFor(400);
  assert.deepEqual(await take(page), []);

  // FT8 left within 150 ms: no standard frequency.
  await page.evaluate(() => localStorage.removeItem("ravik-view-qrg"));
  await go(page, "ft8");
  await go(page, "log");
  await page.clock.runFor(400);
  assert.ok(!(await take(page)).includes("standardFtx"));
});

test("a corrupt tuning record never reaches the set", async ({ page, modulePage }) => {
  await open(page, modulePage);
  await go(page, "console");
  for (const rec of [{ f: 1e12, m: 1, d: true }, { f: 14074000, m: 9, d: true }, { f: 14074000, m: 1, d: "ja" }, { f: -1, m: 1, d: true }]) {
    await page.evaluate((r) => localStorage.setItem("ravik-view-qrg", JSON.stringify({ cw: r })), rec);
    await go(page, "cw");
    await go(page, "console");
    assert.ok(!(await take(page)).some((c) => c.startsWith("tune")), JSON.stringify(rec));
  }
});
