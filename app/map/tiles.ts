// The tile sources of every map, in one place; tiles are fetched at run time.

export type TileKind = "osm" | "osmdark" | "topo";

export interface TileSource {
  url: string;
  maxZoom: number;
  subdomains?: string;
  attribution: string;
  className?: string;
}

const OSM: TileSource = {
  url: "https://tile.openstreetmap.org/{z}/{x}/{y}.png",
  maxZoom: 19,
  attribution: '&copy; <a href="https://www.openstreetmap.org/copyright" target="_blank" rel="noopener">OpenStreetMap</a>',
};

export const TILES: Readonly<Record<TileKind, TileSource>> = {
  osm: OSM,
  // The dark map is the OpenStreetMap layer under a colour filter (see .ravik-dark-tiles).
  osmdark: { ...OSM, className: "ravik-dark-tiles" },
  topo: {
    url: "https://{s}.tile.opentopomap.org/{z}/{x}/{y}.png",
    maxZoom: 17,
    subdomains: "abc",
    attribution:
      '&copy; <a href="https://www.openstreetmap.org/copyright" target="_blank" rel="noopener">OpenStreetMap</a>, ' +
      '<a href="https://opentopomap.org" target="_blank" rel="noopener">OpenTopoMap</a>',
  },
};

export const TILE_REFERRER = "strict-origin-when-cross-origin";
