import assert from "node:assert/strict";
import { mock, test } from "node:test";
import { freqSender } from "./sender";

test("frequency sender: one value per 70 ms at once, the last one by the 80 ms timer", () => {
  mock.timers.enable({ apis: ["setInterval", "Date"] });
  try {
    const sent: Array<[number, number]> = [];
    const now = () => Date.now();
    const s = freqSender((f) => sent.push([now(), f]), now);
    s.send(14_074_004); // rounded to 10 Hz
    mock.timers.tick(30);
    s.send(14_075_000);
    mock.timers.tick(20);
    s.send(14_076_000); // replaces the pending value
    mock.timers.tick(60); // the timer runs from the first pending value on, every 80 ms
    assert.deepEqual(sent, [
      [0, 14_074_000],
      [110, 14_076_000],
    ]);
    mock.timers.tick(100);
    s.send(14_077_000); // after a pause: at once
    assert.deepEqual(sent.at(-1), [210, 14_077_000]);
    mock.timers.tick(200);
    assert.equal(sent.length, 3, "nothing is sent twice");
    s.stop();
  } finally {
    mock.timers.reset();
  }
});
