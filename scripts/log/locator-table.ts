// Writes app/log/fixtures/geodesy.json: distance and bearing of locator pairs from the geodesy package
// (spherical, radius 6371 km), rounded as the page rounds. Run once when the pairs change:
//   npm install --no-save --prefix /tmp/geo geodesy@2.4.0
//   GEODESY=/tmp/geo/node_modules/geodesy npx tsx scripts/log/locator-table.ts
import { writeFileSync } from "node:fs";
import { gridToLatLon } from "../../app/log/locator";

const PAIRS: Array<[string, string]> = [
  ["JO62qm", "FN31pr"],
  ["JO62", "PM95"],
  ["IO91wm", "JN18eu"],
  ["JO62qm", "QF56od"],
  ["KP20le", "KP20le"],
  ["AA00aa", "RR99xx"],
  ["JO31", "JO32"],
  ["FN20", "PM85"],
  ["GG66", "RE78"],
  ["JO62qm", "JP61pm"],
  ["CM87", "QM05"],
];

const dir = process.env.GEODESY ?? "geodesy";
const { default: LatLon } = (await import(dir + "/latlon-spherical.js")) as {
  default: new (lat: number, lon: number) => { distanceTo(o: unknown, r: number): number; initialBearingTo(o: unknown): number };
};
const rows = PAIRS.map(([a, b]) => {
  const p = gridToLatLon(a)!;
  const q = gridToLatLon(b)!;
  const pa = new LatLon(p.lat, p.lon);
  const pb = new LatLon(q.lat, q.lon);
  const deg = pa.initialBearingTo(pb);
  return { a, b, km: Math.round(pa.distanceTo(pb, 6371e3) / 1000), deg: Number.isNaN(deg) ? 0 : Math.round(deg) % 360 };
});
writeFileSync(new URL("../../app/log/fixtures/geodesy.json", import.meta.url), JSON.stringify(rows, null, 1) + "\n");
