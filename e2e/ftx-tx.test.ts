// FT8 transmit in the browser, in real time: armed for the 2nd period with Tx6, the fake set's PTT
// frames against the cycle, and the tapped playback decoded by the codec's own tool.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { ROOT } from "../scripts/pages/build";
import { launchWithAudio, tone, writeWav } from "./audio";
import { openFtx } from "./ftx-page";
import { browserSuite } from "./harness";

const CLI = process.env.FTX_CLI ?? join(ROOT, "build/ftx/ftx");
const dir = mkdtempSync(join(tmpdir(), "ftx-tx-"));
process.on("exit", () => rmSync(dir, { recursive: true, force: true }));
const quiet = writeWav(join(dir, "quiet.wav"), tone(1000, 2, 48000, 0.001));

const { test } = browserSuite({ launch: () => launchWithAudio(quiet) });

interface W {
  t: number;
  hex: string;
}
const pttFrames = async (page: Page) =>
  ((await page.evaluate(() => [...(window as any).fake.serial.granted[0].writes])) as W[])
    .map((w) => ({ t: w.t, hex: w.hex.replace(/\s+/g, "").toUpperCase() }))
    .filter((w) => /^FEFE..E01C00(00|01)FD$/.test(w.hex))
    .map((w) => ({ t: w.t, on: w.hex.slice(-4, -2) === "01" }));
const toasts = (page: Page) => page.evaluate(() => [...(window as any).kit.toasts]) as Promise<string[]>;

async function connect(page: Page): Promise<void> {
  await page.click("#connectTab");
  await page.waitForFunction(() => (window as any).kit.cat.isConnected() && (window as any).kit.cat.state.freq > 0, undefined, { timeout: 10_000 });
  await page.waitForTimeout(1500);
}

test("transmit: key-down before the odd cycle, key-up after the signal, playback decodes to Tx6", async (ctx) => {
  const { page } = ctx;
  await openFtx(ctx, { "ravik-grid": "JO62", "ravik-call": "DL2XYZ", "ravik-view": "ft8", "ravik-tx-per": "1", "ravik-test-txtap": "1" }, false);
  await connect(page);
  const before = (await pttFrames(page)).length;
  await page.click('#txMsgs [data-tx="6"]');
  // Arm early in an even cycle: armed inside an odd one, the send would rightly start late.
  const inPair = Date.now() % 30_000;
  if (inPair > 10_000) await page.waitForTimeout(30_000 - inPair + 1_000);
  await page.click("#txArmBtn");
  const armedAt = await page.evaluate(() => Date.now());
  // Wait until one transmission ended (key-up after a key-down).
  await page.waitForFunction(
    (n) => {
      const w = (window as any).fake.serial.granted[0].writes.slice(n).map((x: { hex: string }) => x.hex.replace(/\s+/g, "").toUpperCase());
      const on = w.findIndex((h: string) => h.endsWith("1C0001FD"));
      return on >= 0 && w.slice(on).some((h: string) => h.endsWith("1C0000FD"));
    },
    before,
    { timeout: 50_000, polling: 200 },
  );
  await page.evaluate(() => (window as any).kit.ftx.txStopAll());
  const frames = (await pttFrames(page)).slice(before);
  const sent = (await page.evaluate(() => (window as any).ftxTx)) as Array<{ slotStart: number; when: number; skip: number; text: string }>;
  const tap = (await page.evaluate(() => {
    const t = (window as any).ftxTap;
    return { rate: t.rate, blocks: t.blocks.map((b: { t: number; s: Float32Array }) => ({ t: b.t, s: Array.from(b.s) })) };
  })) as { rate: number; blocks: Array<{ t: number; s: number[] }> };
  const s0 = sent[0]!;
  console.log("# armed at " + new Date(armedAt).toISOString() + ", cycle " + new Date(s0.slotStart).toISOString());
  console.log("# PTT frames:\n" + frames.map((f) => `#   ${f.on ? "1C 00 01" : "1C 00 00"} at ${new Date(f.t).toISOString()} (${((f.t - s0.slotStart) / 1000).toFixed(3)} s from the cycle start)`).join("\n"));

  const down = frames.find((f) => f.on)!;
  const up = frames.find((f) => !f.on && f.t > down.t)!;
  assert.equal(Math.floor(s0.slotStart / 15000) % 2, 1, "an odd cycle");
  assert.equal(s0.skip, 0, "on time");
  const lead = s0.slotStart - down.t;
  assert.ok(lead >= 50 && lead <= 250, `key-down ${lead} ms before the cycle`);
  const signalEnd = s0.slotStart + 500 + 12_640;
  // The end comes from the audio clock, the frame time from the page clock: they differ by a few ms.
  assert.ok(up.t >= signalEnd - 20 && up.t <= signalEnd + 600, `key-up ${up.t - signalEnd} ms after the signal's end`);
  for (const f of frames.filter((f) => f.on)) assert.equal(Math.floor((f.t + 150) / 15000) % 2, 1, "nothing keyed in even cycles");

  // The playback on the cycle's time line: context time `when` is cycle start + 0.5 s.
  const rate = tap.rate;
  const buf = new Float32Array(15 * rate);
  let peak = 0;
  for (const b of tap.blocks) {
    const at = Math.round((b.t - (s0.when - 0.5)) * rate);
    b.s.forEach((v, i) => {
      if (at + i >= 0 && at + i < buf.length) buf[at + i] = v;
      peak = Math.max(peak, Math.abs(v));
    });
  }
  const wav = writeWav(join(dir, "played.wav"), buf, rate);
  const r = spawnSync(CLI, ["decode", wav], { encoding: "utf8" });
  console.log("# ftx decode of the playback: " + r.stdout.trim());
  const [snr, dt, hz, text] = r.stdout.trim().split("\n")[0]!.split("\t");
  assert.ok(Number.isFinite(Number(snr)));
  assert.equal(text, "CQ DL2XYZ JO62");
  assert.ok(Math.abs(Number(hz) - 1500) <= 2, `hz ${hz}`);
  assert.ok(Math.abs(Number(dt) - 0.5) <= 0.2, `dt ${dt}`);
  const db = 20 * Math.log10(peak);
  console.log(`# playback level ${db.toFixed(1)} dB`);
  assert.ok(Math.abs(db + 24) <= 1, `level ${db} dB`);
});

