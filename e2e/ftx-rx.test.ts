// FT8 receive in the browser: a recording as the microphone, the page clock set so the file's
// first sample falls on a cycle start, and the decode list checked against the reference.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { ROOT } from "../scripts/pages/build";
import { openFtx } from "./ftx-page";
import { launchWithAudio } from "./audio";
import { browserSuite, shot, type Ctx } from "./harness";

const SAMPLES = join(ROOT, "../shared/ftx-samples/ft8");

// Sample 0 of the looping file onto a cycle start: the newest sample is "now".
async function alignClock(page: Page): Promise<void> {
  await page.waitForFunction(() => (window as any).kit.ftx.ftx.cap.total > 0, undefined, { timeout: 20_000 });
  const { total, rate, now } = await page.evaluate(() => {
    const f = (window as any).kit.ftx.ftx;
    return { total: f.cap.total as number, rate: f.rate as number, now: Date.now() };
  });
  const cycleStart = Math.floor(now / 15000) * 15000 + 15000 * 40;
  await page.clock.setSystemTime(cycleStart + (total / rate) * 1000);
}

interface Ref {
  dt: number;
  hz: number;
  text: string;
}
function reference(name: string): Ref[] {
  return readFileSync(join(SAMPLES, name + ".txt"), "utf8")
    .split("\n")
    .filter((l) => l.includes("~"))
    .map((l) => {
      const [head, rest] = l.split("~") as [string, string];
      const f = head.trim().split(/\s+/);
      return { dt: Number(f[2]), hz: Number(f[3]), text: rest.trim().split(/\s{2,}/)[0]!.trim() };
    });
}

const rows = (page: Page) =>
  page.evaluate(() =>
    [...document.querySelectorAll("#ftxList tbody tr:not(.sep)")].map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent ?? "")),
  );

async function decodeRecording(ctx: Ctx, name: string): Promise<{ rows: string[][]; info: string }> {
  const { page } = ctx;
  await openFtx(ctx, { "ravik-grid": "JO62", "ravik-call": "DL2XYZ", "ravik-view": "ft8" });
  await page.click("#ftxOnBtn");
  await alignClock(page);
  // The cycle cut by the clock jump is skipped; then two whole cycles are decoded.
  try {
    await page.waitForFunction(() => document.querySelectorAll("#ftxList tr.sep").length >= 2, undefined, { timeout: 90_000, polling: 500 });
  } catch (e) {
    const seen = await page.evaluate(() => ({ log: [...(window as any).kit.logLines()].slice(-15), info: (window as any).kit.ftx.ftx.lastInfo, worker: String((window as any).kit.ftx.ftxDecoder.worker), anchor: (window as any).kit.ftx.ftx.cap.anchorFrom, total: (window as any).kit.ftx.ftx.cap.total }));
    console.log("# worker " + seen.worker + ", anchorFrom " + seen.anchor + ", total " + seen.total);
    console.log("# page log:\n" + seen.log.map((l: string) => "#   " + l).join("\n") + "\n# summary: " + seen.info);
    throw e;
  }
  return { rows: await rows(page), info: await page.evaluate(() => (window as any).kit.ftx.ftx.lastInfo as string) };
}

