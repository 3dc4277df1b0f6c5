// Module test page for the map library: the loader and wrapper, driven by the tests.
import { createMap, leaflet, type MapView } from "../../app/map";

const root = document.getElementById("root")!;
root.innerHTML = `<div id="map" style="width:600px;height:400px"></div>`;

let view: MapView | null = null;
const w = window as unknown as Record<string, unknown>;
w.mapKit = {
  leaflet,
  // Settles every call, so a test sees each caller's outcome.
  loadMany: (n: number) =>
    Promise.allSettled(Array.from({ length: n }, () => leaflet())).then((rs) =>
      rs.map((r) => (r.status === "fulfilled" ? (r.value as { version: string }).version : (r.reason as Error).message)),
    ),
  elements: () => document.querySelectorAll('script[src*="leaflet"], link[href*="leaflet"]').length,
  async open(kind: "osm" | "topo" | "osmdark") {
    view = await createMap(document.getElementById("map")!, { minZoom: 1, maxZoom: 18, bounds: "firm" });
    view.tiles(kind, true);
    view.setView([50, 10], 4, false);
    const g = view.group();
    w.mapClicks = 0;
    w.markerClicks = 0;
    view.map.on("click", () => (w.mapClicks as number)++);
    const m = view.circle(g, [50, 10], { radius: 12, color: "#f00", weight: 2, fillColor: "#f00", fillOpacity: 0.6 }, () => (w.markerClicks as number)++);
    view.tooltip(m, `<img src=x onerror="window.pwned=1">DL1ABC`, { permanent: true, className: "spot" });
    view.ownMarker(g, [48, 8], "Eigene Position");
    view.canvasLayer((ctx, toPoint) => {
      const [x, y] = toPoint([50, 10]);
      ctx.fillStyle = "#0f0";
      ctx.fillRect(x - 2, y - 2, 4, 4);
    });
    const p = view.map.latLngToContainerPoint([50, 10]);
    return { x: p.x, y: p.y };
  },
};
