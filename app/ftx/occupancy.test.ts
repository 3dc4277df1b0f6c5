import assert from "node:assert/strict";
import { test } from "node:test";
import { ftxPickFree, Occupancy, pickText } from "./occupancy";

// Cycles 92…99 before target 100; own half odd (period 1).
function band(busy: Array<[number, number]>, cycles = [92, 93, 94, 95, 96, 97, 98, 99], w = 50): Occupancy {
  const o = new Occupancy();
  for (const k of cycles) for (const [hz, width] of busy) o.markSignal(k, hz, width ?? w);
  return o;
}

test("free-slot search: stays, moves, too little data, nothing better", () => {
  // 1500 Hz free in every cycle: stay.
  assert.deepEqual(ftxPickFree(band([[1000, 50]]).cycles, 100, 1500, 1, null, 50), { kind: "stay", hz: 1500 });
  // Only even (other-half) cycles seen: too little data.
  assert.deepEqual(ftxPickFree(band([[1500, 50]], [98, 96]).cycles, 100, 1500, 1, null, 50), { kind: "few" });
  // Busy on 1500 and everything but 2000–2200: the gap's middle or the nearest edge.
  const busy: Array<[number, number]> = [];
  for (let f = 300; f < 2700; f += 60) if (f < 1960 || f > 2240) busy.push([f, 50]);
  const r = ftxPickFree(band(busy).cycles, 100, 1500, 1, null, 50);
  assert.equal(r.kind, "move");
  assert.ok(r.kind === "move" && r.to >= 2000 && r.to <= 2180, JSON.stringify(r));
  assert.deepEqual(pickText(r), { log: `Gap suchen: TX 1500 → ${(r as { to: number }).to} Hz (belegt).`, toast: `Gap suchen: TX 1500 → ${(r as { to: number }).to} Hz.` });
  // Wall to wall: nothing better.
  const full: Array<[number, number]> = [];
  for (let f = 200; f < 2800; f += 40) full.push([f, 50]);
  assert.deepEqual(ftxPickFree(band(full).cycles, 100, 1500, 1, null, 50), { kind: "none", hz: 1500 });
});

test("free-slot search uses the mode's width: an FT4 signal does not fit a 120-Hz hole", () => {
  // Signals every 200 Hz leave 120-Hz holes between their marks.
  const busy: Array<[number, number]> = [];
  for (let f = 300; f < 3000; f += 200) busy.push([f, 50]);
  const o = band(busy);
  const ft8 = ftxPickFree(o.cycles, 100, 300, 1, null, 50);
  assert.equal(ft8.kind, "move"); // 50 Hz + margins fits between FT8 neighbours
  const ft4 = ftxPickFree(o.cycles, 100, 300, 1, null, 83.3);
  assert.notEqual(ft4.kind, "move"); // 83 Hz + margins does not
});

test("waterfall rows count after 20 rows per cycle; old cycles are dropped", () => {
  const o = new Occupancy();
  for (let i = 0; i < 19; i++) o.markRow(5, (b) => b === 150 || (b === 151 && i < 5));
  assert.equal(o.cycles.get(5), undefined);
  o.markRow(5, (b) => b === 150);
  assert.equal(o.cycles.get(5)![150], 1);
  assert.equal(o.cycles.get(5)![151], 0); // 5 of 20 rows: 25 %
  o.markSignal(6, 1000, 50);
  o.markSignal(18, 1000, 50);
  assert.equal(o.cycles.has(5), false);
  assert.equal(o.cycles.has(6), true);
});
