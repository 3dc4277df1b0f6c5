// QRZ logbook in the whole page against the real helper and the HTTPS stand-in: pending uploads
// that survive a stopped helper and a reload, synchronisation, refusals, retries, the download
// merge, the 10.000 cap and an old helper without /qrzfetch.
import assert from "node:assert/strict";
import { after, before } from "node:test";
import type { BrowserContext, Page } from "playwright-core";
import { browserSuite } from "./harness";
import { Helper } from "./helper";
import { QrzStandIn } from "./qrz-standin";

let qs: QrzStandIn;
const env: Record<string, string> = {};
before(async () => {
  qs = await QrzStandIn.start();
  Object.assign(env, qs.helperEnv);
});
after(async () => qs?.close());
const { test } = browserSuite({ helperEnv: env });

const KEY = "ABCD-1234-EF56-7890";

type Entry = Record<string, unknown>;
const stored = (page: Page) => page.evaluate(() => JSON.parse(localStorage.getItem("ravik-log") ?? "[]")) as Promise<Entry[]>;

// Every pop-up text, in order.
async function recordToasts(context: BrowserContext): Promise<void> {
  await context.addInitScript(() => {
    const w = window as unknown as { __toasts: string[] };
    w.__toasts = [];
    document.addEventListener("DOMContentLoaded", () => {
      const t = document.getElementById("toast")!;
      new MutationObserver(() => w.__toasts.push(t.textContent ?? "")).observe(t, { childList: true, characterData: true, subtree: true });
    });
  });
}
const toasts = (page: Page) => page.evaluate(() => (window as unknown as { __toasts: string[] }).__toasts);
async function waitToast(page: Page, re: RegExp, timeout = 15_000): Promise<string> {
  const h = await page.waitForFunction((src) => (window as any).__toasts.find((t: string) => new RegExp(src).test(t)), re.source, { timeout });
  return (await h.jsonValue()) as string;
}

async function settings(page: Page, values: Record<string, string | boolean>): Promise<void> {
  await page.evaluate((v) => {
    for (const [id, x] of Object.entries(v)) {
      const i = document.getElementById(id) as HTMLInputElement;
      if (typeof x === "boolean") i.checked = x;
      else i.value = x;
      i.dispatchEvent(new Event("input"));
      i.dispatchEvent(new Event("change"));
    }
  }, values);
}

async function qrzMenu(page: Page, item: string): Promise<void> {
  if ((await page.getAttribute("body", "class"))?.includes("logOnly") !== true) await page.click('[data-view-btn="log"]');
  await page.click("#qrzMenuBtn");
  await page.click(`#qrzMenu button:has-text("${item}")`);
}

async function seed(context: BrowserContext, log: Entry[]): Promise<void> {
  await context.addInitScript((text) => {
    if (sessionStorage.getItem("log")) return;
    localStorage.setItem("ravik-log", text);
    sessionStorage.setItem("log", "1");
  }, JSON.stringify(log));
}

const entry = (call: string, t: string, o: Entry = {}): Entry => ({ t, call, grid: "", freq: 14250000, mode: "SSB", sent: "59", rcvd: "59", my: "Q1TEST", myGrid: "JO31", ...o });

function freshStandIn(): void {
  qs.requests.length = 0;
  qs.records.length = 0;
  qs.extraIds = [];
  qs.faults = [];
  qs.entities = true;
}

