// The mended faults of FT8/FT4 transmit and receive, one test each, in real time on the fake set.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { ROOT } from "../scripts/pages/build";
import { launchWithAudio, writeWav } from "./audio";
import { openFtx } from "./ftx-page";
import { browserSuite } from "./harness";

const CLI = process.env.FTX_CLI ?? join(ROOT, "build/ftx/ftx");
const SAMPLES = join(ROOT, "../shared/ftx-samples/ft8");
const dir = mkdtempSync(join(tmpdir(), "ftx-mended-"));
process.on("exit", () => rmSync(dir, { recursive: true, force: true }));
const STATION = { "ravik-grid": "JO62", "ravik-call": "DL2XYZ", "ravik-view": "ft8", "ravik-test-txtap": "1" };

const { test } = browserSuite({ launch: () => launchWithAudio(join(SAMPLES, "191111_110130.wav")) });

const keyDowns = (page: Page) =>
  page.evaluate(() => (window as any).fake.serial.granted[0].writes.filter((w: { hex: string }) => w.hex.replace(/\s+/g, "").toUpperCase().endsWith("1C0001FD")).length) as Promise<number>;
const toasts = (page: Page) => page.evaluate(() => [...(window as any).kit.toasts]) as Promise<string[]>;

async function connect(page: Page): Promise<void> {
  await page.click("#connectTab");
  await page.waitForFunction(() => (window as any).kit.cat.isConnected(), undefined, { timeout: 10_000 });
  await page.waitForTimeout(1500);
}

// Arms for the next cycle (not the running one, so there is no late start); returns its start.
async function armForNext(page: Page): Promise<number> {
  const into = await page.evaluate(() => Date.now() % 15000);
  if (into > 12_000) await page.waitForTimeout(15_200 - into);
  const k = await page.evaluate(() => Math.floor(Date.now() / 15000));
  await page.click((k + 1) % 2 ? "#txPer1" : "#txPer0");
  await page.click('#txMsgs [data-tx="6"]');
  await page.click("#txArmBtn");
  await page.waitForFunction(() => (window as any).kit.ftx.tx.enabled, undefined, { timeout: 10_000 });
  assert.ok((await page.evaluate(() => Date.now())) < (k + 1) * 15000 - 1500, "armed in time");
  return (k + 1) * 15000;
}

// Runs fn in the page at `at` (page wall time) and returns what it returns.
function atTime<T>(page: Page, at: number, fn: string): Promise<T> {
  return page.evaluate(([at, fn]) => new Promise((r) => setTimeout(() => r(new Function(fn as string)()), (at as number) - Date.now())), [at, fn] as const) as Promise<T>;
}

function decodeTap(page: Page, name: string) {
  return page.evaluate(() => {
    const t = (window as any).ftxTap;
    const s = (window as any).ftxTx.at(-1);
    return { rate: t.rate, when: s.when, blocks: t.blocks.map((b: { t: number; s: Float32Array }) => ({ t: b.t, s: Array.from(b.s) })) };
  }).then(({ rate, when, blocks }: { rate: number; when: number; blocks: Array<{ t: number; s: number[] }> }) => {
    const buf = new Float32Array(15 * rate);
    for (const b of blocks) {
      const at = Math.round((b.t - (when - 0.5)) * rate);
      b.s.forEach((v, i) => at + i >= 0 && at + i < buf.length && (buf[at + i] = v));
    }
    const r = spawnSync(CLI, ["decode", writeWav(join(dir, name), buf, rate)], { encoding: "utf8" });
    return r.stdout.trim().split("\n").filter(Boolean).map((l) => l.split("\t")[3]);
  });
}

