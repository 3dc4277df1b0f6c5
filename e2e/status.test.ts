// Status line, window controls and the version check in the browser, against the real helper
// and a stand-in for the maker's version endpoint.
import assert from "node:assert/strict";
import { after, before } from "node:test";
import type { BrowserContext, Page } from "playwright-core";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { bundlePage, ROOT } from "../scripts/pages/build";
import { browserSuite, shot } from "./harness";
import { StandIn } from "./standin";
import { freeTcpPort } from "./helper";

const { test } = browserSuite();
let maker: StandIn;
before(async () => {
  maker = await StandIn.start();
});
after(async () => {
  await maker.close();
});

const recordToasts = () => {
  const seen: string[] = [];
  (window as unknown as { __toasts: string[] }).__toasts = seen;
  new MutationObserver(() => {
    const t = document.getElementById("toast")?.textContent ?? "";
    if (t && t !== seen.at(-1)) seen.push(t);
  }).observe(document, { subtree: true, childList: true, characterData: true });
};
const toasts = (page: Page) => page.evaluate(() => (window as unknown as { __toasts: string[] }).__toasts);
const line = (page: Page) => page.locator("#statusLine").evaluate((l) => [...l.querySelectorAll("[data-st]")].map((b) => b.textContent).join(" | "));

async function useMaker(context: BrowserContext, storage: Record<string, string> = {}): Promise<void> {
  await context.addInitScript(
    ([base, storage]) => {
      (globalThis as unknown as { __ravikConfig: unknown }).__ravikConfig = { makerBase: base };
      if (!sessionStorage.getItem("upd-seeded")) {
        for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
        sessionStorage.setItem("upd-seeded", "1");
      }
    },
    [maker.url + "/app", storage] as const,
  );
  await context.addInitScript(recordToasts);
}

const switchOn = (page: Page, id: string) =>
  page.evaluate((id) => {
    const c = document.getElementById(id) as HTMLInputElement;
    c.checked = true;
    c.dispatchEvent(new Event("change"));
  }, id);

test("status line: helper unknown until asked, GridTracker only with gtOn, no redraw while nothing changes", async ({ page, openApp }) => {
  await openApp();
  await page.waitForSelector('[data-st="br"]');
  assert.equal(await line(page), "Ravik getrennt | Helfer | Uhr ? | Dekoder aus | Panorama aus | QRZ aus | PSK aus | SWR – | ⌨");
  assert.equal(await page.locator('[data-st="br"]').getAttribute("class"), "st");
  await switchOn(page, "pskOn");
  await page.waitForFunction(() => document.querySelector('[data-st="br"]')?.className === "st ok");
  assert.equal(await page.locator('[data-st="psk"]').getAttribute("class"), "st ok");
  const mutations = await page.evaluate(
    () =>
      new Promise<number>((res) => {
        let n = 0;
        const o = new MutationObserver((m) => (n += m.length));
        o.observe(document.getElementById("statusLine")!, { subtree: true, childList: true, characterData: true, attributes: true });
        setTimeout(() => (o.disconnect(), res(n)), 3300);
      }),
  );
  assert.equal(mutations, 0);
  await switchOn(page, "gtOn");
  await page.waitForFunction(() => document.querySelector('[data-st="gt"]')?.textContent === "GridTracker");
});

test("minimize without a window: the helper's reason and the key hint", async ({ page, context, openApp }) => {
  await context.addInitScript(recordToasts);
  await openApp();
  await page.click("#minBtn");
  await page.waitForFunction(() => (window as unknown as { __toasts: string[] }).__toasts.length > 0);
  assert.deepEqual(await toasts(page), ["App-Fenster nicht gefunden. Sonst: Windows-Taste + ↓ oder Windows-Taste + D."]);
});

test("quit: one click arms for 4 s and stops nothing", async ({ page, openApp, helper }) => {
  await page.clock.install();
  await openApp();
  await page.click("#quitBtn");
  assert.equal(await page.locator("#quitBtn").textContent(), "Wirklich?");
  assert.equal(await page.locator("#quitBtn").getAttribute("title"), "Nochmal klicken zum Beenden");
  await page.clock.runFor(4100);
  assert.equal(await page.locator("#quitBtn").textContent(), "Beenden");
  assert.equal((await fetch(helper.base + "/status")).status, 200);
});

