import assert from "node:assert/strict";
import { beforeEach, test } from "node:test";
import { EngineSwitch, type Engine, type EngineKey } from "./engines";

class FakeEngine implements Engine {
  running = false;
  sending = false;
  failStarts = 0; // starts that leave it off
  starts = 0;
  stops = 0;
  on = () => this.running;
  busy = () => this.sending;
  start = () => {
    this.starts++;
    if (this.failStarts > 0) this.failStarts--;
    else this.running = true;
  };
  stop = () => {
    this.stops++;
    this.running = false;
  };
}

let lines: string[];
let view: string;
let decRest: boolean;
let ft8: FakeEngine;
let cw: FakeEngine;
let sw: EngineSwitch;

async function go(v: string): Promise<void> {
  view = v;
  await sw.run(v);
}

beforeEach(async () => {
  lines = [];
  decRest = true;
  ft8 = new FakeEngine();
  cw = new FakeEngine();
  const engines: Partial<Record<EngineKey, Engine>> = { ft8, cw };
  sw = new EngineSwitch({
    engines,
    panorama: null,
    usesPanorama: () => false,
    decRest: () => decRest,
    currentView: () => view,
    log: (t) => lines.push(t),
  });
  await go("ft8"); // the first call only records the view
  ft8.running = true;
});

test("decRest off: changing views never stops a receiver", async () => {
  decRest = false;
  await go("psk");
  await go("cw");
  assert.equal(ft8.stops, 0);
  assert.deepEqual(lines, []);
});

test("ft8 → psk rests FT8, back to ft8 resumes it; ft8 → log stops nothing", async () => {
  await go("log");
  assert.equal(ft8.stops, 0);
  await go("psk");
  assert.equal(ft8.running, false);
  assert.deepEqual(lines, ["Ansicht gewechselt – FT8-Dekoder/Wasserfall angehalten (spart Rechenleistung)."]);
  await go("ft8");
  assert.equal(ft8.running, true);
  assert.equal(lines.at(-1), "Ansicht FT8: Dekoder wieder gestartet.");
});

test("a busy receiver keeps running whatever view is chosen", async () => {
  ft8.sending = true;
  for (const v of ["psk", "cw", "log", "console"]) await go(v);
  assert.equal(ft8.stops, 0);
  assert.equal(ft8.running, true);
});

test("a receiver that fails twice is given up with a log line", async (t) => {
  t.mock.timers.enable({ apis: ["setTimeout"] });
  await go("psk");
  ft8.failStarts = 2;
  await go("ft8");
  assert.equal(ft8.starts, 1);
  t.mock.timers.tick(1000);
  await new Promise((r) => setImmediate(r));
  assert.equal(ft8.starts, 2);
  assert.equal(lines.at(-1), "Ansicht FT8: Dekoder ließ sich nicht wieder starten – bitte von Hand einschalten.");
});

test("the second try is skipped once another view was chosen", async (t) => {
  t.mock.timers.enable({ apis: ["setTimeout"] });
  await go("psk");
  ft8.failStarts = 1;
  await go("ft8");
  await go("console");
  t.mock.timers.tick(1000);
  await new Promise((r) => setImmediate(r));
  assert.equal(ft8.starts, 1);
  assert.ok(!lines.some((l) => l.startsWith("Ansicht FT8:")), lines.join("\n"));
});

test("a throwing receiver is logged and the switch goes on", async () => {
  cw.running = true;
  cw.stop = () => {
    throw new Error("Soundkarte weg");
  };
  await go("psk");
  assert.ok(lines.includes("Ansichtswechsel: Soundkarte weg"), lines.join("\n"));
});