test("logged while the helper is stopped: offen over a reload, then one synchronisation uploads all three; the next is 'alles aktuell'", async ({ page, context, openApp, helper, allowErrors }) => {
  freshStandIn();
  allowErrors(/Failed to load resource/); // the stopped helper
  await recordToasts(context);
  const gone = await Helper.start(qs.helperEnv);
  await openApp();
  await settings(page, { myCall: "Q1TEST", myGrid: "JO31", bridgePort: String(gone.port), qrzKey: KEY, qrzAuto: true });
  await gone.stop();
  await page.click('[data-view-btn="ssb"]');
  for (const call of ["DL1AAA", "DL2BBB", "DL3CCC"]) {
    await page.click("#qsoOpen");
    await page.fill("#qsoCall", call);
    await page.fill("#qsoMhz", "14.250");
    await page.click("#qsoSave");
    await page.waitForFunction((c) => JSON.parse(localStorage.getItem("ravik-log") ?? "[]").some((e: { call: string; qrz?: string }) => e.call === c && e.qrz === "offen"), call);
  }
  await waitToast(page, /^Helfer nicht erreichbar – das QSO bleibt für den QRZ-Upload vorgemerkt\.$/);
  await page.reload();
  assert.deepEqual((await stored(page)).map((e) => e.qrz), ["offen", "offen", "offen"]);
  await page.click('[data-view-btn="log"]');
  assert.match((await page.textContent("#logvStats")) ?? "", /QRZ: 3 offen/);

  await settings(page, { bridgePort: String(helper.port) });
  await qrzMenu(page, "Jetzt synchronisieren");
  assert.equal(await waitToast(page, /^QRZ-Abgleich: \d/), "QRZ-Abgleich: 3 von 3 hochgeladen.");
  assert.deepEqual((await stored(page)).map((e) => e.qrz), ["ok", "ok", "ok"]);
  assert.equal(qs.apiRequests("INSERT").length, 3);
  assert.equal(qs.records.length, 3);
  assert.ok(qs.apiRequests("INSERT").every((r) => r.headers["user-agent"] === "Ravik-CAT/2.0 (Q1TEST)"));
  assert.equal((await stored(page)).length, 3, "the downloaded copies merge into the local entries");
  assert.ok(!helper.output.includes(KEY));

  qs.requests.length = 0;
  await page.evaluate(() => ((window as any).__toasts.length = 0));
  await qrzMenu(page, "Jetzt synchronisieren");
  assert.equal(await waitToast(page, /^QRZ-Abgleich: \S/), "QRZ-Abgleich: alles aktuell.");
  assert.deepEqual(qs.apiRequests().map((r) => r.form.OPTION ?? r.form.ACTION), ["TYPE:LOGIDS"]);
});

test("pending upload: a duplicate is ok without a word, a refusal is 'fehler' with a pop-up; imported entries stay home", async ({ page, context, openApp, helper }) => {
  freshStandIn();
  await recordToasts(context);
  qs.addRecord("<CALL:6>DL4DUP <QSO_DATE:8>20261101 <TIME_ON:6>101500 <EOR>");
  await seed(context, [
    entry("DL4DUP", "2026-11-01T10:15:00.000Z"),
    entry("REFUSE", "2026-11-01T10:20:00.000Z", { qrz: "fehler" }),
    entry("DL5IMP", "2026-11-01T10:25:00.000Z", { imp: 1 }),
  ]);
  await openApp();
  await settings(page, { myCall: "Q1TEST", qrzKey: KEY });
  await qrzMenu(page, "Upload zu QRZ …");
  assert.equal(await waitToast(page, /^QRZ-Logbuch: \d+ von/), "QRZ-Logbuch: 1 von 2 QSOs übertragen.");
  const t = await toasts(page);
  assert.ok(t.includes("QRZ-Logbuch: REFUSE nicht übertragen (wrong band for mode)."), t.join("\n"));
  assert.ok(!t.some((x) => /DL4DUP/.test(x)), "the duplicate passes silently");
  assert.deepEqual((await stored(page)).map((e) => [e.call, e.qrz]), [["DL4DUP", "ok"], ["REFUSE", "fehler"], ["DL5IMP", undefined]]);
  assert.deepEqual(qs.apiRequests("INSERT").map((r) => /<CALL:\d+>(\w+)/.exec(r.form.ADIF!)![1]), ["DL4DUP", "REFUSE"]);
  assert.ok(!helper.output.includes(KEY));
});