test("version check: newer, same, hostile, failing and hanging endpoints; no cookie or Referer", async ({ page, context, openApp, allowErrors }) => {
  allowErrors(/status of 500/);
  await useMaker(context);
  await page.clock.install();
  await openApp();
  await context.addCookies([{ name: "c", value: "1", url: maker.url }]);
  await page.click("#setBtn");
  await page.click("#setAbout h3");
  const ask = async () => {
    const n = (await toasts(page)).length;
    await page.click("#updNow");
    // Fake time in steps: a real answer arrives at once, a hanging one times out after 10 s.
    for (let ms = 0; ms <= 10_500 && (await toasts(page)).length === n; ms += 250) {
      await page.clock.runFor(250);
      await page.waitForTimeout(10);
    }
    return (await toasts(page)).at(-1);
  };
  const last = () => page.evaluate(() => localStorage.getItem("ravik-upd-last"));

  maker.answer = () => ({ body: { ver: "5.90" } });
  assert.equal(await ask(), "Neue Version 5.90 verfügbar – Hinweis unter Einstellungen → Über.");
  assert.equal(await page.locator("#updNew").textContent(), "Neue Version 5.90 verfügbar – zur Download-Seite");
  assert.equal(await page.locator("#updNew a").getAttribute("href"), maker.url + "/app/download");
  const stamp = await last();
  assert.ok(stamp);

  maker.answer = () => ({ body: { ver: "2.0" } });
  assert.equal(await ask(), "Du hast die neueste Version (2.0).");

  for (const bad of [{ body: { ver: '9.0<img src=x onerror="document.title=1">' } }, { body: { ver: 9.1 } }, { body: "kein JSON" }, { status: 500, body: { ver: "9.0" } }, "hang" as const]) {
    await page.evaluate((s) => localStorage.setItem("ravik-upd-last", s!), stamp);
    maker.answer = () => bad;
    assert.equal(await ask(), "Der Versionsserver hat nicht geantwortet.", JSON.stringify(bad));
    assert.equal(await last(), stamp);
    assert.equal(await page.locator("#updNew img").count(), 0);
  }
  assert.equal(await page.title(), "Ravik Connect");
  for (const r of maker.requests) {
    assert.equal(r.path, "/app/version.json");
    assert.equal(r.headers.cookie, undefined);
    assert.equal(r.headers.referer, undefined);
  }
});

for (const [name, ageH, asks] of [["19 h ago", 19, false], ["21 h ago", 21, true], ["in the future", -5, true]] as const) {
  test(`version check at start: last check ${name}`, async ({ page, context, openApp }) => {
    const before = maker.requests.length;
    maker.answer = () => ({ body: { ver: "2.0" } });
    await useMaker(context, { "ravik-upd": "1", "ravik-upd-last": String(Date.now() - ageH * 3600_000) });
    await page.clock.install();
    await openApp();
    await page.clock.runFor(8100);
    await page.waitForTimeout(300);
    assert.equal(maker.requests.length > before, asks);
  });
}

test("one toast per new version when not asked", async ({ page, context, openApp }) => {
  maker.answer = () => ({ body: { ver: "7.1" } });
  await useMaker(context, { "ravik-upd": "1" });
  await page.clock.install();
  await openApp();
  await page.clock.runFor(8100);
  await page.waitForFunction(() => (window as unknown as { __toasts: string[] }).__toasts.some((t) => t.startsWith("Neue Version 7.1")));
  await page.evaluate(() => localStorage.removeItem("ravik-upd-last"));
  await page.reload();
  await page.clock.runFor(8100);
  await page.waitForFunction(() => localStorage.getItem("ravik-upd-last") !== null);
  assert.ok(!(await toasts(page)).some((t) => t.startsWith("Neue Version")));
});

test("news notice: none on a fresh start, after an update 900 ms after start", async ({ page, context, openApp }) => {
  await openApp();
  await page.waitForTimeout(1000);
  assert.ok(await page.locator("#newsDlg").isHidden());
  assert.equal(await page.evaluate(() => localStorage.getItem("ravik-seen-ver")), "2.0");
  await page.evaluate(() => {
    localStorage.setItem("ravik-setup-done", "later");
    localStorage.setItem("ravik-seen-ver", "1.9");
  });
  await page.reload();
  await page.waitForSelector("#newsDlg:not([hidden])");
  assert.equal(await page.locator("#newsHead").textContent(), "Was ist neu in V2.0");
  await page.keyboard.press("Escape");
  assert.equal(await page.evaluate(() => localStorage.getItem("ravik-seen-ver")), "2.0");
  void context;
}, { seedFirstRun: false });

