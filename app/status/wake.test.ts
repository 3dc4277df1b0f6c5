import assert from "node:assert/strict";
import { test } from "node:test";
import { WakeWatch, type WakeSources } from "./wake";
import { isSoftwareRenderer } from "./hints";
import { DIG_FONTS, UI_FONTS, fontChoice } from "./looks";

// A scripted source: each step moves the clock and sets what the page would report.
function run(steps: Array<{ dt: number; visible?: boolean; on?: boolean; samples?: number; ftxEnded?: boolean; iqEnded?: boolean }>): Array<string | null> {
  let now = 1_000_000;
  let cur = steps[0]!;
  const src: WakeSources = {
    now: () => now,
    visible: () => cur.visible ?? true,
    ftxOn: () => cur.on ?? false,
    ftxSamples: () => cur.samples ?? 0,
    ftxEnded: () => cur.ftxEnded ?? false,
    iqEnded: () => cur.iqEnded ?? false,
  };
  const w = new WakeWatch(src);
  return steps.map((s) => {
    cur = s;
    now += s.dt;
    return w.check();
  });
}

test("wake-up reasons: the first that matches", () => {
  assert.deepEqual(run([{ dt: 2000 }, { dt: 60_000 }, { dt: 2000 }]), [null, "Ruhezustand erkannt (60 s Pause)", null]);
  assert.deepEqual(run([{ dt: 15_000 }, { dt: 15_499 }]), [null, "Ruhezustand erkannt (15 s Pause)"]);
  assert.deepEqual(run([{ dt: 60_000, visible: false }]), [null]);
  assert.deepEqual(run([{ dt: 60_000, ftxEnded: true }]), ["Ruhezustand erkannt (60 s Pause)"]);
  assert.deepEqual(run([{ dt: 2000, ftxEnded: true, iqEnded: true }]), ["Soundkarte für FT8/FT4 meldet sich nicht mehr"]);
  assert.deepEqual(run([{ dt: 2000, iqEnded: true }]), ["I/Q-Soundkarte meldet sich nicht mehr"]);
});

test("FT8/FT4 without new samples for over 6 s, only while running and visible", () => {
  // Seen at the first check; exactly 6 s later is not yet "over 6 s".
  const quiet = [2000, 2000, 2000, 2000, 2000].map((dt) => ({ dt, on: true, samples: 4800 }));
  assert.deepEqual(run(quiet), [null, null, null, null, "FT8/FT4: seit 6 s keine Tondaten"]);
  assert.deepEqual(run(quiet.map((s, i) => ({ ...s, samples: 4800 * (i + 1) }))), [null, null, null, null, null]);
  assert.deepEqual(run(quiet.map((s) => ({ ...s, visible: false }))), [null, null, null, null, null]);
  assert.deepEqual(run(quiet.map((s) => ({ ...s, on: false }))), [null, null, null, null, null]);
  // Switched on after a long time off: the quiet time counts from the start.
  assert.deepEqual(run([{ dt: 2000 }, { dt: 2000 }, { dt: 2000 }, { dt: 2000, on: true, samples: 0 }, { dt: 2000, on: true, samples: 0 }]), [null, null, null, null, null]);
});

test("software renderers count as no graphics acceleration", () => {
  const rows: Array<[string, boolean]> = [
    ["ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)", true],
    ["ANGLE (Microsoft, Microsoft Basic Render Driver Direct3D11 vs_5_0 ps_5_0)", true],
    ["llvmpipe (LLVM 15.0.6, 256 bits)", true],
    ["Google SOFTWARE renderer", true],
    ["ANGLE (NVIDIA, NVIDIA GeForce GTX 1060 Direct3D11 vs_5_0 ps_5_0, D3D11)", false],
    ["ANGLE (Intel, Intel(R) UHD Graphics 620 Direct3D11 vs_5_0 ps_5_0, D3D11)", false],
  ];
  for (const [name, sw] of rows) assert.equal(isSoftwareRenderer(name), sw, name);
});

test("font choices: stored key when known, else the default", () => {
  assert.equal(fontChoice(UI_FONTS, null, "barlow"), "barlow");
  assert.equal(fontChoice(UI_FONTS, "segoe", "barlow"), "segoe");
  assert.equal(fontChoice(UI_FONTS, "pixel", "barlow"), "barlow");
  assert.equal(fontChoice(DIG_FONTS, "pixel", "bahn"), "pixel");
  assert.equal(fontChoice(DIG_FONTS, "__proto__", "bahn"), "bahn");
  assert.equal(fontChoice(DIG_FONTS, "system", "bahn"), "bahn");
});
