// The clock check in the browser: the real helper asking the own SNTP stand-in, the badge, the
// warning and its re-arming, the manual texts and the schedule under Playwright's clock.
import assert from "node:assert/strict";
import { spawn, type ChildProcess } from "node:child_process";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { after, before } from "node:test";
import type { Page } from "playwright-core";
import { NO_HELPER } from "../app/clock/model";
import { browserSuite } from "./harness";
import { freeTcpPort, freeUdpPort, Helper, HELPER_BIN } from "./helper";

const RESPONDER_BIN = process.env.RAVIK_SNTP_RESPONDER ?? join(dirname(HELPER_BIN), "sntp_responder");

class Responder {
  requests = 0;
  private constructor(
    readonly port: number,
    private readonly child: ChildProcess,
  ) {}
  static start(args: string[]): Promise<Responder> {
    const child = spawn(RESPONDER_BIN, args, { stdio: ["pipe", "pipe", "inherit"] });
    return new Promise((resolve, reject) => {
      let r: Responder | undefined;
      child.on("error", reject);
      createInterface({ input: child.stdout! }).on("line", (line) => {
        if (!r) resolve((r = new Responder(Number(line), child)));
        else if (line.startsWith("request ")) r.requests = Number(line.slice(8));
      });
    });
  }
  stop(): void {
    this.child.stdin?.end();
  }
}

// The PC clock 1.2 s fast; a second helper whose server agrees with the PC; a third with none.
const fast = await Responder.start(["--offset-ms", "-1200", "--delay-ms", "20"]);
const exact = await Responder.start([]);
const { test, helper } = browserSuite({ helperEnv: { RAVIK_NTP_SERVERS: `127.0.0.1:${fast.port}` } });
let exactHelper: Helper;
let failingHelper: Helper;
before(async () => {
  [exactHelper, failingHelper] = await Promise.all([
    Helper.start({ RAVIK_NTP_SERVERS: `127.0.0.1:${exact.port}` }),
    Helper.start({ RAVIK_NTP_SERVERS: `127.0.0.1:${await freeUdpPort()},127.0.0.1:${await freeUdpPort()}` }),
  ]);
});
after(async () => {
  await Promise.all([exactHelper?.stop(), failingHelper?.stop()]);
  fast.stop();
  exact.stop();
});

const WARNING =
  "Achtung: Die PC-Uhr geht 1,2 s vor. FT8 braucht ±1 s – bitte die Uhr stellen (Windows: Datum und Uhrzeit → „Jetzt synchronisieren“).";
const LOG_LINE = "Uhrzeit-Prüfung: PC-Uhr geht 1,2 s vor (Zeitserver).";

// Every text the pop-up line shows, in order.
const recordToasts = () => {
  const seen: string[] = [];
  (window as unknown as { __toasts: string[] }).__toasts = seen;
  new MutationObserver(() => {
    const t = document.getElementById("toast")?.textContent ?? "";
    if (t && t !== seen.at(-1)) seen.push(t);
  }).observe(document, { subtree: true, childList: true, characterData: true });
};
const toasts = (page: Page) => page.evaluate(() => (window as unknown as { __toasts: string[] }).__toasts);
const badge = async (page: Page) => ({
  cls: await page.locator("#clkBadge").getAttribute("class"),
  text: await page.locator("#clkBadge").textContent(),
});
// The page talks to another helper from now on.
const useHelper = (page: Page, port: number) =>
  page.evaluate((p) => ((document.getElementById("bridgePort") as HTMLInputElement).value = String(p)), port);
async function logLines(page: Page): Promise<string[]> {
  await page.click('[data-view-btn="console"]');
  await page.evaluate(() => {
    const mod = document.getElementById("logMod")!;
    if (mod.classList.contains("folded")) mod.querySelector<HTMLElement>(".cap")!.click();
  });
  await page.waitForTimeout(50); // one animation frame
  return ((await page.locator("#logBox").textContent()) ?? "").split("\n");
}
async function until(what: string, cond: () => boolean | Promise<boolean>, ms = 5000): Promise<void> {
  const end = Date.now() + ms;
  while (!(await cond())) {
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await new Promise((r) => setTimeout(r, 25));
  }
}

