// The real phone page in its own chromium process against the application on the fake set, over the
// real helper: connect time and the key-up bounds when the finger lifts, the page closes, or the
// phone's browser is killed or stopped. Every bound is read on the fake set's serial record.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { chromium, type Browser, type BrowserServer, type Page } from "playwright-core";
import { writeWav } from "./audio";
import { CHROMIUM, guard } from "./harness";
import { keys, launchRemote, openApp, PIN, pttFrames, RemoteHelper, type Opened } from "./remote-app-kit";

const dir = mkdtempSync(join(tmpdir(), "ravik-remote-real-"));
const IPHONE = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Mobile/15E148 Safari/604.1";
const BEAT_TEXT = "Kein Lebenszeichen vom Mobiltelefon – auf Empfang geschaltet.";

// 50-ms bursts once a second: the receive card plays 1 kHz, the phone's microphone 700 Hz.
function bursts(hz: number, seconds = 4, rate = 48000): Float32Array {
  const out = new Float32Array(seconds * rate);
  for (let s = 0; s < seconds; s++) {
    for (let i = 0; i < rate * 0.05; i++) out[s * rate + i] = 0.4 * Math.sin((2 * Math.PI * hz * i) / rate);
  }
  return out;
}

const rxWav = writeWav(join(dir, "rx.wav"), bursts(1000));
const micWav = writeWav(join(dir, "mic.wav"), bursts(700));
let appBrowser: Browser;

before(async () => {
  appBrowser = await launchRemote(rxWav);
});
after(async () => {
  await appBrowser?.close();
  rmSync(dir, { recursive: true, force: true });
});

interface PhoneProc {
  server: BrowserServer;
  browser: Browser;
  page: Page;
  pid: number;
  errors: string[];
}

// The phone's chromium runs as its own process group, so a test can kill or stop all of it.
async function startPhone(h: RemoteHelper): Promise<PhoneProc> {
  const server = await chromium.launchServer({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--autoplay-policy=no-user-gesture-required",
      "--use-fake-device-for-media-stream",
      "--use-fake-ui-for-media-stream",
      `--use-file-for-fake-audio-capture=${micWav}`,
      "--allow-loopback-in-peer-connection",
    ],
  });
  const browser = await chromium.connect(server.wsEndpoint());
  const context = await browser.newContext({
    ignoreHTTPSErrors: true, viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, userAgent: IPHONE,
  });
  await guard(context, { blocked: [], tiles: [] });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(`${h.lan}/#pin=${PIN}`);
  return { server, browser, page, pid: server.process().pid!, errors };
}

async function connect(p: PhoneProc): Promise<number> {
  const t0 = Date.now();
  await p.page.click("#connect");
  await p.page.waitForFunction(() => document.getElementById("connText")?.textContent === "verbunden", undefined, { timeout: 15_000 });
  return Date.now() - t0;
}

async function holdPtt(app: Page, p: PhoneProc): Promise<void> {
  await p.page.waitForFunction(() => !(document.getElementById("ptt") as HTMLButtonElement).disabled);
  const b = (await p.page.locator("#ptt").boundingBox())!;
  await p.page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
  await p.page.mouse.down();
  await app.waitForFunction(() => (window as any).fake.sim.tx === 1, undefined, { timeout: 15_000 });
}

// Milliseconds from `t` to the first key-up written after it (waits up to `ms`).
async function keyUpAfter(app: Page, t: number, ms: number): Promise<number> {
  await app.waitForFunction(() => (window as any).fake.sim.tx === 0, undefined, { timeout: ms + 3000 });
  const up = (await pttFrames(app)).find((f) => !f.on && f.t >= t - 50);
  assert.ok(up, "key-up written");
  return up!.t - t;
}

function rtest(name: string, fn: (app: Opened, p: PhoneProc) => Promise<void>): void {
  test(name, async () => {
    const helper = await RemoteHelper.start();
    const app = await openApp(appBrowser, helper);
    let p: PhoneProc | null = null;
    try {
      p = await startPhone(helper);
      await fn(app, p);
      const k = (await keys(app.page)).filter((e) => e.what === "ptt");
      assert.ok(k.length === 0 || !k.at(-1)!.on, "the set ends unkeyed: " + JSON.stringify(k));
      assert.deepEqual(app.errors.filter((e) => !/Failed to load resource/.test(e)), []);
    } catch (e) {
      if (e instanceof Error) e.message += `\n--- helper ---\n${helper.output.split("\n").slice(-15).join("\n")}`;
      throw e;
    } finally {
      try {
        if (p) process.kill(-p.pid, "SIGCONT");
      } catch {
        // already gone
      }
      await p?.server.close().catch(() => {});
      await app.context.close();
      helper.stop();
    }
  });
}

rtest("connects within 8 s with the PIN from the address; releasing the button keys up within 300 ms", async (app, p) => {
  assert.equal(new URL(p.page.url()).hash, "", "the PIN leaves the address bar");
  const ms = await connect(p);
  console.log(`# Verbinden → verbunden: ${ms} ms`);
  assert.ok(ms <= 8000, ms + " ms");
  for (let i = 0; i < 2; i++) {
    await holdPtt(app.page, p);
    await new Promise((r) => setTimeout(r, 500));
    const t = Date.now();
    await p.page.mouse.up();
    const d = await keyUpAfter(app.page, t, 300);
    console.log(`# release → key-up: ${d} ms`);
    assert.ok(d <= 300, d + " ms");
  }
});

rtest("closing the phone page keys up within 1,000 ms", async (app, p) => {
  await connect(p);
  await holdPtt(app.page, p);
  const t = Date.now();
  await p.page.close();
  const d = await keyUpAfter(app.page, t, 1000);
  console.log(`# page closed → key-up: ${d} ms`);
  assert.ok(d <= 1000, d + " ms");
});

rtest("SIGKILL of the phone's browser keys up within 2,000 ms", async (app, p) => {
  await connect(p);
  await holdPtt(app.page, p);
  const t = Date.now();
  process.kill(-p.pid, "SIGKILL");
  const d = await keyUpAfter(app.page, t, 2000);
  console.log(`# SIGKILL → key-up: ${d} ms`);
  assert.ok(d <= 2000, d + " ms");
});

rtest("SIGSTOP keys up within 2,000 ms with little left unsent; after SIGCONT the phone shows why and nothing keys", async (app, p) => {
  await connect(p);
  await holdPtt(app.page, p);
  const t = Date.now();
  process.kill(-p.pid, "SIGSTOP");
  let most = 0;
  const until = Date.now() + 3500;
  while (Date.now() < until) {
    most = Math.max(most, await app.page.evaluate(() => (window as any).kit.remote.remote.cur?.dc?.bufferedAmount ?? 0));
    await new Promise((r) => setTimeout(r, 100));
  }
  const d = await keyUpAfter(app.page, t, 2000);
  console.log(`# SIGSTOP → key-up: ${d} ms, at most ${most} bytes unsent`);
  assert.ok(d <= 2000, d + " ms");
  assert.ok(most < 100_000, most + " bytes");
  process.kill(-p.pid, "SIGCONT");
  await p.page.waitForFunction((t) => document.getElementById("msg")?.textContent === t, BEAT_TEXT, { timeout: 10_000 });
  const upAt = (await pttFrames(app.page)).filter((f) => !f.on).at(-1)!.t;
  await new Promise((r) => setTimeout(r, 2000));
  assert.deepEqual((await pttFrames(app.page)).filter((f) => f.on && f.t > upAt), [], "no key-down after the stop");
  await p.page.mouse.up();
});