{
  const { test } = browserSuite({ launch: () => launchWithAudio(join(SAMPLES, "191111_110130.wav")) });
  test("receive: the recording's five reference messages within two cycles, country and distance, summary", async (ctx) => {
    const { rows: got, info } = await decodeRecording(ctx, "191111_110130");
    console.log("# decode list:\n" + got.map((r) => "#   " + r.join(" | ")).join("\n"));
    console.log("# summary: " + info);
    assert.match(info, /^\d\d:\d\d:\d\d UTC: \d+ Meldung(en)? \(\d+ ms\)$/);
    // Any decoded cycle may hold a message; the clock anchor drifts up to 250 ms between them.
    for (const ref of reference("191111_110130")) {
      const same = got.filter((r) => r[6] === ref.text);
      assert.ok(same.length, `${ref.text} missing`);
      const fits = same.filter((r) => Math.abs(Number(r[3]) - ref.hz) <= 3 && Math.abs(Number(r[2]) - ref.dt) <= 0.3);
      assert.ok(fits.length, `${ref.text}: ${same.map((r) => r[3] + " Hz, dt " + r[2]).join("; ")} against ${ref.hz} Hz, dt ${ref.dt}`);
    }
    const ta6 = got.find((r) => r[6] === "CQ TA6CQ KN70")!;
    assert.equal(ta6[5]!.replace("NEU", ""), "Türkei");
    assert.equal(ta6[4], "2.134");
    // The Turkish flag's cell of the sprite, red at its corner.
    const flag = await ctx.page.evaluate(() => {
      const tr = [...document.querySelectorAll<HTMLElement>("#ftxList tbody tr")].find((r) => r.dataset.text === "CQ TA6CQ KN70")!;
      const f = tr.querySelector<HTMLElement>(".flag")!;
      const cs = getComputedStyle(f);
      return { w: f.offsetWidth, h: f.offsetHeight, pos: cs.backgroundPosition, png: cs.backgroundImage.startsWith('url("data:image/png;base64,') };
    });
    assert.deepEqual([flag.w, flag.h, flag.png], [16, 12, true], JSON.stringify(flag));
    assert.equal(flag.pos, await ctx.page.evaluate(() => {
      const s = document.createElement("span");
      s.setAttribute("style", (window as any).kit.ftx.flagStyle("Türkei"));
      return s.style.backgroundPosition;
    }));
    await shot(ctx.page, "ftx-receive");
  });

  test("mended 6: a cycle cut across a band change is not reported on the new band", async (ctx) => {
    const { page } = ctx;
    await openFtx(ctx, { "ravik-grid": "JO62", "ravik-call": "DL2XYZ", "ravik-view": "ft8" });
    await page.evaluate(() => {
      (window as any).spots = [];
      (window as any).kit.ftx.onFtx({ bridgeSpots: (t: number, r: unknown[]) => (window as any).spots.push([t, r.length]) });
    });
    await page.click("#connectTab");
    await page.waitForFunction(() => (window as any).kit.cat.isConnected(), undefined, { timeout: 10_000 });
    await page.waitForTimeout(1500);
    await page.click("#ftxOnBtn");
    await alignClock(page);
    await page.waitForFunction(() => (window as any).spots.length === 1, undefined, { timeout: 45_000, polling: 200 });
    // 5 s into the next cycle the dial moves to 40 m; that cycle's decode arrives on the new band.
    const first = await page.evaluate(() => (window as any).spots[0][0] as number);
    const next = first + 15000;
    await page.waitForFunction((t) => Date.now() >= t, next + 5000, { timeout: 30_000, polling: 100 });
    await page.evaluate(() => {
      const { serial, sim } = (window as any).fake;
      sim.freq = 7_074_000;
      serial.granted[0].deliver(sim.transceive());
    });
    await page.waitForFunction(() => (window as any).spots.length === 2, undefined, { timeout: 45_000, polling: 200 });
    const spots = (await page.evaluate(() => (window as any).spots)) as Array<[number, number]>;
    assert.deepEqual(spots.map(([t]) => t - first), [0, 30000], "the cycle across the change is dropped");
    assert.ok(spots[1]![1] >= 4);
  });
}

{
  const { test } = browserSuite({ launch: () => launchWithAudio(join(SAMPLES, "20m_busy_05.wav")) });
  test("receive: decode time of a busy recording", async (ctx) => {
    const { rows: got, info } = await decodeRecording(ctx, "20m_busy_05");
    console.log(`# busy 20 m: ${got.length} messages, summary: ${info}`);
    assert.ok(got.length >= 10, info);
  });
}
