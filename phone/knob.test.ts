import assert from "node:assert/strict";
import { test } from "node:test";
import { KnobTurn, nextStep, stepLabel } from "./knob";

// Feeds the finger's angles after the first and returns the detents sent.
function turn(angles: number[], k = new KnobTurn()): number[] {
  k.start(angles[0]!);
  return angles.slice(1).map((a) => k.move(a));
}

test("knob: one detent per full 15°, remainder kept, changes taken across ±180°", () => {
  const cases: Array<[string, number[], number[]]> = [
    ["40° at once sends 2", [0, 40], [2]],
    ["the kept 10° need 5° more", [0, 40, 45], [2, 1]],
    ["10° alone sends nothing", [0, 10], [0]],
    ["counter-clockwise is negative", [0, -31], [-2]],
    ["crossing +180° to -170° is +20°", [170, -170], [1]],
    ["crossing -180° to +175° is -15°", [-170, 175], [-1]],
    ["back and forth cancels", [0, 10, 0, 10], [0, 0, 0]],
    ["fast finger: several at once", [0, 90], [6]],
  ];
  for (const [name, angles, want] of cases) assert.deepEqual(turn(angles), want, name);
});

test("knob: lifting the finger forgets the remainder", () => {
  const k = new KnobTurn();
  assert.deepEqual(turn([0, 10], k), [0]);
  k.end();
  assert.deepEqual(turn([0, 10], k), [0]);
});

test("step button cycles 10 Hz … 10 kHz and labels from 1000 Hz up in kHz", () => {
  const seen = [10];
  for (let i = 0; i < 6; i++) seen.push(nextStep(seen.at(-1)!));
  assert.deepEqual(seen, [10, 100, 500, 1000, 5000, 10000, 10]);
  assert.deepEqual(seen.slice(0, 6).map(stepLabel), ["10 Hz", "100 Hz", "500 Hz", "1 kHz", "5 kHz", "10 kHz"]);
});