for (const [zone, date, want] of [
  ["Europe/Berlin", "2026-01-15T12:00:00Z", "13:00:00 MEZ"],
  ["Europe/Berlin", "2026-07-15T12:00:00Z", "14:00:00 MESZ"],
  ["Europe/Moscow", "2026-07-15T12:00:00Z", "15:00:00 Ortszeit"],
] as const) {
  test(`header clock in ${zone} on ${date.slice(0, 10)}: ${want}`, async ({ page, openApp }) => {
    await page.clock.install({ time: new Date(date).getTime() - 1000 });
    await page.clock.pauseAt(new Date(date));
    await openApp();
    assert.equal(await page.locator("#hdrClock").textContent(), "12:00:00 UTC");
    assert.equal(await page.locator("#hdrLocal").textContent(), want);
    await page.clock.runFor(1010); // the next tick lands 5 ms after the full second
    assert.equal(await page.locator("#hdrClock").textContent(), "12:00:01 UTC");
  }, { timezoneId: zone });
}

test("sun mode by button and setting, kept over a reload; fonts and accent from the Darstellung block", async ({ page, openApp }) => {
  await openApp();
  const sun = () => page.evaluate(() => document.documentElement.classList.contains("sun"));
  assert.equal(await sun(), false);
  const dark = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  await page.click("#sunBtn");
  assert.equal(await sun(), true);
  assert.equal(await page.evaluate(() => localStorage.getItem("ravik-sun")), "1");
  assert.notEqual(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), dark);
  await page.click("#setBtn");
  await page.click("#setLooks h3");
  assert.ok(await page.isChecked("#sunOn"));
  await shot(page, "status-sun");
  await page.reload();
  assert.equal(await sun(), true);
  await page.click("#setBtn");
  if (await page.locator("#sunOn").isHidden()) await page.click("#setLooks h3");
  await page.uncheck("#sunOn");
  assert.equal(await sun(), false);
  assert.equal(await page.evaluate(() => localStorage.getItem("ravik-sun")), "0");

  const resized = page.evaluate(() => new Promise<boolean>((res) => window.addEventListener("resize", () => res(true), { once: true })));
  await page.selectOption("#fontDig", "pixel");
  assert.ok(await resized, "a font change fits the page like a resize");
  assert.equal(await page.evaluate(() => localStorage.getItem("ravik-font-dig")), "pixel");
  assert.match(await page.locator("#hdrClock").evaluate((c) => getComputedStyle(c).fontFamily), /^"AtariST Ravik"/);
  await page.selectOption("#accentSel", "gelb");
  assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue("--acc-text")), "#000");
  // Unknown stored choices fall back to the defaults.
  await page.evaluate(() => {
    localStorage.setItem("ravik-font-ui", "comic");
    localStorage.setItem("ravik-accent", "lila");
  });
  await page.reload();
  assert.equal(await page.inputValue("#fontUi"), "barlow");
  assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue("--acc")), "#ffb547");
  assert.match(await page.evaluate(() => getComputedStyle(document.body).fontFamily), /^Barlow/);
});

test("graphics hint: SwiftShader counts as no acceleration, the toast once ever after 4 s", async ({ page, context, openApp }) => {
  await context.addInitScript(() => {
    if (!sessionStorage.getItem("gpu-seeded")) {
      localStorage.setItem("ravik-setup-done", "1");
      localStorage.setItem("ravik-seen-ver", "2.0");
      sessionStorage.setItem("gpu-seeded", "1");
    }
  });
  await context.addInitScript(recordToasts);
  await page.clock.install();
  await openApp();
  const hint = "Grafikbeschleunigung im Browser ist aus – die App läuft dadurch langsamer. Hinweis unter Einstellungen → Über diese App.";
  await page.clock.runFor(3800);
  assert.ok(!(await toasts(page)).includes(hint));
  await page.clock.runFor(400);
  assert.deepEqual((await toasts(page)).filter((t) => t === hint), [hint]);
  assert.equal(await page.evaluate(() => localStorage.getItem("ravik-gpu-hint")), "1");
  assert.match((await page.locator("#gpuLine").textContent())!, /^Grafikbeschleunigung: aus \(.*SwiftShader.*\) – /);
  await page.reload();
  await page.clock.runFor(5000);
  assert.deepEqual(await toasts(page), []);
}, { seedFirstRun: false });

let filePage: Promise<string> | null = null;
// The application written to a file (with the page kit for the log), opened from disk.
async function openAsFile(context: BrowserContext, page: Page, port: number): Promise<void> {
  filePage ??= bundlePage({ entry: join(ROOT, "e2e/pages/cat.ts"), template: join(ROOT, "app/index.html") }).then((html) => {
    const path = join(mkdtempSync(join(tmpdir(), "ravik-file-")), "ravik-cat-control.html");
    writeFileSync(path, html);
    return pathToFileURL(path).href;
  });
  await context.grantPermissions(["local-network-access"]);
  await context.addInitScript((port) => localStorage.setItem("ravik-bridge-port", String(port)), port);
  await page.goto(await filePage);
}

