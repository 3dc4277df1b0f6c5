// The QSO sequencer against a simulated partner, in real time: the microphone plays the partner's
// FT8 messages (made by the codec's own tool) in odd cycles of a 150-second file whose start
// the page clock puts on a cycle start; Auto-CQ runs in the even half.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { ROOT } from "../scripts/pages/build";
import { launchWithAudio, writeWav } from "./audio";
import { openFtx } from "./ftx-page";
import { browserSuite } from "./harness";

const CLI = process.env.FTX_CLI ?? join(ROOT, "build/ftx/ftx");
const RATE = 48000;
const CYCLE = 15 * RATE;
const dir = mkdtempSync(join(tmpdir(), "ftx-seq-"));
process.on("exit", () => rmSync(dir, { recursive: true, force: true }));

// Samples of a 16-bit mono WAV written by the tool (the message 0.5 s into its 15 s).
function readWav(path: string): Float32Array {
  const b = readFileSync(path);
  let at = 12;
  while (at + 8 <= b.length && b.toString("ascii", at, at + 4) !== "data") at += 8 + b.readUInt32LE(at + 4);
  const n = b.readUInt32LE(at + 4) / 2;
  return Float32Array.from({ length: n }, (_, i) => b.readInt16LE(at + 8 + 2 * i) / 32768);
}

// Cycles 3, 5, 7 carry the partner (the first two let the capture settle after the clock jump); light
// noise everywhere, so our own cycles are near-silence.
function partnerWav(): string {
  const msgs = ["DL9XYZ K1ABC FN31", "DL9XYZ K1ABC R-12", "DL9XYZ K1ABC 73"];
  const out = new Float32Array(10 * CYCLE);
  let seed = 7;
  for (let i = 0; i < out.length; i++) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    out[i] = ((seed / 2 ** 32) - 0.5) * 0.004;
  }
  msgs.forEach((m, j) => {
    const f = join(dir, `m${j}.wav`);
    const r = spawnSync(CLI, ["encode", "--wav", f, "--hz", "1200", "--rate", String(RATE), m], { encoding: "utf8" });
    assert.equal(r.status, 0, r.stderr);
    const s = readWav(f);
    const at = (2 * j + 3) * CYCLE;
    for (let i = 0; i < s.length && i < CYCLE; i++) out[at + i] += 0.3 * s[i]!;
  });
  return writeWav(join(dir, "partner.wav"), out, RATE);
}

const { test } = browserSuite({ launch: () => launchWithAudio(partnerWav()) });

const pttFrames = async (page: Page) =>
  ((await page.evaluate(() => [...(window as any).fake.serial.granted[0].writes])) as Array<{ hex: string }>)
    .map((w) => w.hex.replace(/\s+/g, "").toUpperCase())
    .filter((h) => /^FEFE..E01C00(00|01)FD$/.test(h))
    .map((h) => h.slice(-4, -2) === "01");

