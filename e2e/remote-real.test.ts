// The real phone page in its own chromium process against the application on the fake set, over the
// real helper: connect time and the key-up bounds when the finger lifts, the page closes, or the
// phone's browser is killed or stopped (read on the fake set's serial record); audio both ways and its delay.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import type { Browser, Page } from "playwright-core";
import { writeWav } from "./audio";
import {
  bursts, connectReal, delays, holdPtt, keys, keyUpAfter, launchRemote, listen, median, openApp, pttFrames, read, reset, RemoteHelper, setVol,
  startPhone, tapApp, tapPhone, type Opened, type PhoneProc,
} from "./remote-app-kit";

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

const dir = mkdtempSync(join(tmpdir(), "ravik-remote-real-"));
const BEAT_TEXT = "Kein Lebenszeichen vom Mobiltelefon – auf Empfang geschaltet.";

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

function rtest(name: string, fn: (app: Opened, p: PhoneProc) => Promise<void>): void {
  test(name, async () => {
    const helper = await RemoteHelper.start();
    const app = await openApp(appBrowser, helper);
    let p: PhoneProc | null = null;
    try {
      p = await startPhone(helper, micWav);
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
  const ms = await connectReal(p);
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
  await connectReal(p);
  await holdPtt(app.page, p);
  const t = Date.now();
  await p.page.close();
  const d = await keyUpAfter(app.page, t, 1000);
  console.log(`# page closed → key-up: ${d} ms`);
  assert.ok(d <= 1000, d + " ms");
});

rtest("SIGKILL of the phone's browser keys up within 2,000 ms", async (app, p) => {
  await connectReal(p);
  await holdPtt(app.page, p);
  const t = Date.now();
  process.kill(-p.pid, "SIGKILL");
  const d = await keyUpAfter(app.page, t, 2000);
  console.log(`# SIGKILL → key-up: ${d} ms`);
  assert.ok(d <= 2000, d + " ms");
});

rtest("SIGSTOP keys up within 2,000 ms with little left unsent; after SIGCONT the phone shows why and nothing keys", async (app, p) => {
  await connectReal(p);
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

rtest("audio both ways: 1 kHz at the phone, volume 0 and 2, silence while keyed, the phone's voice only keyed with its entry", async (app, p) => {
  await connectReal(p);
  await tapPhone(p.page, "rx");
  await sleep(500);
  const heard = await listen(p.page, "rx", 2500);
  console.log(`# phone hears ${heard.hz.toFixed(1)} Hz at ${heard.peakDb.toFixed(1)} dBFS`);
  assert.ok(Math.abs(heard.hz - 1000) <= 20, heard.hz + " Hz");
  await setVol(p.page, 0);
  assert.ok((await listen(p.page, "rx", 2200)).peakDb < -60, "volume 0 is silent");
  await setVol(p.page, 100);
  const loud = await listen(p.page, "rx", 2500);
  const gain = loud.peakDb - heard.peakDb;
  console.log(`# volume 2: ${gain.toFixed(2)} dB`);
  assert.ok(Math.abs(gain - 6) <= 1, gain.toFixed(2) + " dB");
  await setVol(p.page, 50);

  // keyed: the phone hears nothing; the chain carries the phone's voice only with its entry chosen
  await holdPtt(app.page, p);
  await sleep(600); // what was already on its way
  const keyedRx = await listen(p.page, "rx", 2000);
  assert.ok(keyedRx.peakDb < -60, "silent at the phone while keyed: " + keyedRx.peakDb.toFixed(1) + " dB");
  await tapApp(app.page, "chain");
  const pcMic = await listen(app.page, "chain", 2200);
  assert.ok(Math.abs(pcMic.hz - 1000) <= 20, "with the PC microphone the chain carries the PC's 1 kHz: " + pcMic.hz);
  await choosePhoneMic(app.page);
  const phoneMic = await listen(app.page, "chain", 2200);
  assert.ok(Math.abs(phoneMic.hz - 700) <= 20 && phoneMic.peakDb > -40, `the phone's 700 Hz: ${phoneMic.hz} Hz ${phoneMic.peakDb} dB`);
  assert.equal(await app.page.evaluate(() => localStorage.getItem("ravik-vo-mic")), "__handy__");
  await p.page.mouse.up();
  await app.page.waitForFunction(() => (window as any).fake.sim.tx === 0);
  await sleep(300);
  const unkeyed = await listen(app.page, "chain", 2000);
  assert.ok(unkeyed.peakDb < -60, "nothing reaches the chain output unkeyed: " + unkeyed.peakDb);

  // the phone hangs up (two taps): its entry goes, the choice falls back without touching the stored one
  await p.page.click("#connBtn");
  await p.page.click("#connBtn");
  await app.page.waitForFunction(() => !document.querySelector('#voMic option[value="__handy__"]'), undefined, { timeout: 5000 });
  assert.equal(await app.page.$eval("#voMic", (e) => (e as HTMLSelectElement).value), "");
  assert.equal(await app.page.evaluate(() => localStorage.getItem("ravik-vo-mic")), "__handy__");
});

// The entry "Verbundenes …" as the user picks it in the SSB view (hidden in the console view).
async function choosePhoneMic(app: Page): Promise<void> {
  await app.waitForFunction(() => !!document.querySelector('#voMic option[value="__handy__"]'));
  assert.equal(await app.textContent('#voMic option[value="__handy__"]'), "Verbundenes iPhone");
  await app.$eval("#voMic", (e) => {
    (e as HTMLSelectElement).value = "__handy__";
    e.dispatchEvent(new Event("change"));
  });
  await sleep(500);
}

rtest("latency: at least 20 bursts each way, round trip of the medians at most 400 ms, none over 800 ms", async (app, p) => {
  await connectReal(p);
  await tapPhone(p.page, "rx");
  await tapApp(app.page, "rx");
  await sleep(500);
  await Promise.all([reset(app.page, "rx"), reset(p.page, "rx")]);
  await sleep(23_000);
  const down = delays((await read(app.page, "rx")).onsets.slice(1, -1), (await read(p.page, "rx")).onsets);
  await holdPtt(app.page, p);
  await choosePhoneMic(app.page);
  await tapApp(app.page, "chain");
  await tapPhone(p.page, "mic");
  await Promise.all([reset(app.page, "chain"), reset(p.page, "mic")]);
  await sleep(23_000);
  const up = delays((await read(p.page, "mic")).onsets.slice(1, -1), (await read(app.page, "chain")).onsets);
  await p.page.mouse.up();
  await app.page.waitForFunction(() => (window as any).fake.sim.tx === 0);
  console.log(`# downlink n=${down.length} median ${median(down).toFixed(0)} ms max ${Math.max(...down).toFixed(0)} ms`);
  console.log(`# uplink n=${up.length} median ${median(up).toFixed(0)} ms max ${Math.max(...up).toFixed(0)} ms`);
  console.log(`# round trip ${(median(down) + median(up)).toFixed(0)} ms`);
  assert.ok(down.length >= 20 && up.length >= 20, `${down.length} / ${up.length} bursts`);
  assert.ok(Math.max(...down, ...up) <= 800, "no burst over 800 ms");
  assert.ok(median(down) + median(up) <= 400, "round trip");
});
