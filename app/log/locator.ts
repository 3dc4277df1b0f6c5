// Maidenhead locators to positions, and the great-circle distance and bearing between two positions.

export interface LatLon {
  lat: number;
  lon: number;
}

const GRID = /^[A-R]{2}[0-9]{2}([A-X]{2})?$/;

export function gridToLatLon(loc: string): LatLon | null {
  const g = loc.trim().toUpperCase();
  if (!GRID.test(g)) return null;
  const v = (i: number) => g.charCodeAt(i) - 65;
  let lon = v(0) * 20 - 180 + Number(g[2]) * 2;
  let lat = v(1) * 10 - 90 + Number(g[3]);
  if (g.length === 6) {
    lon += (v(4) * 2) / 24 + 1 / 24;
    lat += v(5) / 24 + 1 / 48;
  } else {
    lon += 1;
    lat += 0.5;
  }
  return { lat, lon };
}

const R_KM = 6371;
const rad = (d: number) => (d * Math.PI) / 180;

export function distBearing(a: LatLon, b: LatLon): { km: number; deg: number } {
  const dLat = rad(b.lat - a.lat);
  const dLon = rad(b.lon - a.lon);
  const h = Math.sin(dLat / 2) ** 2 + Math.cos(rad(a.lat)) * Math.cos(rad(b.lat)) * Math.sin(dLon / 2) ** 2;
  const km = Math.round(2 * R_KM * Math.asin(Math.min(1, Math.sqrt(h))));
  const y = Math.sin(dLon) * Math.cos(rad(b.lat));
  const x = Math.cos(rad(a.lat)) * Math.sin(rad(b.lat)) - Math.sin(rad(a.lat)) * Math.cos(rad(b.lat)) * Math.cos(dLon);
  const deg = Math.round(((Math.atan2(y, x) * 180) / Math.PI + 360) % 360) % 360;
  return { km, deg };
}