test("PC clock 1.2 s fast: bad badge, one warning, none on the next check, re-armed by an exact clock", async ({ page, context, openApp }) => {
  await context.addInitScript(recordToasts);
  await openApp();
  await page.click('[data-view-btn="ft8"]');
  assert.equal((await badge(page)).text, "Uhr …");
  await page.locator("#clkBadge", { hasText: "Uhr +1,2 s" }).waitFor({ timeout: 8000 });
  assert.deepEqual(await badge(page), { cls: "clkBadge bad", text: "Uhr +1,2 s" });
  // The status line shows the same offset within its next second.
  await page.waitForFunction(() => document.querySelector('[data-st="clk"]')?.className === "st bad" && document.querySelector('[data-st="clk"]')?.textContent === "Uhr +1,2 s");
  assert.match((await page.locator("#clkBadge").getAttribute("title"))!, /1,2 s vor \(Zeitserver, .*FT8 verträgt etwa ±1 s\..*Jetzt synchronisieren/s);
  assert.deepEqual(await toasts(page), [WARNING]);

  // A click checks at once; the helper answers from its cache and the warning stays quiet.
  await page.click("#clkBadge");
  await until("the manual text", async () => (await toasts(page)).length === 2);
  assert.match((await toasts(page))[1]!, /^Uhrzeit geprüft \(127\.0\.0\.1\): PC-Uhr geht 1,(19|20|21) s vor\.$/);
  assert.equal(fast.requests, 1);

  await useHelper(page, exactHelper.port);
  await page.click("#clkBadge");
  await page.locator("#clkBadge.ok").waitFor();
  assert.deepEqual(await badge(page), { cls: "clkBadge ok", text: "Uhr ✓ 0,0 s" });
  await until("the ok text", async () => (await toasts(page)).at(-1) === "Uhrzeit geprüft (127.0.0.1): PC-Uhr stimmt.");

  await useHelper(page, helper().port);
  await page.click("#clkBadge");
  await page.locator("#clkBadge.bad").waitFor();
  await until("the second warning", async () => (await toasts(page)).filter((t) => t === WARNING).length === 2);
  assert.equal((await logLines(page)).filter((l) => l.endsWith("] " + LOG_LINE)).length, 2);
});

test("manual checks: the helper's failure and no helper at all", async ({ page, context, openApp, allowErrors }) => {
  allowErrors(/ERR_CONNECTION_REFUSED/);
  await context.addInitScript(recordToasts);
  await openApp();
  await page.click('[data-view-btn="ft8"]');
  await page.locator("#clkBadge.bad").waitFor({ timeout: 8000 }); // the automatic check
  await useHelper(page, failingHelper.port);
  await page.click("#clkBadge");
  await until("the failure text", async () => (await toasts(page)).length === 2);
  assert.equal(
    (await toasts(page))[1],
    "Zeitserver nicht erreichbar: Kein Zeitserver erreichbar (UDP 123 gesperrt oder kein Internet). – die App schätzt die Abweichung aus den FT8-Signalen.",
  );
  await useHelper(page, await freeTcpPort());
  await page.click("#clkBadge");
  await until("the no-helper text", async () => (await toasts(page)).at(-1) === NO_HELPER);
  assert.deepEqual(await badge(page), { cls: "clkBadge bad", text: "Uhr +1,2 s" }, "a failed check keeps the last value");
});

// Advances the page's paused clock and waits until the page has asked the helper `want` times in all.
async function step(page: Page, ms: number, count: () => number, want: number): Promise<void> {
  await page.clock.runFor(ms);
  await until(`request ${want}`, () => count() >= want);
  await page.waitForTimeout(100); // the reply is read and the next check planned
  assert.equal(count(), want);
}

async function scheduled(page: Page, openApp: () => Promise<void>): Promise<() => number> {
  let n = 0;
  await page.route("**/time", (route) => {
    n++;
    return route.fallback();
  });
  await page.clock.install();
  await openApp();
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 100);
  return () => n;
}

test(
  "schedule without a time server: 2 s, then every 15 s for 20 more tries, then every 10 minutes",
  async ({ page, openApp }) => {
    const count = await scheduled(page, openApp);
    await step(page, 2000, count, 1);
    for (let k = 2; k <= 21; k++) await step(page, 15_000, count, k);
    await step(page, 15_000, count, 21);
    await step(page, 10 * 60_000 - 15_000 + 100, count, 22);
  },
  { init: (ctx) => ctx.addInitScript((p) => localStorage.setItem("ravik-bridge-port", String(p)), failingHelper.port) },
);

test("schedule with a time server: after the first value every 10 minutes", async ({ page, openApp }) => {
  const count = await scheduled(page, openApp);
  await step(page, 2000, count, 1);
  await step(page, 15_000, count, 1);
  await step(page, 10 * 60_000 - 15_000 + 100, count, 2);
  assert.equal(await page.locator("#clkBadge").textContent(), "Uhr +1,2 s");
});
