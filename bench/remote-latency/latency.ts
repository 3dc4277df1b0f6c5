// Audio delay of the remote session, phone page and application in two chromium processes over the
// real helper: 30 s of receive bursts to the phone, then 30 s of the phone's bursts to the voice chain.
// Run: RAVIK_HELPER_BIN=build/helper/ravik npx tsx bench/remote-latency/latency.ts   (goal: p50 down + p50 up ≤ 400 ms)
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { writeWav } from "../../e2e/audio";
import {
  bursts, connectReal, delays, holdPtt, launchRemote, openApp, read, reset, RemoteHelper, startPhone, tapApp, tapPhone,
} from "../../e2e/remote-app-kit";

const HALF_S = 30;
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

function pct(x: number[], p: number): number {
  const s = [...x].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))]!;
}

function line(name: string, d: number[]): string {
  const ok = d.filter(Number.isFinite);
  const f = (p: number) => pct(ok, p).toFixed(0).padStart(4);
  return `${name}: n=${d.length} lost=${d.length - ok.length}  p10 ${f(10)}  p50 ${f(50)}  p90 ${f(90)}  p99 ${f(99)}  max ${f(100)} ms`;
}

const dir = mkdtempSync(join(tmpdir(), "ravik-remote-bench-"));
const helper = await RemoteHelper.start();
const browser = await launchRemote(writeWav(join(dir, "rx.wav"), bursts(1000)));
// The home-network server runs once the application has switched it on.
const app = await openApp(browser, helper);
const phone = await startPhone(helper, writeWav(join(dir, "mic.wav"), bursts(700)));
try {
  console.log(`Verbinden → verbunden: ${await connectReal(phone)} ms`);
  await tapPhone(phone.page, "rx");
  await tapApp(app.page, "rx");
  await sleep(1000);
  await Promise.all([reset(app.page, "rx"), reset(phone.page, "rx")]);
  await sleep(HALF_S * 1000);
  const down = delays((await read(app.page, "rx")).onsets.slice(1, -1), (await read(phone.page, "rx")).onsets);

  await holdPtt(app.page, phone);
  await app.page.$eval("#voMic", (e) => {
    (e as HTMLSelectElement).value = "__handy__";
    e.dispatchEvent(new Event("change"));
  });
  await tapApp(app.page, "chain");
  await tapPhone(phone.page, "mic");
  await sleep(1000);
  await Promise.all([reset(app.page, "chain"), reset(phone.page, "mic")]);
  await sleep(HALF_S * 1000);
  const up = delays((await read(phone.page, "mic")).onsets.slice(1, -1), (await read(app.page, "chain")).onsets);
  await phone.page.mouse.up();

  console.log(line("Empfang → Telefon", down));
  console.log(line("Telefon → Sprachkette", up));
  console.log(`Rundweg (p50 + p50): ${(pct(down.filter(Number.isFinite), 50) + pct(up.filter(Number.isFinite), 50)).toFixed(0)} ms`);
} finally {
  await phone.server.close().catch(() => {});
  await browser.close();
  helper.stop();
  rmSync(dir, { recursive: true, force: true });
}
