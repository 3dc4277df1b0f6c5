// The FT8/FT4 page's controls that need no decoding: the waterfall's zoom, pan and wheel on a
// microphone of two steady tones, and the success chime's settings.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { launchWithAudio, writeWav } from "./audio";
import { openFtx } from "./ftx-page";
import { browserSuite, shot } from "./harness";

const RATE = 48000;
const TONES = [1000, 2200];
const dir = mkdtempSync(join(tmpdir(), "ftx-ui-"));
process.on("exit", () => rmSync(dir, { recursive: true, force: true }));

function tonesWav(): string {
  const out = new Float32Array(20 * RATE);
  let seed = 3;
  for (let i = 0; i < out.length; i++) {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    out[i] = 0.004 * (seed / 2 ** 32 - 0.5) + TONES.reduce((a, f) => a + 0.003 * Math.sin((2 * Math.PI * f * i) / RATE), 0);
  }
  return writeWav(join(dir, "tones.wav"), out, RATE);
}

const { test } = browserSuite({ launch: () => launchWithAudio(tonesWav()) });

// Columns (as fractions of the width) of the n brightest stripes in a canvas row, left to right.
async function stripes(page: Page, y: number, n = 2): Promise<number[]> {
  return page.evaluate(([y, n]) => {
    const cv = document.getElementById("ftxWf") as HTMLCanvasElement;
    const d = cv.getContext("2d")!.getImageData(0, y, cv.width, 1).data;
    const lum = (x: number) => d[x * 4]! + d[x * 4 + 1]! + d[x * 4 + 2]!;
    const xs = [...Array(cv.width).keys()].sort((a, b) => lum(b) - lum(a));
    const got: number[] = [];
    for (const x of xs) if (got.length < n && got.every((g) => Math.abs(x - g) > 20)) got.push(x);
    return got.sort((a, b) => a - b).map((x) => (x + 0.5) / cv.width);
  }, [y, n] as const);
}

const view = (page: Page) => page.evaluate(() => ({ ...(window as any).kit.ftx.wfView }) as { zoom: number; center: number });
const hzAt = (v: { zoom: number; center: number }, x: number) => {
  const span = 2800 / v.zoom;
  const lo = Math.min(3000 - span, Math.max(200, v.center - span / 2));
  return lo + x * span;
};

test("waterfall: Ctrl+wheel zooms around the pointer, a drag pans the kept rows, the plain wheel tunes", async (ctx) => {
  const { page } = ctx;
  await openFtx(ctx, { "ravik-view": "ft8", "ravik-call": "DL2XYZ", "ravik-grid": "JO62", "ravik-wf-h": "80" }, false);
  await page.click("#connectTab");
  await page.waitForFunction(() => (window as any).kit.cat.isConnected(), undefined, { timeout: 10_000 });
  await page.click("#ftxOnBtn");
  // Rows down to the bottom: the old rows must follow every change of view too.
  await page.waitForFunction(
    () => {
      const cv = document.getElementById("ftxWf") as HTMLCanvasElement;
      const d = cv.getContext("2d")!.getImageData(0, cv.height - 2, cv.width, 1).data;
      return d.some((v, i) => i % 4 !== 3 && v !== d[i % 4]);
    },
    undefined,
    { timeout: 30_000, polling: 250 },
  );
  await shot(page, "ftx-waterfall");
  const box = (await page.locator("#ftxWf").boundingBox())!;
  const rows = await page.evaluate(() => (document.getElementById("ftxWf") as HTMLCanvasElement).height);
  const low = rows - 3; // a row that was drawn before any zoom
  const v0 = await view(page);
  for (const y of [2, low]) {
    const hz = (await stripes(page, y)).map((x) => hzAt(v0, x));
    hz.forEach((f, i) => assert.ok(Math.abs(f - TONES[i]!) < 8, `row ${y}: ${hz} Hz`));
  }

  // Four notches with Ctrl over 1000 Hz: 1.25^4 ≈ 2.44×, 1000 Hz stays under the pointer.
  const x1000 = (1000 - 200) / 2800;
  await page.mouse.move(box.x + x1000 * box.width, box.y + 30);
  await page.keyboard.down("Control");
  for (let i = 0; i < 4; i++) await page.mouse.wheel(0, -100);
  await page.keyboard.up("Control");
  const v1 = await view(page);
  assert.ok(Math.abs(v1.zoom - 1.25 ** 4) < 1e-9, `zoom ${v1.zoom}`);
  assert.ok(Math.abs(hzAt(v1, x1000) - 1000) < 3, `${hzAt(v1, x1000)} Hz under the pointer`);
  await page.waitForTimeout(200);
  for (const y of [2, low]) {
    const [a] = await stripes(page, y, 1);
    assert.ok(Math.abs(hzAt(v1, a!) - 1000) < 5 && Math.abs(a! - x1000) < 0.01, `row ${y}: 1000 Hz at ${a} after the zoom`);
  }

  // Drag a fifth of the width to the left: the band moves with the pointer, in the old rows too.
  const from = box.x + 0.6 * box.width;
  await page.mouse.move(from, box.y + 40);
  await page.mouse.down();
  for (let i = 1; i <= 5; i++) await page.mouse.move(from - (i * 0.2 * box.width) / 5, box.y + 40);
  await page.mouse.up();
  const v2 = await view(page);
  const shift = (0.2 * 2800) / v2.zoom;
  assert.ok(Math.abs(v2.center - v1.center - shift) < 3, `centre ${v1.center} → ${v2.center}, expected +${shift}`);
  await page.waitForTimeout(200);
  for (const y of [2, low]) {
    const xs = await stripes(page, y);
    const near = xs.map((x) => hzAt(v2, x)).find((f) => Math.abs(f - 1000) < 5);
    assert.ok(near, `row ${y}: no 1000 Hz stripe after the drag (${xs})`);
  }
  // The drag was no click: the transmit frequency stays.
  assert.equal(await page.evaluate(() => (window as any).kit.ftx.tx.hz), 1500);
  await shot(page, "ftx-waterfall-zoomed");

  // The plain wheel tunes the VFO by the console's step per notch, the zoom stays.
  const [f0, step] = await page.evaluate(() => [(window as any).kit.cat.state.freq as number, (window as any).kit.cat.state.step as number]);
  await page.mouse.move(box.x + box.width / 2, box.y + 30);
  await page.mouse.wheel(0, -100);
  await page.waitForFunction((f) => (window as any).kit.cat.state.freq === f, f0! + step!, { timeout: 3000 });
  assert.equal((await view(page)).zoom, v1.zoom);
  // A plain click sets the transmit frequency under the pointer.
  await page.mouse.click(box.x + 0.5 * box.width, box.y + 30);
  const want = Math.round(hzAt(v2, 0.5) / 10) * 10;
  assert.equal(await page.evaluate(() => (window as any).kit.ftx.tx.hz), want);
});

