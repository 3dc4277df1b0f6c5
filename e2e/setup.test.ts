// The set-up assistant on a first start: the whole application with the fake serial set and a
// microphone that plays a 1 kHz tone.
import assert from "node:assert/strict";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { bundlePage, ROOT } from "../scripts/pages/build";
import { launchWithAudio, tone, writeWav } from "./audio";
import { browserSuite, shot, type Ctx } from "./harness";

// QRZ goes to a closed loopback port: the login the entered access starts never leaves the machine.
const { test } = browserSuite({
  launch: () => launchWithAudio(writeWav(join(tmpdir(), "ravik-setup-1k.wav"), tone(1000, 2))),
  helperEnv: { RAVIK_QRZ_XML_URL: "https://127.0.0.1:9", RAVIK_QRZ_LOG_URL: "https://127.0.0.1:9" },
});

const CALL_MSG = "Das Rufzeichen sieht nicht richtig aus (Buchstaben, Ziffern, ggf. „/“, mindestens eine Ziffer).";
const PASS = "Geheim-Wort-7x";

let html: Promise<string> | null = null;
async function openFresh(ctx: Ctx): Promise<void> {
  html ??= bundlePage({ entry: join(ROOT, "e2e/pages/cat.ts"), template: join(ROOT, "app/index.html") });
  const body = await html;
  const url = `${ctx.helper.base}/__test/setup.html`;
  await ctx.context.route(url, (r) => r.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body }));
  await ctx.context.addInitScript(() => ((globalThis as { __serialSetup?: unknown }).__serialSetup = [{ v: 0x1a86, p: 0x7523 }]));
  // The QRZ login the entered access starts finds no service, directly or through the helper.
  await ctx.page.route("https://xmldata.qrz.com/**", (r) => r.abort("failed"));
  ctx.allowErrors(/net::ERR_FAILED/);
  const t0 = Date.now();
  await ctx.page.clock.install({ time: t0 });
  await ctx.page.clock.pauseAt(t0 + 5000);
  await ctx.page.goto(url);
}

const toasts = (page: Page) => page.evaluate(() => [...(window as any).kit.toasts]) as Promise<string[]>;
const storage = (page: Page) => page.evaluate(() => ({ ...localStorage }) as Record<string, string>);
const stepText = (page: Page) => page.locator("#wizStep").textContent();

// Dialog and its buttons inside the viewport, nothing wider than the box.
async function fits(page: Page, where: string): Promise<void> {
  const r = await page.evaluate(() => {
    const box = document.querySelector<HTMLElement>("#wizDlg .dlgBox")!;
    const b = box.getBoundingClientRect();
    const buttons = [...box.querySelectorAll<HTMLElement>("button")].filter((x) => x.offsetParent !== null).map((x) => x.getBoundingClientRect());
    return {
      inside: [b, ...buttons].every((q) => q.left >= 0 && q.top >= 0 && q.right <= innerWidth && q.bottom <= innerHeight),
      over: box.scrollWidth - box.clientWidth,
      page: document.documentElement.scrollWidth - innerWidth,
    };
  });
  assert.ok(r.inside, where + ": outside the viewport");
  assert.ok(r.over <= 0 && r.page <= 0, where + ": horizontal overflow " + JSON.stringify(r));
}

