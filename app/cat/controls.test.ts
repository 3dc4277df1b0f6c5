import assert from "node:assert/strict";
import { afterEach, beforeEach, test } from "node:test";
import { setEnv } from "./env";
import { FRAME_BYTES_MSG, HEX_HINT, parseHexCmd, ritText, setBroadcastGrid, snapStep, tuneStep } from "./controls";
import { resetRadio } from "./radio";
import { resetState, state } from "./state";

let view = "console";

beforeEach(() => {
  resetState();
  view = "console";
  setEnv({ log: () => {}, toast: () => {}, view: () => view, logLive: () => false, liveInterval: () => 500 });
});
afterEach(() => resetRadio());

test("tuneStep: the step on the grid, the Broadcast grid in its view, nothing for n = 0", () => {
  setBroadcastGrid(() => 5000);
  const rows: Array<[string, number, number, number, number]> = [
    // view, step, from, n, to
    ["console", 500, 14_074_320, 1, 14_074_500],
    ["console", 500, 14_074_320, -1, 14_074_000],
    ["console", 500, 14_074_000, 3, 14_075_500],
    ["console", 500, 14_074_000, -3, 14_072_500],
    ["console", 500, 14_074_320, 0, 14_074_320],
    ["am", 500, 6_071_000, 1, 6_075_000],
    ["am", 500, 6_071_000, -2, 6_065_000],
  ];
  for (const [v, step, from, n, to] of rows) {
    view = v;
    state.step = step;
    state.freq = from;
    tuneStep(n);
    assert.equal(state.freq, to, `${v} ${from} ${n}`);
  }
  view = "console";
  assert.equal(snapStep(14_074_260), 14_074_500);
  view = "am";
  assert.equal(snapStep(6_073_000), 6_075_000);
});

test("own command text: blanks removed, either case, whole hex pairs, no frame bytes", () => {
  const rows: Array<[string, number[] | string]> = [
    ["1c 00 01", [0x1c, 0x00, 0x01]],
    [" 15 02 ", [0x15, 0x02]],
    ["0F01", [0x0f, 0x01]],
    ["", HEX_HINT],
    ["   ", HEX_HINT],
    ["1c 0", HEX_HINT],
    ["zz", HEX_HINT],
    ["0x03", HEX_HINT],
    ["fe fe 88 e0 03", FRAME_BYTES_MSG],
    ["03 FD", FRAME_BYTES_MSG],
  ];
  for (const [text, want] of rows) assert.deepEqual(parseHexCmd(text), want, JSON.stringify(text));
});

test("RIT text", () => {
  assert.deepEqual([250, 0, -40].map(ritText), ["+250 Hz", "0 Hz", "-40 Hz"]);
});
