// The map library: the helper's copy of Leaflet and the page-side loader and wrapper.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { get } from "node:http";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { ROOT } from "../scripts/pages/build";
import { browserSuite, type Ctx } from "./harness";

const { test, helper } = browserSuite();
const LEAFLET = join(ROOT, "node_modules/leaflet");

// The path goes out as written ("..", no normalising), as a hostile page could send it.
function rawGet(port: number, path: string): Promise<[number, string]> {
  return new Promise((resolve, reject) => {
    get({ host: "127.0.0.1", port, path }, (res) => {
      let body = "";
      res.setEncoding("utf8");
      res.on("data", (c: string) => (body += c));
      res.on("end", () => resolve([res.statusCode ?? 0, body]));
    }).on("error", reject);
  });
}

test("the helper serves the map library's and the font licences' files byte for byte and nothing else under /lib/", async () => {
  const leaflet: Array<[name: string, file: string, type: RegExp]> = [
    ["leaflet.js", "dist/leaflet.js", /^text\/javascript/],
    ["leaflet.css", "dist/leaflet.css", /^text\/css/],
    ["images/layers.png", "dist/images/layers.png", /^image\/png$/],
    ["images/layers-2x.png", "dist/images/layers-2x.png", /^image\/png$/],
    ["images/marker-icon.png", "dist/images/marker-icon.png", /^image\/png$/],
    ["images/marker-icon-2x.png", "dist/images/marker-icon-2x.png", /^image\/png$/],
    ["images/marker-shadow.png", "dist/images/marker-shadow.png", /^image\/png$/],
    ["LICENSE", "LICENSE", /^text\/plain/],
  ];
  const files: Array<[path: string, file: string, type: RegExp]> = [
    ...leaflet.map(([name, file, type]): [string, string, RegExp] => ["/lib/leaflet/" + name, join(LEAFLET, file), type]),
    // The licences of the fonts embedded in the page sit beside the map library's.
    ["/lib/fonts/Barlow-LICENSE", join(LEAFLET, "../@fontsource/barlow/LICENSE"), /^text\/plain/],
    ["/lib/fonts/AtariST-Ravik-LICENSE", join(LEAFLET, "../@fontsource/vt323/LICENSE"), /^text\/plain/],
  ];
  for (const [name, file, type] of files) {
    const r = await fetch(helper().base + name);
    assert.equal(r.status, 200, name);
    assert.match(r.headers.get("content-type") ?? "", type, name);
    const want = readFileSync(file);
    assert.equal(r.headers.get("content-length"), String(want.length), name);
    assert.ok(Buffer.from(await r.arrayBuffer()).equals(want), name);
  }
  for (const path of ["/lib/leaflet/x.js", "/lib/leaflet/", "/lib/leaflet/leaflet.js.map", "/lib/leaflet/images/../leaflet.js", "/lib/leaflet/dist/leaflet.js", "/lib/leafletx", "/lib/fonts/", "/lib/fonts/OFL.txt", "/index.html"]) {
    const [status, body] = await rawGet(helper().port, path);
    assert.equal(status, 404, path);
    assert.deepEqual(JSON.parse(body), { error: "unbekannt" }, path);
  }
});

const scriptLoads = (page: Page) => {
  const seen: string[] = [];
  page.on("request", (r) => {
    if (r.url().endsWith("/lib/leaflet/leaflet.js")) seen.push(r.url());
  });
  return seen;
};

test("concurrent callers share one load of Leaflet 1.9.4 from the helper", async ({ page, modulePage, helper: h }) => {
  const seen = scriptLoads(page);
  await modulePage("e2e/pages/map.ts");
  const got = await page.evaluate(() => (window as any).mapKit.loadMany(3));
  assert.deepEqual(got, ["1.9.4", "1.9.4", "1.9.4"]);
  assert.deepEqual(seen, [h.base + "/lib/leaflet/leaflet.js"]);
  assert.equal(await page.evaluate(() => (window as any).mapKit.elements()), 2);
  // Present now: used at once, nothing added.
  assert.deepEqual(await page.evaluate(() => (window as any).mapKit.loadMany(1)), ["1.9.4"]);
  assert.equal(seen.length, 1);
});

async function failOnce(ctx: Ctx, how: "abort" | "empty"): Promise<string[]> {
  let first = true;
  await ctx.context.route("**/lib/leaflet/leaflet.js", (r) => {
    if (!first) return r.fallback();
    first = false;
    return how === "abort" ? r.abort("connectionrefused") : r.fulfill({ status: 200, contentType: "text/javascript", body: "" });
  });
  await ctx.modulePage("e2e/pages/map.ts");
  const r1 = await ctx.page.evaluate(() => (window as any).mapKit.loadMany(2));
  const left = await ctx.page.evaluate(() => (window as any).mapKit.elements());
  const r2 = await ctx.page.evaluate(() => (window as any).mapKit.loadMany(1));
  return [...r1, String(left), ...r2];
}

test("a failed load gives 'Karte nicht erreichbar', removes its elements, and the next need retries", async (ctx) => {
  ctx.allowErrors(/Failed to load resource/);
  assert.deepEqual(await failOnce(ctx, "abort"), ["Karte nicht erreichbar", "Karte nicht erreichbar", "0", "1.9.4"]);
});

test("a script without the library gives 'Leaflet fehlt', and the next need retries", async (ctx) => {
  assert.deepEqual(await failOnce(ctx, "empty"), ["Leaflet fehlt", "Leaflet fehlt", "0", "1.9.4"]);
});

test("map: tiles carry only the origin as referrer, tooltips stay text, marker clicks stay off the map", async ({ page, modulePage, tiles, helper: h }) => {
  await modulePage("e2e/pages/map.ts");
  const at = await page.evaluate(() => (window as any).mapKit.open("topo"));
  await page.waitForFunction(() => document.querySelectorAll(".leaflet-tile-loaded").length > 0);
  assert.ok(tiles.length > 0);
  for (const t of tiles) {
    assert.match(t.url, /^https:\/\/[abc]\.tile\.opentopomap\.org\/4\/\d+\/\d+\.png$/);
    assert.equal(t.referer, h.base + "/");
  }
  const tip = page.locator(".leaflet-tooltip.spot");
  assert.equal(await tip.textContent(), `<img src=x onerror="window.pwned=1">DL1ABC`);
  assert.equal(await page.locator(".leaflet-tooltip img").count(), 0);
  const box = (await page.locator("#map").boundingBox())!;
  await page.mouse.click(box.x + at.x, box.y + at.y);
  await page.mouse.click(box.x + 20, box.y + 380);
  assert.deepEqual(await page.evaluate(() => [(window as any).markerClicks, (window as any).mapClicks]), [1, 1]);
  const own = page.locator(".ravik-own");
  assert.equal(await own.textContent(), "▲");
  assert.deepEqual(await own.evaluate((e) => [e.style.width, e.style.height, e.style.marginLeft, e.style.marginTop]), ["20px", "20px", "-10px", "-14px"]);
  const pane = await page.evaluate(() => {
    const p = document.querySelector<HTMLElement>(".leaflet-ravikCanvas-pane")!;
    return [p.style.zIndex, p.style.pointerEvents, p.querySelectorAll("canvas").length];
  });
  assert.deepEqual(pane, ["350", "none", 1]);
  // The tile layer lies behind every other layer.
  assert.equal(await page.evaluate(() => document.querySelector(".leaflet-tile-pane")!.firstElementChild!.classList.contains("leaflet-layer")), true);
});