for (const size of [{ width: 1600, height: 900 }, { width: 800, height: 700 }]) {
  const tag = size.width + "x" + size.height;
  test(
    `assistant walk at ${tag}: checks, connection, level, secrets, finish`,
    async (ctx) => {
      const { page } = ctx;
      await openFresh(ctx);
      await page.waitForSelector("#wizDlg:not([hidden])");
      assert.ok(await page.locator("#newsDlg").isHidden());
      const step = async (n: number) => {
        assert.equal(await stepText(page), `Schritt ${n} von 6`);
        await fits(page, `${tag} step ${n}`);
        await shot(page, `setup-${n}-${tag}`);
      };
      await page.waitForFunction(() => document.getElementById("wizEnv")?.textContent !== "");
      assert.equal(await page.locator("#wizEnv").textContent(), "Alles bereit: Chrome mit USB-Zugriff, App läuft über den Helfer.");
      await step(1);

      await page.click("#wizNext");
      await step(2);
      await page.fill("#wizCall", "ABC");
      await page.click("#wizNext");
      assert.equal(await page.locator("#wizStationErr").textContent(), CALL_MSG);
      assert.equal(await stepText(page), "Schritt 2 von 6");
      await page.fill("#wizCall", "q1abc");
      await page.fill("#wizGrid", "jo62QM");
      await page.click("#wizNext");
      const s1 = await storage(page);
      assert.equal(s1["ravik-call"], "Q1ABC");
      assert.equal(s1["ravik-grid"], "JO62qm");
      assert.equal(await page.locator("#station").textContent(), "Q1ABC JO62qm");

      await step(3);
      assert.equal(await page.locator("#wizConn").textContent(), "Nicht verbunden.");
      await page.selectOption("#wizBaud", "9600");
      assert.equal((await storage(page))["ravik-baud"], "9600");
      await page.selectOption("#wizBaud", "19200");
      await page.click("#wizConnect");
      await page.clock.runFor(1000);
      assert.equal(await page.locator("#wizConn").textContent(), "Verbunden mit dem Ravik (19200 Baud).");
      assert.ok(await page.locator("#wizConnect").isDisabled());

      await page.click("#wizNext");
      await step(4);
      assert.equal(await page.locator("#wizLevelBar").evaluate((b) => parseFloat(b.style.width) || 0), 0);
      await page.click("#wizDevs");
      await page.waitForFunction(() => document.querySelectorAll("#wizIn option").length > 1);
      const levels: number[] = [];
      for (let i = 0; i < 20 && !(levels.at(-1)! > 30); i++) {
        await page.clock.runFor(200);
        await page.waitForTimeout(50);
        levels.push(await page.locator("#wizLevelBar").evaluate((b) => parseFloat(b.style.width) || 0));
      }
      assert.ok(levels.at(-1)! > 30, "level bar: " + levels.join(", "));
      const input = await page.locator("#wizIn option").nth(1).getAttribute("value");
      await page.selectOption("#wizIn", input!);
      assert.equal((await storage(page))["ravik-ftx-dev"], input);
      const mic = await page.locator("#wizMic option").nth(1).getAttribute("value");
      await page.selectOption("#wizMic", mic!);
      assert.equal((await storage(page))["ravik-vo-mic"], mic);

      await page.click("#wizNext");
      await step(5);
      await page.fill("#wizQrzUser", "dl1abc");
      await page.fill("#wizQrzPass", PASS);
      await page.press("#wizQrzPass", "Tab");
      await page.check("#wizGt");
      await page.click("#wizNext");
      await step(6);
      const summary = await page.locator("#wizSummary").evaluate((d) => d.textContent);
      assert.match(summary!, /QRZDL1ABC, Passwort gesetzt/);
      assert.match(summary!, /RavikVerbunden|Ravikverbunden, 19200 Baud/);
      assert.ok(!summary!.includes(PASS));

      await page.click("#wizNext");
      assert.ok(await page.locator("#wizDlg").isHidden());
      const s2 = await storage(page);
      assert.equal(s2["ravik-setup-done"], "1");
      assert.equal(s2["ravik-qrz-user"], "DL1ABC");
      assert.equal(s2["ravik-gt"], "1");
      assert.equal(await page.evaluate(() => document.body.dataset.viewPrev), "console");
      assert.equal((await toasts(page)).at(-1), "Einrichtung abgeschlossen. Viel Spaß mit dem Ravik!");
      // The password is in no stored value and no text of the page.
      await page.clock.runFor(500);
      assert.ok(!Object.values(s2).some((v) => v.includes(PASS)));
      assert.ok(!(await page.evaluate(() => document.documentElement.outerHTML + document.body.innerText)).includes(PASS));
      // It went into the protected store: a reload fills the settings field from there.
      await page.reload();
      await page.waitForFunction((p) => (document.getElementById("qrzPass") as HTMLInputElement).value === p, PASS);
      assert.ok(await page.locator("#wizDlg").isHidden());
    },
    { seedFirstRun: false, viewport: size },
  );
}

test(
  "first start: the assistant alone; Escape, ✕ and a click beside postpone it; after a reload neither it nor the news",
  async (ctx) => {
    const { page } = ctx;
    await openFresh(ctx);
    await page.waitForSelector("#wizDlg:not([hidden])");
    await page.clock.runFor(1000);
    assert.ok(await page.locator("#newsDlg").isHidden());
    await page.keyboard.press("Escape");
    assert.ok(await page.locator("#wizDlg").isHidden());
    assert.equal((await storage(page))["ravik-setup-done"], "later");
    assert.equal((await toasts(page)).at(-1), "Die Einrichtung lässt sich jederzeit unter Einstellungen → „Einrichtung erneut starten“ nachholen.");

    await page.reload();
    await page.clock.runFor(1500);
    assert.ok(await page.locator("#wizDlg").isHidden());
    assert.ok(await page.locator("#newsDlg").isHidden());

    const reopen = async () => {
      await page.click("#setBtn");
      if (await page.locator("#wizAgain").isHidden()) await page.click("#setAbout h3");
      await page.click("#wizAgain");
      assert.equal(await stepText(page), "Schritt 1 von 6");
      assert.ok(await page.locator("#setPanel").isHidden());
    };
    await reopen();
    await page.click("#wizX");
    assert.ok(await page.locator("#wizDlg").isHidden());
    await reopen();
    // The wiring plan opens over the assistant; Escape closes only the plan.
    await page.click("#wizDlg .wiringOpen");
    assert.ok(await page.locator("#wiringDlg").isVisible());
    await page.keyboard.press("Escape");
    assert.ok(await page.locator("#wiringDlg").isHidden());
    assert.ok(await page.locator("#wizDlg").isVisible());
    await page.mouse.click(5, 450);
    assert.ok(await page.locator("#wizDlg").isHidden());
    assert.equal((await storage(page))["ravik-setup-done"], "later");
  },
  { seedFirstRun: false },
);
