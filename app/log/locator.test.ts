import assert from "node:assert/strict";
import { test } from "node:test";
import { distBearing, gridToLatLon } from "./locator";

test("gridToLatLon: square and subsquare centres; bad locators have no position", () => {
  assert.deepEqual(gridToLatLon(" jo62 "), { lat: 52.5, lon: 13 });
  const sub = gridToLatLon("JO62qm")!;
  assert.ok(Math.abs(sub.lon - (12 + 16 * (2 / 24) + 1 / 24)) < 1e-12 && Math.abs(sub.lat - (52 + 12 / 24 + 1 / 48)) < 1e-12);
  for (const bad of ["JO62q", "SA00", "JO6", "", "JO62QZ"]) assert.equal(gridToLatLon(bad), null, bad);
});

test("distBearing: known pairs, and a point to itself", () => {
  const cases: Array<[string, string, number, number]> = [
    ["JO62", "JO62", 0, 0],
    ["JO62", "KN70", 2134, 120], // values from an independent haversine in Python
    ["JJ00", "JJ10", 222, 90], // two degrees along the equator
  ];
  for (const [a, b, km, deg] of cases) assert.deepEqual(distBearing(gridToLatLon(a)!, gridToLatLon(b)!), { km, deg }, `${a}-${b}`);
});