test("opened as a file while the helper runs: the banner leads to the helper", async ({ page, context, helper }) => {
  await openAsFile(context, page, helper.port);
  await page.waitForSelector("#fileBanner");
  assert.equal(await page.locator("#fileBanner span").textContent(), "Die App ist als Datei geöffnet. So zeigt Chrome keine Soundkarten zur Auswahl. Der Helfer läuft – bitte die App über ihn öffnen.");
  assert.equal(await page.locator("#fileBanner a").textContent(), "Über den Helfer öffnen");
  assert.equal(await page.locator("#fileBanner a").getAttribute("href"), helper.base + "/");
  await page.click("#fileBanner .close");
  assert.equal(await page.locator("#fileBanner").count(), 0);
});

test("opened as a file, the helper too old to serve the page: a log line, no banner", async ({ page, context, allowErrors }) => {
  allowErrors(/status of 404/);
  const old = await StandIn.start();
  try {
    old.answer = (r) => (r.method === "HEAD" ? { status: 404 } : { body: { ok: true } });
    await openAsFile(context, page, old.port);
    const line = "Der Helfer läuft, liefert die App aber nicht aus (zu alte Version?) – bitte den Helfer erneuern.";
    await page.waitForFunction((l) => (window as any).kit.logLines().some((x: string) => x.endsWith(l)), line);
    assert.equal(await page.locator("#fileBanner").count(), 0);
    const probes = old.requests.map((r) => r.method + " " + r.path).filter((r) => r === "GET /status" || r.startsWith("HEAD"));
    assert.deepEqual(probes, ["GET /status", "HEAD /"]);
  } finally {
    await old.close();
  }
});

test("no helper: minimize names the key combinations, quit still covers the page and closes the window", async ({ page, context, openApp, allowErrors }) => {
  allowErrors(/ERR_CONNECTION_REFUSED/);
  const closed = await freeTcpPort();
  await context.addInitScript((p) => localStorage.setItem("ravik-bridge-port", String(p)), closed);
  await context.addInitScript(recordToasts);
  await openApp();
  await page.click("#minBtn");
  await page.waitForFunction(() => (window as unknown as { __toasts: string[] }).__toasts.length > 0);
  assert.deepEqual(await toasts(page), ["Minimieren geht über den Helfer, und der läuft nicht. Sonst: Windows-Taste + ↓ oder Windows-Taste + D."]);
  await page.evaluate(() => (window.close = () => ((window as unknown as { __closed: boolean }).__closed = true)));
  await page.click("#quitBtn");
  await page.click("#quitBtn");
  await page.waitForSelector("#quitCover");
  assert.deepEqual(await page.locator("#quitCover > *").allTextContents(), ["Beendet.", "Verbindung zum Ravik getrennt.", "Falls dieses Fenster offen bleibt: mit Alt+F4 schließen."]);
  assert.equal(await page.evaluate(() => (window as unknown as { __closed?: boolean }).__closed), true);
  await page.evaluate(() => {
    const mod = document.getElementById("logMod")!;
    if (mod.classList.contains("folded")) mod.querySelector<HTMLElement>(".cap")!.click();
  });
  await page.waitForFunction(() => document.getElementById("logBox")!.textContent!.includes("Helfer lief nicht (oder war nicht erreichbar)."));
});

// Last: the helper goes away.
test("quit: two clicks post /shutdown, log the helper's end, cover the page and close the window", async ({ page, openApp, helper, allowErrors }) => {
  allowErrors(/ERR_CONNECTION_REFUSED/);
  await openApp();
  await switchOn(page, "gtOn"); // the helper is asked every 5 s
  await page.evaluate(() => (window.close = () => ((window as unknown as { __closed: boolean }).__closed = true)));
  await page.click("#quitBtn");
  await page.click("#quitBtn");
  await page.waitForSelector("#quitCover");
  assert.deepEqual(await page.locator("#quitCover > *").allTextContents(), ["Beendet.", "Helfer geschlossen, Verbindung zum Ravik getrennt.", "Falls dieses Fenster offen bleibt: mit Alt+F4 schließen."]);
  assert.equal(await page.evaluate(() => (window as unknown as { __closed?: boolean }).__closed), true);
  await page.evaluate(() => {
    const mod = document.getElementById("logMod")!;
    if (mod.classList.contains("folded")) mod.querySelector<HTMLElement>(".cap")!.click();
  });
  await page.waitForFunction(() => document.getElementById("logBox")!.textContent!.includes("Helfer beendet."));
  await fetch(helper.base + "/status").then(
    () => assert.fail("helper still answers"),
    () => {},
  );
  await page.waitForFunction(() => document.querySelector('[data-st="br"]')?.textContent === "Helfer fehlt", null, { timeout: 8000 });
});
