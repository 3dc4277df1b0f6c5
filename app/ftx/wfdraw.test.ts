import assert from "node:assert/strict";
import { test } from "node:test";
import { WF_HI, WF_LO, WfHistory, wfHz, wfPan, wfSpan, wfZoomAt, type WfView } from "./wfdraw";

const BIN_HZ = 48000 / 16384;
// A grey ramp: colour index i is (i, i, i).
const PAL = Uint8Array.from({ length: 768 }, (_, i) => Math.floor(i / 3));

// A spectrum line with one strong bin at hz over a flat floor.
function line(hz: number): Uint8Array {
  const l = new Uint8Array(8192).fill(50);
  l[Math.round(hz / BIN_HZ)] = 200;
  return l;
}
const img = (w: number, h: number) => ({ width: w, height: h, data: new Uint8ClampedArray(w * h * 4) });
const brightest = (p: ReturnType<typeof img>, y: number) => {
  let best = 0;
  for (let x = 1; x < p.width; x++) if (p.data[(y * p.width + x) * 4]! > p.data[(y * p.width + best) * 4]!) best = x;
  return best;
};

test("zoom keeps the frequency under the pointer; pan follows the drag and stays in 200–3000 Hz", () => {
  const v: WfView = { zoom: 1, center: 1600 };
  for (const [x, f] of [[0.25, 4], [0.8, 2], [0.1, 8]] as const) {
    const before = wfHz(v, x);
    wfZoomAt(v, x, f);
    assert.ok(Math.abs(wfHz(v, x) - before) < 1e-6, `${x}: ${wfHz(v, x)} vs ${before}`);
  }
  assert.equal(v.zoom, 8, "at most 8×");
  const z: WfView = { zoom: 2, center: 1600 };
  wfPan(z, 1600, 350, 1400); // a quarter of the width to the right: 350 Hz lower
  assert.equal(z.center, 1250);
  wfPan(z, 1600, 5000, 1400);
  assert.deepEqual(wfSpan(z), { lo: WF_LO, span: 1400 });
  wfPan(z, 1600, -5000, 1400);
  assert.equal(wfSpan(z).lo + wfSpan(z).span, WF_HI);
  wfZoomAt(z, 0.5, 0.1);
  assert.deepEqual([z.zoom, wfSpan(z).lo], [1, WF_LO]);
});

test("the history redraws under a new view: newest row on top, the signal at its frequency's pixel", () => {
  const h = new WfHistory(4);
  h.push(line(1000), BIN_HZ, 50, 15000);
  h.push(line(2000), BIN_HZ, 50, null);
  const p = img(700, 3);
  const v: WfView = { zoom: 1, center: 1600 };
  const { labels, drawn } = h.render(p, v, PAL);
  assert.equal(drawn, 3, "a first picture is drawn whole");
  const px = (hz: number) => Math.floor(((hz - wfSpan(v).lo) / wfSpan(v).span) * p.width);
  assert.ok(Math.abs(brightest(p, 0) - px(2000)) <= 1, `newest ${brightest(p, 0)}`);
  assert.ok(Math.abs(brightest(p, 1) - px(1000)) <= 1, `older ${brightest(p, 1)}`);
  assert.deepEqual(labels, [{ y: 1, at: 15000 }], "the cycle line on the row that began it");
  assert.deepEqual([...p.data.subarray(2 * 700 * 4, 2 * 700 * 4 + 4)], [0, 0, 0, 255], "no row yet: darkest colour");
  // Zoomed 4× around 1000 Hz the same row spreads over more pixels, still at its frequency.
  wfZoomAt(v, px(1000) / p.width, 4);
  h.render(p, v, PAL);
  assert.ok(Math.abs(brightest(p, 1) - px(1000)) <= 2, `zoomed ${brightest(p, 1)} vs ${px(1000)}`);
  assert.ok(brightest(p, 0) === 0 || p.data[brightest(p, 0) * 4]! < 255, "2000 Hz is out of view");
  // The floor sets the colour: (value − floor + 15) × 2.4.
  assert.equal(p.data[(1 * 700 + 5) * 4], Math.round((50 - 50 + 15) * 2.4));
});

test("the ring keeps the newest rows", () => {
  const h = new WfHistory(3);
  for (const hz of [500, 1000, 1500, 2000, 2500]) h.push(line(hz), BIN_HZ, 50, null);
  const p = img(280, 4);
  const v: WfView = { zoom: 1, center: 1600 };
  h.render(p, v, PAL);
  const px = (hz: number) => Math.floor(((hz - WF_LO) / 2800) * 280);
  assert.deepEqual([0, 1, 2].map((y) => Math.abs(brightest(p, y) - px([2500, 2000, 1500][y]!)) <= 1), [true, true, true]);
  assert.equal(h.count, 3);
});

test("drawing only the new rows gives the same picture as drawing all", () => {
  const h = new WfHistory(10);
  const v: WfView = { zoom: 1.5, center: 1300 };
  const inc = img(300, 8);
  const hzs = [400, 900, 1400, 1900, 2400, 2900, 700, 1200, 1700, 2200, 2700];
  h.push(line(hzs[0]!), BIN_HZ, 50, null);
  h.render(inc, v, PAL);
  for (let i = 1; i < hzs.length; i += 2) {
    h.push(line(hzs[i]!), BIN_HZ, 50, 1000 * i);
    if (hzs[i + 1]) h.push(line(hzs[i + 1]!), BIN_HZ, 48, null);
    const { labels, drawn } = h.render(inc, v, PAL, hzs[i + 1] ? 2 : 1);
    assert.equal(drawn, hzs[i + 1] ? 2 : 1);
    const all = img(300, 8);
    assert.deepEqual(h.render(all, v, PAL).labels, labels);
    assert.deepEqual(inc.data, all.data, `after row ${i}`);
  }
  // A new view draws everything again even when asked for the new rows only.
  wfZoomAt(v, 0.3, 2);
  assert.equal(h.render(inc, v, PAL, 0).drawn, 8);
  const all = img(300, 8);
  h.render(all, v, PAL);
  assert.deepEqual(inc.data, all.data);
});
