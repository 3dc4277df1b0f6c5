// The bridge client in the page under Playwright's clock: /status at once and every 5 s while a
// path is wanted, a last one with both off, and the badge when no helper answers.
import assert from "node:assert/strict";
import { after, before } from "node:test";
import type { Page } from "playwright-core";
import { browserSuite } from "./harness";
import { freeTcpPort } from "./helper";
import { StandIn } from "./standin";

const { test } = browserSuite();
let s: StandIn;
before(async () => {
  s = await StandIn.start();
});
after(() => s.close());

// Sets an input the way a user change would, so the page restarts its posting.
const change = (page: Page, id: string, value: string | boolean) =>
  page.evaluate(
    ([id, value]) => {
      const i = document.getElementById(id as string) as HTMLInputElement;
      if (typeof value === "boolean") i.checked = value;
      else i.value = value;
      i.dispatchEvent(new Event("change"));
    },
    [id, value] as const,
  );

const statusPosts = () => s.requests.filter((r) => r.method === "POST" && r.path === "/status");

async function until(what: () => boolean, page: Page): Promise<void> {
  for (let i = 0; i < 100 && !what(); i++) await page.waitForTimeout(20);
  assert.ok(what());
}

async function untilText(page: Page, selector: string, text: string): Promise<void> {
  const at = page.locator(selector);
  for (let i = 0; i < 100 && (await at.textContent()) !== text; i++) await page.waitForTimeout(20);
  assert.equal(await at.textContent(), text);
}

test("status goes out at once and every 5000 ms; switching both paths off posts gt and psk false", async ({ page, openApp }) => {
  await page.clock.install();
  await openApp();
  // Paused, so the real time the first answer takes cannot eat into the 5-s window.
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 100);
  s.requests.length = 0;
  s.answer = () => ({ body: { ok: true, version: "2.0", gt: "127.0.0.1:2237", gtSent: 4, psk: "x:1", pskQueued: 0, pskSent: 0, pskError: "", pskNext: 65 } });
  await change(page, "bridgePort", String(s.port));
  await change(page, "myCall", "q2xyz");
  await change(page, "gtOn", true);
  await until(() => statusPosts().length === 1, page);
  const first = JSON.parse(statusPosts()[0]!.body);
  assert.equal(first.call, "Q2XYZ");
  assert.equal(first.gt, true);
  assert.equal(first.psk, false);
  assert.match(String(statusPosts()[0]!.headers["content-type"]), /^text\/plain/);
  await untilText(page, "#bridgeLine", "Helfer verbunden. GridTracker (127.0.0.1:2237): 4 Dekodierungen weitergegeben");

  await page.clock.runFor(4900);
  assert.equal(statusPosts().length, 1);
  await page.clock.runFor(100);
  await until(() => statusPosts().length === 2, page);
  await page.clock.runFor(5000);
  await until(() => statusPosts().length === 3, page);

  await change(page, "gtOn", false);
  await until(() => statusPosts().length === 4, page);
  const last = JSON.parse(statusPosts()[3]!.body);
  assert.deepEqual([last.gt, last.psk], [false, false]);
  await page.clock.runFor(15000);
  assert.equal(statusPosts().length, 4);
  assert.equal(await page.locator("#bridgeLine").textContent(), "Weitergabe aus.");
});

test("the badge reads that the helper is missing when nothing answers", async ({ page, openApp, allowErrors }) => {
  allowErrors(/ERR_CONNECTION_REFUSED|Failed to load resource/);
  await page.clock.install();
  await openApp();
  const port = await freeTcpPort();
  await change(page, "bridgePort", String(port));
  await change(page, "gtOn", true);
  await untilText(page, "#bridgeBadge", "→ GridTracker: Helfer fehlt");
  assert.equal(await page.locator("#bridgeLine").textContent(), `Helfer nicht erreichbar unter http://127.0.0.1:${port}. Bitte den Helfer (Ravik.exe) starten.`);
});
