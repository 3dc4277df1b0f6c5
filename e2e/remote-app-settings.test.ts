// The remote control's settings block and offer handling against a stand-in helper: PIN rules,
// addresses and error texts, the QR code as a camera reads it, refused and expiring offers.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import type { Browser, Page } from "playwright-core";
import { tone, writeWav } from "./audio";
import { logLines, openApp, launchRemote, type Opened } from "./remote-app-kit";
import { StandIn, type Answer, type Recorded } from "./standin";

const dir = mkdtempSync(join(tmpdir(), "ravik-remote-set-"));
const URLS = ["https://192.168.178.23:8739/", "https://10.0.0.5:8739/"];
let browser: Browser;
let stand: StandIn;

before(async () => {
  [browser, stand] = await Promise.all([launchRemote(writeWav(join(dir, "rx.wav"), tone(1000, 1))), StandIn.start()]);
});
after(async () => {
  await browser?.close();
  await stand?.close();
  rmSync(dir, { recursive: true, force: true });
});

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const configs = () => stand.requests.filter((r) => r.path === "/remote/config").map((r) => JSON.parse(r.body) as { on: boolean; pin: string });
const polls = () => stand.requests.filter((r) => r.path === "/remote/poll");

// Answers by path; a test replaces what it needs.
let routes: Record<string, (r: Recorded) => Answer> = {};
function serve(over: Record<string, (r: Recorded) => Answer>): void {
  stand.requests.length = 0;
  routes = {
    "/remote/config": () => ({ body: { on: true, urls: URLS, port: 8739, error: "" } }),
    "/remote/poll": () => "hang",
    ...over,
  };
  stand.answer = (r) => (routes[r.path.split("?")[0]!] ?? (() => ({ body: { ok: true } })))(r);
}

async function withApp(storage: Record<string, string>, fn: (app: Opened) => Promise<void>, waitPoll = true): Promise<void> {
  const app = await openApp(browser, { base: stand.url, port: stand.port }, { storage, connect: false, waitPoll });
  try {
    await fn(app);
    assert.deepEqual(app.errors.filter((e) => !/Failed to load resource/.test(e)), []);
    assert.deepEqual(app.blocked, []);
  } finally {
    await app.context.close();
  }
}

// What zbarimg reads from the QR canvas as shown on screen.
async function scan(page: Page): Promise<string> {
  const file = join(dir, `qr-${Date.now()}.png`);
  const box = await page.locator("#remoteQr").boundingBox();
  assert.deepEqual([box?.width, box?.height], [168, 168]);
  await page.locator("#remoteQr").screenshot({ path: file });
  return new Promise((resolve, reject) =>
    execFile("zbarimg", ["--nodbus", "-q", "--raw", file], (err, out) => (err ? reject(err) : resolve(out.trim()))),
  );
}

async function openBlock(page: Page): Promise<void> {
  await page.evaluate(() => {
    document.getElementById("setPanel")!.hidden = false;
    document.getElementById("setRemote")!.classList.remove("folded");
  });
}

test("a five-digit PIN is replaced; addresses, QR code, Neue PIN; the PIN reaches no log", async () => {
  serve({});
  await withApp({ "ravik-remote-pin": "12345" }, async ({ page }) => {
    await page.waitForFunction(() => document.querySelectorAll("#remoteUrl b").length === 2, undefined, { timeout: 8000 });
    const pin = (await page.textContent("#remotePin"))!;
    assert.match(pin, /^\d{6}$/);
    assert.equal(await page.evaluate(() => localStorage.getItem("ravik-remote-pin")), pin);
    assert.deepEqual(configs()[0], { on: true, pin });
    assert.deepEqual(await page.$$eval("#remoteUrl b", (bs) => bs.map((b) => b.textContent)), URLS);
    await openBlock(page);
    assert.equal(await scan(page), URLS[0] + "#pin=" + pin);
    assert.equal(await page.textContent("#remoteState"), "Kein Mobiltelefon verbunden.");
    assert.ok((await logLines(page)).some((l) => l.endsWith("Fernbedienung an: " + URLS.join(" "))));
    await page.click("#remotePinNew");
    await page.waitForFunction((old) => document.getElementById("remotePin")?.textContent !== old, pin);
    const pin2 = (await page.textContent("#remotePin"))!;
    await page.waitForFunction(() => true);
    await sleep(300);
    assert.deepEqual(configs().at(-1), { on: true, pin: pin2 });
    assert.equal(await scan(page), URLS[0] + "#pin=" + pin2);
    // the switch: off hides the box and tells the helper, on again shows the warning
    await page.click("#remoteOn");
    await page.waitForFunction(() => document.getElementById("remoteBox")!.hidden);
    await sleep(300);
    assert.deepEqual(configs().at(-1), { on: false, pin: pin2 });
    assert.equal(await page.evaluate(() => localStorage.getItem("ravik-remote-on")), "0");
    await page.click("#remoteOn");
    await page.waitForFunction(() => !document.getElementById("remoteBox")!.hidden);
    const toasts = await page.evaluate(() => (window as any).kit.toasts as string[]);
    assert.ok(toasts.includes("Fernbedienung an. Nur benutzen, wenn du direkt beim Funkgerät bist und es jederzeit unter Kontrolle hast."));
    const seen = [...(await logLines(page)), ...(await page.evaluate(() => (window as any).kit.toasts as string[]))].join("\n");
    assert.ok(!seen.includes(pin) && !seen.includes(pin2), "the PIN stays out of log and toasts");
  });
});