test("mended 1: a reply chosen after the cycle was planned goes out in that cycle", async (ctx) => {
  const { page } = ctx;
  await openFtx(ctx, STATION, false);
  await connect(page);
  const start = await armForNext(page);
  // 400 ms before the start: planned at −700 ms with Tx6, keyed at −150 ms.
  const planned = await atTime<number | null>(
    page,
    start - 400,
    `const k = window.kit.ftx.tx.scheduled;
     const dx = document.getElementById("txDx"); dx.value = "K1ABC"; dx.dispatchEvent(new Event("input"));
     document.querySelector('#txMsgs [data-tx="1"]').click();
     return k;`,
  );
  assert.equal(planned, start / 15000, "the cycle was planned before the change");
  await page.waitForFunction(() => !(window as any).kit.ftx.tx.sending && (window as any).ftxTx?.length, undefined, { timeout: 20_000 });
  await page.evaluate(() => (window as any).kit.ftx.txStopAll());
  const texts = await decodeTap(page, "m1.wav");
  console.log("# played: " + texts.join(" / "));
  assert.deepEqual(texts, ["K1ABC DL2XYZ JO62"]);
});

test("mended 2: a refused key sends nothing: no audio, no row, no hand-off", async (ctx) => {
  const { page } = ctx;
  await openFtx(ctx, STATION, false);
  await connect(page);
  await page.evaluate(() => {
    (window as any).handed = [];
    (window as any).kit.ftx.onFtx({ txAfterSend: (n: number) => (window as any).handed.push(n) });
  });
  const start = await armForNext(page);
  // Planned, then the dial goes to the CB band: the key is refused there.
  await atTime(page, start - 400, `const { serial, sim } = window.fake; sim.freq = 27265000; serial.granted[0].deliver(sim.transceive()); return 0;`);
  await page.waitForTimeout(start + 2000 - (await page.evaluate(() => Date.now())));
  assert.equal(await keyDowns(page), 0);
  assert.equal(await page.evaluate(() => (window as any).kit.ftx.tx.enabled), false);
  assert.equal(await page.evaluate(() => document.querySelectorAll("#ftxList tr.tx").length), 0);
  assert.deepEqual(await page.evaluate(() => (window as any).handed), []);
  assert.equal(await page.evaluate(() => ((window as any).ftxTap?.blocks ?? []).length), 0, "no audio");
  const logs = (await page.evaluate(() => [...(window as any).kit.logLines()])) as string[];
  const txLines = logs.filter((l) => /^\[[^\]]*\] TX \d\d:\d\d:\d\d /.test(l));
  assert.deepEqual(txLines, [], "no TX log line");
});

test("mended 3: the fallback end 600 ms after the expected end also stops the audio", async (ctx) => {
  const { page } = ctx;
  await openFtx(ctx, STATION, false);
  await connect(page);
  const start = await armForNext(page);
  // The output stalls 2 s into the signal: its "ended" never comes.
  await atTime(page, start + 2500, `window.kit.ftx.tx.ctx.suspend(); return 0;`);
  await page.waitForFunction(() => !(window as any).kit.ftx.tx.sending, undefined, { timeout: 20_000 });
  const endedAt = await page.evaluate(() => Date.now());
  assert.ok(endedAt >= start + 500 + 12_640 + 600 - 50, `ended ${endedAt - start} ms into the cycle`);
  await page.evaluate(() => (window as any).kit.ftx.txStopAll());
  const before = await page.evaluate(() => (window as any).ftxTap.blocks.length);
  await page.evaluate(() => (window as any).kit.ftx.tx.ctx?.resume());
  await page.waitForTimeout(1000);
  assert.equal(await page.evaluate(() => (window as any).ftxTap.blocks.length), before, "nothing plays after the output resumes");
});

test("mended 5: arming is refused when the decoder cannot start", async (ctx) => {
  const { page } = ctx;
  await openFtx(ctx, { ...STATION, "ravik-ftx-dev": "kein-solches-geraet" }, false);
  await connect(page);
  await page.click("#txArmBtn");
  await page.waitForFunction(() => (window as any).kit.toasts.length > 0);
  const t = await toasts(page);
  assert.match(t.at(-1)!, /^Soundkarte konnte nicht geöffnet werden: /);
  assert.equal(await page.evaluate(() => (window as any).kit.ftx.tx.enabled), false);
  assert.match((await page.textContent("#txStatus")) ?? "", /^Senden aus\./);
});
