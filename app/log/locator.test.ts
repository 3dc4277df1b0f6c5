import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { distBearing, gridToLatLon } from "./locator";

test("gridToLatLon: square and subsquare centres; bad locators have no position", () => {
  assert.deepEqual(gridToLatLon("JO62"), { lat: 52.5, lon: 13 });
  assert.deepEqual(gridToLatLon(" jo62 "), { lat: 52.5, lon: 13 });
  const sub = gridToLatLon("JO62qm")!;
  assert.equal(sub.lat.toFixed(6), "52.520833");
  assert.equal(sub.lon.toFixed(6), "13.375000");
  for (const bad of ["JO6", "JO62q", "SA00", "JO62qy", "", "JO62QZ", "JO62qm1"]) assert.equal(gridToLatLon(bad), null, bad);
});

test("distBearing: known pairs; the bearing is rounded before it is brought into 0…359", () => {
  const cases: Array<[string, string, number, number]> = [
    ["JO62", "JO62", 0, 0],
    ["JO62", "FN31", 6240, 296],
    ["JO62qm", "JP61pm", 1001, 0], // raw 359.75°
    ["JO62", "KN70", 2134, 120], // values from an independent haversine in Python
    ["JJ00", "JJ10", 222, 90], // two degrees along the equator
  ];
  for (const [a, b, km, deg] of cases) assert.deepEqual(distBearing(gridToLatLon(a)!, gridToLatLon(b)!), { km, deg }, `${a}-${b}`);
});

test("distBearing agrees with the geodesy package (scripts/log/locator-table.ts)", () => {
  const rows = JSON.parse(readFileSync(new URL("fixtures/geodesy.json", import.meta.url), "utf8")) as Array<{ a: string; b: string; km: number; deg: number }>;
  for (const r of rows) assert.deepEqual(distBearing(gridToLatLon(r.a)!, gridToLatLon(r.b)!), { km: r.km, deg: r.deg }, `${r.a}-${r.b}`);
});