test("block texts: helper error in red, no home network, no helper; no QR code and no polling then", async () => {
  const rows: Array<[string, Answer, string, boolean]> = [
    ["port taken", { body: { on: false, urls: null, port: 8739, error: "Port 8739 belegt: address in use" } }, "Port 8739 belegt: address in use", true],
    ["no home network", { body: { on: true, urls: null, port: 8739, error: "" } }, "Kein Heimnetz gefunden (WLAN/LAN-Verbindung des PC?).", false],
    ["helper unreachable", "fail", "Helfer nicht erreichbar – die Fernbedienung braucht Ravik.exe.", true],
    ["markup in an error", { body: { on: false, error: "<img src=x onerror=alert(1)>" } }, "<img src=x onerror=alert(1)>", true],
  ];
  for (const [name, answer, text, red] of rows) {
    serve({ "/remote/config": () => answer });
    await withApp({}, async ({ page }) => {
      await page.waitForFunction((t) => document.getElementById("remoteUrl")?.textContent === t, text, { timeout: 8000 });
      assert.equal(await page.isVisible("#remoteQr"), false, name);
      assert.equal(await page.locator("#remoteUrl img").count(), 0, name);
      const colour = await page.$eval("#remoteUrl", (e) => (e.firstElementChild ? getComputedStyle(e.firstElementChild).color : ""));
      assert.equal(colour === "rgb(229, 83, 75)", red, name + ": " + colour);
      if (name !== "no home network") {
        await sleep(500);
        assert.equal(polls().length, 0, name + ": no poll loop");
      }
    }, false);
  }
});

test("offers: a refused SDP and an expiring answer end the attempt, polling goes on; Neue PIN ends a session", async () => {
  let offer: { id: string; sdp: string; from: string } | null = { id: "bad1", sdp: "v=0 kaputt", from: "192.168.178.40" };
  let answer: Answer = { body: { ok: false, error: "Anfrage abgelaufen" } };
  serve({
    "/remote/poll": () => {
      const o = offer;
      offer = null;
      return o ? { body: o } : { body: {} };
    },
    "/remote/answer": () => answer,
  });
  await withApp({}, async ({ page }) => {
    const lines = () => logLines(page);
    await page.waitForFunction(() => (window as any).kit.logLines().some((l: string) => l.includes("Verbindungswunsch ungültig (")), undefined, {
      timeout: 8000,
    });
    const n = polls().length;
    await sleep(500);
    assert.ok(polls().length > n, "polling goes on");
    // a real offer from a peer in the page; the answer is refused, then never answered
    const sdp = await page.evaluate(async () => {
      const pc = new RTCPeerConnection();
      pc.createDataChannel("ctl");
      await pc.setLocalDescription(await pc.createOffer());
      return pc.localDescription!.sdp;
    });
    for (const [name, a] of [["refused", { body: { ok: false, error: "Anfrage abgelaufen" } }], ["no answer", "hang"]] as const) {
      const before = (await lines()).filter((l) => l.includes("Verbindungswunsch abgelaufen.")).length;
      answer = a as Answer;
      offer = { id: "id-" + name, sdp, from: "192.168.178.41" };
      await page.waitForFunction(
        (b) => (window as any).kit.logLines().filter((l: string) => l.includes("Fernbedienung: Verbindungswunsch abgelaufen.")).length > b,
        before,
        { timeout: 12_000 },
      );
      assert.equal(await page.evaluate(() => (window as any).kit.remote.remote.cur), null, name + ": session ended");
    }
    // an accepted answer leaves a session; Neue PIN ends it
    answer = { body: { ok: true } };
    offer = { id: "ok", sdp, from: "192.168.178.42" };
    await page.waitForFunction(() => (window as any).kit.remote.remote.cur?.stT !== undefined, undefined, { timeout: 8000 });
    await page.evaluate(() => document.getElementById("remotePinNew")!.click());
    assert.equal(await page.evaluate(() => (window as any).kit.remote.remote.cur), null);
  });
});

test("a poll reply other than a JSON object counts as failed: the next poll waits 3 s", async () => {
  const at: number[] = [];
  serve({
    "/remote/poll": () => {
      at.push(Date.now());
      return at.length === 1 ? { body: "[1]" } : at.length === 2 ? { status: 500, body: { error: "x" } } : "hang";
    },
  });
  await withApp({}, async () => {
    const until = Date.now() + 12_000;
    while (at.length < 3 && Date.now() < until) await sleep(100);
    assert.equal(at.length, 3);
    assert.ok(at[1]! - at[0]! >= 2900 && at[2]! - at[1]! >= 2900, JSON.stringify([at[1]! - at[0]!, at[2]! - at[1]!]));
  });
});