test("download: 503 twice then the list; a matching QRZ record keeps the local name and marks it ok; the newest 10.000 of 10001", async ({ page, context, openApp }) => {
  freshStandIn();
  await recordToasts(context);
  await page.clock.install();
  // Real records get high numbers; the service lists 9999 more below them.
  (qs as unknown as { nextId: number }).nextId = 100_000;
  qs.addRecord("<CALL:6>DL6MAT <NAME:4>Otto <QSO_DATE:8>20261101 <TIME_ON:4>1201 <FREQ:9>14.251000 <MODE:3>SSB <QRZCOM_QSO_UPLOAD_STATUS:1>Y <EOR>");
  qs.addRecord("<CALL:6>DL7NEW <NAME:5>Grete <QSO_DATE:8>20261102 <TIME_ON:6>080000 <BAND:3>40M <MODE:2>CW <EOR>");
  qs.extraIds = Array.from({ length: 9999 }, (_, i) => i + 1);
  await seed(context, [entry("DL6MAT", "2026-11-01T12:01:30.000Z", { name: "Hans" })]);
  await openApp();
  await settings(page, { myCall: "Q1TEST", qrzKey: KEY });
  qs.faults = [{ status: 503 }, { status: 503 }];
  await qrzMenu(page, "Download von QRZ …");
  for (let i = 0; i < 40 && qs.apiRequests("FETCH").length < 3; i++) {
    await page.clock.fastForward(5100);
    await new Promise((r) => setTimeout(r, 100));
  }
  const msg = await waitToast(page, /^QRZ-Logbuch (geladen|komplett|laden)/, 60_000);
  assert.equal(msg, "QRZ-Logbuch geladen (die neuesten 10.000): 2 QSOs – 1 neu übernommen, 1 schon vorhanden.");
  const fetches = qs.apiRequests("FETCH").map((r) => r.form.OPTION!);
  assert.deepEqual(fetches.slice(0, 3), ["TYPE:LOGIDS", "TYPE:LOGIDS", "TYPE:LOGIDS"]);
  const asked = fetches.slice(3).flatMap((o) => o.slice("LOGIDS:".length).split("+").map(Number));
  assert.equal(asked.length, 10000);
  assert.deepEqual([Math.min(...asked), fetches.length - 3], [2, 40], "number 1, the oldest, stays behind");
  const log = await stored(page);
  assert.deepEqual(log.map((e) => [e.call, e.name, e.qrz]), [["DL6MAT", "Hans", "ok"], ["DL7NEW", "Grete", "ok"]]);
  const ids = await page.evaluate(() => JSON.parse(localStorage.getItem("ravik-qrz-ids") ?? "[]").length);
  assert.equal(ids, 10000);
});

test("a helper without /qrzfetch ends the download at once; percent-escaped ADIF is read", async ({ page, context, openApp, allowErrors }) => {
  freshStandIn();
  allowErrors(/Failed to load resource/); // the 404
  await recordToasts(context);
  await openApp();
  await settings(page, { myCall: "Q1TEST", qrzKey: KEY });
  let asked = 0;
  await page.route("**/qrzfetch", (r) => {
    asked++;
    return r.fulfill({ status: 404, contentType: "application/json", body: '{"error":"not found"}' });
  });
  await qrzMenu(page, "Download von QRZ …");
  assert.equal(await waitToast(page, /^QRZ-Logbuch laden/), "QRZ-Logbuch laden abgebrochen: Der Helfer ist zu alt – bitte die neue Ravik.exe benutzen.");
  assert.equal(asked, 1);
  await page.unroute("**/qrzfetch");

  qs.entities = false;
  qs.addRecord("<CALL:5>F1ABC <NAME:9>José & Co <QSO_DATE:8>20261103 <TIME_ON:4>0900 <BAND:3>20M <MODE:3>FT8 <EOR>");
  await qrzMenu(page, "Download von QRZ …");
  assert.equal(await waitToast(page, /^QRZ-Logbuch komplett/), "QRZ-Logbuch komplett geladen: 1 QSO – 1 neu übernommen.");
  assert.deepEqual((await stored(page)).map((e) => [e.call, e.name, e.qrz, e.imp]), [["F1ABC", "José & Co", "ok", 1]]);
});

test("automatic synchronisation: a stored time in the future (clock set back) counts as due", async ({ page, context, openApp }) => {
  freshStandIn();
  const ahead = Date.now() + 86_400_000;
  await context.addInitScript((at) => {
    if (sessionStorage.getItem("sync")) return;
    localStorage.setItem("ravik-qrz-sync", "1");
    localStorage.setItem("ravik-qrz-sync-at", String(at));
    sessionStorage.setItem("sync", "1");
  }, ahead);
  await page.clock.install();
  await openApp();
  const hidden = () => page.$eval("#txQrzUp", (b) => (b as HTMLElement).hidden);
  assert.equal(await hidden(), true, "no upload button without a key");
  await settings(page, { myCall: "Q1TEST", qrzKey: KEY });
  assert.equal(await hidden(), false);
  await page.clock.fastForward(31_000);
  await page.waitForFunction((a) => Number(localStorage.getItem("ravik-qrz-sync-at")) < a, ahead);
  assert.deepEqual(qs.apiRequests().map((r) => r.form.OPTION), ["TYPE:LOGIDS"]);
});