test("sequencer: Auto-CQ works a simulated partner and logs it once", async (ctx) => {
  const { page } = ctx;
  await openFtx(ctx, { "ravik-grid": "JO62", "ravik-call": "DL9XYZ", "ravik-view": "ft8" });
  await page.click("#connectTab");
  await page.waitForFunction(() => (window as any).kit.cat.isConnected() && (window as any).kit.cat.state.freq > 0, undefined, { timeout: 10_000 });
  await page.click("#ftxOnBtn");
  await page.waitForFunction(() => (window as any).kit.ftx.ftx.cap.total > 0, undefined, { timeout: 20_000 });
  // The file's sample 0 onto an even cycle's start: the newest sample is "now".
  const { total, rate, now } = await page.evaluate(() => {
    const f = (window as any).kit.ftx.ftx;
    return { total: f.cap.total as number, rate: f.rate as number, now: Date.now() };
  });
  const k0 = 2 * Math.floor(now / 30000) + 80;
  await page.clock.setSystemTime(k0 * 15000 + (total / rate) * 1000);
  await page.click("#txPer0");
  await page.waitForTimeout((k0 + 1) * 15000 + 1000 - (await page.evaluate(() => Date.now())));
  await page.click("#txAutoCqBtn");
  await page.waitForFunction(() => (window as any).kit.ftx.tx.autoCq && (window as any).kit.ftx.tx.enabled, undefined, { timeout: 10_000 });
  const txRows = () => page.evaluate(() => [...document.querySelectorAll<HTMLTableRowElement>("#ftxList tr.tx")].reverse().map((tr) => [tr.cells[0]!.textContent, tr.cells[6]!.textContent]));
  // CQ in cycle 2, report in 4, RR73 in 6, CQ in 8; 8's row appears just after its key-down.
  const last = new Date((k0 + 8) * 15000).toISOString().slice(11, 19).replaceAll(":", "");
  const dump = async () => {
    console.log("# TX rows " + JSON.stringify(await txRows()));
    console.log("# cycles " + JSON.stringify(await page.evaluate(() => [...document.querySelectorAll("#ftxList tr.sep")].map((r) => r.textContent))));
    console.log("# page log:\n" + ((await page.evaluate(() => [...(window as any).kit.logLines()].slice(-40))) as string[]).map((l) => "#   " + l).join("\n"));
  };
  try {
    await page.waitForFunction((t) => document.querySelector("#ftxList tr.tx td")?.textContent === t, last, { timeout: 130_000, polling: 500 });
    await page.waitForTimeout(1000);
  } catch (e) {
    await dump();
    throw e;
  }
  await page.evaluate(() => (window as any).kit.ftx.txStopAll());
  // A text replaced within its cycle leaves the first row behind: the last row of each cycle counts.
  const rows = (await txRows()).filter((r, i, all) => all[i + 1]?.[0] !== r[0]);
  const hhmmss = (k: number) => new Date(k * 15000).toISOString().slice(11, 19).replaceAll(":", "");
  assert.deepEqual(rows.map((r) => r[0]), [2, 4, 6, 8].map((i) => hhmmss(k0 + i)), "consecutive own cycles");
  const texts = rows.map((r) => r[1]);
  assert.equal(texts[0], "CQ DL9XYZ JO62");
  assert.match(texts[1]!, /^K1ABC DL9XYZ [+-]\d\d$/);
  assert.deepEqual(texts.slice(2), ["K1ABC DL9XYZ RR73", "CQ DL9XYZ JO62"]);
  // One key-down and one key-up per transmission.
  const ptt = await pttFrames(page);
  assert.deepEqual(ptt.slice(ptt.indexOf(true)), [true, false, true, false, true, false, true, false]);
  const log = JSON.parse((await page.evaluate(() => localStorage.getItem("ravik-log"))) ?? "[]");
  const { freq, hz } = await page.evaluate(() => ({ freq: (window as any).kit.cat.state.freq, hz: (window as any).kit.ftx.tx.hz }));
  assert.equal(log.length, 1);
  assert.deepEqual([log[0].call, log[0].grid, log[0].mode, log[0].rcvd, log[0].sent, log[0].freq], ["K1ABC", "FN31", "FT8", "-12", texts[1]!.slice(-3), freq + hz]);
  const lines = (await page.evaluate(() => [...(window as any).kit.logLines()])) as string[];
  assert.ok(lines.some((l) => l.includes("QSO geloggt: K1ABC FN31 FT8 ")), "log line");
});

test("success chime: an offline render has 1318.5 Hz from 0 s and 1975.5 Hz from 0.14 s", async (ctx) => {
  const { page } = ctx;
  await openFtx(ctx, { "ravik-view": "ft8" }, false);
  const p = await page.evaluate(async () => {
    const rate = 48000;
    const off = new OfflineAudioContext(1, rate / 2, rate);
    (window as any).kit.ftx.bingGraph(off, 50, 0);
    const s = (await off.startRendering()).getChannelData(0);
    // Power of one frequency over [a, b) seconds.
    const power = (hz: number, a: number, b: number) => {
      let re = 0;
      let im = 0;
      for (let i = Math.round(a * rate); i < Math.round(b * rate); i++) {
        re += s[i]! * Math.cos((2 * Math.PI * hz * i) / rate);
        im += s[i]! * Math.sin((2 * Math.PI * hz * i) / rate);
      }
      return (re * re + im * im) / ((b - a) * rate) ** 2;
    };
    return [power(1318.5, 0, 0.13), power(1975.5, 0, 0.13), power(1318.5, 0.15, 0.28), power(1975.5, 0.15, 0.28), Math.max(...s.map(Math.abs))];
  });
  const [lo0, hi0, lo1, hi1, peak] = p as number[];
  assert.ok(lo0! > 1000 * hi0!, `first note alone: ${lo0} vs ${hi0}`);
  assert.ok(hi1! > 0.1 * lo1! && hi1! > 1000 * hi0!, `second note from 0.14 s: ${hi1} vs ${lo1}`);
  assert.ok(peak! < 1, "limited");
});
