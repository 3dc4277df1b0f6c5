// A thin typed wrapper offering exactly the map operations the pages use.
import type * as Leaflet from "leaflet";
import type { LeafletNS } from "./loader";
import { TILE_REFERRER, TILES, type TileKind } from "./tiles";

export type LatLng = [lat: number, lon: number];

export interface MapOptions {
  minZoom: number;
  maxZoom: number;
  // firm: the view stays inside ±85.05° / ±180°; wrap: the world repeats across the date line
  bounds: "firm" | "wrap";
}

export interface CircleStyle {
  radius: number;
  color: string;
  weight: number;
  fillColor: string;
  fillOpacity: number;
}

export interface LineStyle {
  color: string;
  weight: number;
  opacity?: number;
  dashArray?: string;
  ignorePointer?: boolean;
}

export interface TooltipOptions {
  permanent?: boolean;
  offset?: [number, number];
  className?: string;
}

const WORLD: [LatLng, LatLng] = [[-85.05, -180], [85.05, 180]];
export const CANVAS_PANE_Z = 350;

// Tooltip text goes in as a text node: call signs and names from outside are never markup.
function textNode(text: string): HTMLElement {
  const span = document.createElement("span");
  span.textContent = text;
  return span;
}

export class MapView {
  readonly map: Leaflet.Map;

  constructor(
    private readonly L: LeafletNS,
    el: HTMLElement,
    opts: MapOptions,
  ) {
    this.map = L.map(el, {
      minZoom: opts.minZoom,
      maxZoom: opts.maxZoom,
      zoomSnap: 0.5,
      zoomDelta: 0.5,
      worldCopyJump: opts.bounds === "wrap",
      ...(opts.bounds === "firm" && { maxBounds: L.latLngBounds(WORLD), maxBoundsViscosity: 1 }),
    });
  }

  tiles(kind: TileKind, bounded = false): Leaflet.TileLayer {
    const src = TILES[kind];
    const layer = this.L.tileLayer(src.url, {
      maxZoom: src.maxZoom,
      attribution: src.attribution,
      referrerPolicy: TILE_REFERRER,
      noWrap: bounded,
      ...(src.subdomains && { subdomains: src.subdomains }),
      ...(src.className && { className: src.className }),
    });
    layer.addTo(this.map);
    layer.bringToBack();
    return layer;
  }

  setView(center: LatLng, zoom: number, animate = true): void {
    this.map.setView(center, zoom, { animate });
  }

  fitPoints(points: LatLng[], paddingPx: number, maxZoom: number): void {
    if (points.length === 0) return;
    this.map.fitBounds(this.L.latLngBounds(points), { padding: [paddingPx, paddingPx], maxZoom });
  }

  center(): LatLng {
    const c = this.map.getCenter();
    return [c.lat, c.lng];
  }

  zoom(): number {
    return this.map.getZoom();
  }

  raiseMinZoom(z: number): void {
    if (z > this.map.getMinZoom()) this.map.setMinZoom(z);
  }

  resized(): void {
    this.map.invalidateSize();
  }

  remove(layer: Leaflet.Layer): void {
    this.map.removeLayer(layer);
  }

  group(): Leaflet.LayerGroup {
    return this.L.layerGroup().addTo(this.map);
  }

  // A click on the marker is not passed on to the map.
  circle(to: Leaflet.LayerGroup, at: LatLng, style: CircleStyle, onClick?: () => void): Leaflet.CircleMarker {
    const m = this.L.circleMarker(at, { ...style, bubblingMouseEvents: false });
    if (onClick) {
      m.on("click", (e: Leaflet.LeafletMouseEvent) => {
        this.L.DomEvent.stop(e.originalEvent);
        onClick();
      });
    }
    return m.addTo(to);
  }

  line(to: Leaflet.LayerGroup, points: LatLng[], style: LineStyle, closed = false): Leaflet.Path {
    const opts: Leaflet.PolylineOptions = {
      color: style.color,
      weight: style.weight,
      opacity: style.opacity ?? 1,
      interactive: !style.ignorePointer,
      ...(style.dashArray && { dashArray: style.dashArray }),
    };
    return (closed ? this.L.polygon(points, opts) : this.L.polyline(points, opts)).addTo(to);
  }

  // The own position: "▲", 20 × 20 px, anchored at 10, 14.
  ownMarker(to: Leaflet.LayerGroup, at: LatLng, title: string): Leaflet.Marker {
    const icon = this.L.divIcon({ html: "▲", className: "ravik-own", iconSize: [20, 20], iconAnchor: [10, 14] });
    return this.L.marker(at, { icon, title }).addTo(to);
  }

  tooltip(layer: Leaflet.Layer, text: string, opts: TooltipOptions = {}): void {
    layer.bindTooltip(textNode(text), {
      direction: "top",
      permanent: opts.permanent ?? false,
      ...(opts.offset && { offset: opts.offset }),
      ...(opts.className && { className: opts.className }),
    });
  }

  // A canvas on its own pane (stacking 350, ignoring the pointer), redrawn after every move,
  // zoom, resize and reset, hidden while a zoom runs.
  canvasLayer(draw: (ctx: CanvasRenderingContext2D, toPoint: (at: LatLng) => [number, number]) => void): Leaflet.Layer {
    const L = this.L;
    const paneName = "ravikCanvas";
    const pane = this.map.getPane(paneName) ?? this.map.createPane(paneName);
    pane.style.zIndex = String(CANVAS_PANE_Z);
    pane.style.pointerEvents = "none";
    const canvas = document.createElement("canvas");
    const map = this.map;
    const redraw = () => {
      const size = map.getSize();
      const topLeft = map.containerPointToLayerPoint([0, 0]);
      L.DomUtil.setPosition(canvas, topLeft);
      canvas.width = size.x;
      canvas.height = size.y;
      canvas.style.display = "";
      const ctx = canvas.getContext("2d");
      if (!ctx) return;
      draw(ctx, (at) => {
        const p = map.latLngToContainerPoint(at);
        return [p.x, p.y];
      });
    };
    const hide = () => (canvas.style.display = "none");
    const Layer = L.Layer.extend({
      onAdd() {
        pane.append(canvas);
        map.on("moveend zoomend resize viewreset", redraw);
        map.on("zoomstart", hide);
        redraw();
      },
      onRemove() {
        canvas.remove();
        map.off("moveend zoomend resize viewreset", redraw);
        map.off("zoomstart", hide);
      },
    });
    return (new Layer() as Leaflet.Layer).addTo(map);
  }
}
