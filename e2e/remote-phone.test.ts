// The phone page as the helper's home-network server delivers it, and the helper's relay seen
// from the page: icon filled in, PIN checks and lock-out texts, and the PIN kept out of the log.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import type { Browser } from "playwright-core";
import { launchPhoneBrowser, openAppPeer, openPhone, PIN, RemoteHelper } from "./pages/phone-kit";

let browser: Browser;
let helper: RemoteHelper;

before(async () => {
  [browser, helper] = await Promise.all([launchPhoneBrowser(), RemoteHelper.start()]);
});

after(async () => {
  await browser?.close();
  helper?.stop();
  assert.ok(!helper.output.includes(PIN), "the PIN never appears in the helper's output");
});

test("the page is served uncached with the icon filled in", async () => {
  const { context, page } = await openPhone(browser, helper, { hash: "" });
  try {
    const r = await page.request.get(helper.phoneBase + "/");
    assert.equal(r.headers()["cache-control"], "no-store");
    const html = await r.text();
    assert.ok(!html.includes("__ICON__"));
    assert.match(await page.getAttribute('link[rel="apple-touch-icon"]', "href") ?? "", /^data:image\/png;base64,iVBORw0KGgo/);
    assert.equal(await page.getAttribute('link[rel="stylesheet"]', "href"), "/r/fonts.css");
    assert.equal(await page.inputValue("#pin"), "", "nothing stored, nothing in the address");
    // The application page's embedded fonts reach the phone: Barlow 400/600/700 and the pixel font.
    const css = await (await page.request.get(helper.phoneBase + "/r/fonts.css")).text();
    const faces = [...css.matchAll(/font-family: '([^']+)';[^}]*font-weight: (\d+);\s*src: url\(data:font\/woff2;base64,[A-Za-z0-9+/=]{1000,}\)/g)];
    assert.deepEqual(faces.map((m) => `${m[1]} ${m[2]}`), ["Barlow 400", "Barlow 600", "Barlow 700", "AtariST Ravik 400"]);
    await page.waitForFunction(() => document.fonts.check("48px 'AtariST Ravik'") && document.fonts.check("15px Barlow"));
  } finally {
    await context.close();
  }
});

test("wrong PIN, then the right one answered by the application through the helper", async () => {
  const { context, page } = await openPhone(browser, helper, { hash: "" });
  const appContext = await browser.newContext();
  try {
    await page.fill("#pin", "135790");
    await page.press("#pin", "Enter");
    await page.waitForFunction(() => document.getElementById("msg")?.textContent === "PIN falsch.");
    assert.match(helper.output, /Fernbedienung: falsche PIN von 127\.0\.0\.1/);

    const app = await openAppPeer(appContext, helper);
    const answered = app.answer();
    await page.fill("#pin", PIN);
    await page.press("#pin", "Enter");
    assert.equal((await answered).ok, true);
    await page.waitForFunction(() => document.getElementById("connText")?.textContent === "verbunden", null, { timeout: 8000 });
    assert.match(helper.output, /Fernbedienung: Verbindungswunsch von 127\.0\.0\.1/);
    // reloading starts offline with the answered PIN filled in
    await page.reload();
    assert.equal(await page.textContent("#connText"), "getrennt");
    assert.equal(await page.inputValue("#pin"), PIN);
  } finally {
    await context.close();
    await appContext.close();
  }
});

// Last in the file: it locks 127.0.0.1 out for five minutes.
test("after five wrong PINs the helper's lock-out text is shown, also for the right PIN", async () => {
  const { context, page } = await openPhone(browser, helper, { hash: "#pin=000001" });
  try {
    // five wrong PINs within five minutes, counting the earlier tests'
    const earlier = helper.output.match(/falsche PIN von/g)?.length ?? 0;
    for (let i = earlier; i < 5; i++) {
      await page.evaluate(() => (document.getElementById("msg")!.textContent = ""));
      await page.click("#connect");
      await page.waitForFunction(() => document.getElementById("msg")?.textContent === "PIN falsch.");
    }
    await page.fill("#pin", PIN);
    await page.click("#connect");
    await page.waitForFunction(() => document.getElementById("msg")?.textContent === "Zu viele falsche PINs – bitte 5 Minuten warten.");
    assert.equal(await page.isVisible("#login"), true);
  } finally {
    await context.close();
  }
});