test("refusals: arming on 11 m, and an own call that cannot be packed, send no PTT frame", async (ctx) => {
  const { page } = ctx;
  await openFtx(ctx, { "ravik-grid": "JO62", "ravik-call": "DL/PA1ABC", "ravik-view": "ft8" }, false);
  await connect(page);
  await page.evaluate(() => {
    const { serial, sim } = (window as any).fake;
    sim.freq = 27_265_000;
    serial.granted[0].deliver(sim.transceive());
  });
  await page.waitForFunction(() => (window as any).kit.cat.state.freq === 27_265_000);
  await page.click("#txArmBtn");
  assert.equal((await toasts(page)).at(-1), "Senden auf 11 m (CB-Funk) ist gesperrt.");
  assert.equal(await page.evaluate(() => (window as any).kit.ftx.tx.enabled), false);

  await page.evaluate(() => {
    const { serial, sim } = (window as any).fake;
    sim.freq = 14_074_000;
    serial.granted[0].deliver(sim.transceive());
  });
  // The own cycle half that is running now, so the late start encodes at once.
  const k = await page.evaluate(() => Math.floor(Date.now() / 15000));
  const into = await page.evaluate(() => Date.now() % 15000);
  await page.click(into < 11_000 ? (k % 2 ? "#txPer1" : "#txPer0") : k % 2 ? "#txPer0" : "#txPer1");
  await page.click('#txMsgs [data-tx="6"]');
  await page.click("#txArmBtn");
  await page.waitForFunction(() => (window as any).kit.toasts.some((t: string) => t.startsWith("Diese Meldung")), undefined, { timeout: 20_000 });
  assert.ok((await toasts(page)).includes("Diese Meldung lässt sich nicht senden: „CQ DL/PA1ABC JO62“"));
  assert.equal(await page.evaluate(() => (window as any).kit.ftx.tx.enabled), false);
  assert.deepEqual(await pttFrames(page).then((f) => f.filter((x) => x.on)), []);
});
