// The map library: one shared loader and the typed map wrapper.
import "./map.css";
import { bridgeBase } from "../client";
import { APP_TEXTS, loadLeaflet, type LeafletNS, type LoadTexts } from "./loader";
import { MapView, type MapOptions } from "./view";

export { MapView, CANVAS_PANE_Z, type LatLng, type MapOptions, type CircleStyle, type LineStyle, type TooltipOptions } from "./view";
export { TILES, type TileKind } from "./tiles";
export { APP_TEXTS, type LoadTexts, type LeafletNS } from "./loader";

// The library, loaded once per page; texts default to the application's.
export function leaflet(texts: LoadTexts = APP_TEXTS, helperBase: () => string = bridgeBase): Promise<LeafletNS> {
  return loadLeaflet(texts, helperBase);
}

export async function createMap(el: HTMLElement, opts: MapOptions, texts: LoadTexts = APP_TEXTS): Promise<MapView> {
  return new MapView(await leaflet(texts), el, opts);
}