test("success chime: the settings checkbox, volume slider and test button; always the default output", async (ctx) => {
  const { page } = ctx;
  // Every context and oscillator the page makes, with its options and frequency.
  await ctx.context.addInitScript(() => {
    const w = window as any;
    w.ctxs = [];
    w.oscs = [];
    w.outs = [];
    const Orig = w.AudioContext;
    w.AudioContext = class extends Orig {
      constructor(o?: AudioContextOptions) {
        super(o);
        w.ctxs.push({ opts: o ?? null, ctx: this });
      }
      createOscillator() {
        const o = super.createOscillator();
        const start = o.start.bind(o);
        o.start = (t?: number) => (w.oscs.push(o.frequency.value), start(t));
        return o;
      }
      createGain() {
        const g = super.createGain();
        w.outs.push(g);
        return g;
      }
    };
  });
  await openFtx(ctx, { "ravik-view": "ft8" }, false);
  const played = () =>
    page.evaluate(() => {
      const w = window as any;
      const r = { oscs: [...w.oscs] as number[], gains: w.outs.map((g: GainNode) => g.gain.value) as number[], ctxs: w.ctxs.map((c: any) => [c.opts, c.ctx.sinkId]) };
      w.oscs.length = 0;
      w.outs.length = 0;
      return r;
    });
  await page.click("#setBtn");
  await page.click("#setAudio h3");
  assert.equal(await page.isChecked("#qsoBing"), true, "on by default");
  assert.equal(await page.inputValue("#qsoBingVol"), "50");
  assert.equal(await page.textContent("#qsoBingVolTxt"), "50 %");

  await page.click("#qsoBingTest");
  let p = await played();
  assert.deepEqual(p.oscs.map(Math.round), [1319, 3639, 1976, 5452]);
  assert.ok(p.gains.some((g) => Math.abs(g - 1.15 * 0.5) < 1e-6), `output gain ${p.gains}`);
  assert.deepEqual(p.ctxs, [[null, ""]], "one context on the default output");

  // Moving the slider plays at the new volume and stores it.
  await page.locator("#qsoBingVol").fill("80"); // input, then change as on release
  p = await played();
  assert.equal(p.oscs.length, 4);
  assert.ok(p.gains.some((g) => Math.abs(g - 1.15 * 0.8) < 1e-6), `output gain ${p.gains}`);
  assert.equal(await page.textContent("#qsoBingVolTxt"), "80 %");
  assert.equal(await page.evaluate(() => localStorage.getItem("ravik-qso-bing-vol")), "80");

  // Switched off, a logged contact is silent; the test button still plays.
  await page.uncheck("#qsoBing");
  assert.equal(await page.evaluate(() => localStorage.getItem("ravik-qso-bing")), "0");
  await page.evaluate(() => (window as any).kit.ftx.qsoBing());
  assert.equal((await played()).oscs.length, 0);
  await page.click("#qsoBingTest");
  assert.equal((await played()).oscs.length, 4);

  // Both settings come back after a reload.
  await page.reload();
  await page.click("#setBtn");
  assert.equal(await page.isChecked("#qsoBing"), false);
  assert.equal(await page.inputValue("#qsoBingVol"), "80");
  assert.equal(await page.textContent("#qsoBingVolTxt"), "80 %");
});
