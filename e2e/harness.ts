// Browser test harness: Debian's chromium through playwright-core, the real helper, a network
// guard that keeps every test off the internet, and module test pages under the helper's origin.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
import { after, before, test } from "node:test";
import { chromium, type Browser, type BrowserContext, type Page, type Route } from "playwright-core";
import { APP_VERSION, bundlePage, ROOT } from "../scripts/pages/build";
import { Helper } from "./helper";

export const CHROMIUM = process.env.RAVIK_CHROMIUM ?? "/usr/lib/chromium/chromium";
export const SHOTS = join(ROOT, "shots");

export function launch(args: string[] = []): Promise<Browser> {
  // Playwright adds --no-sandbox itself when running as root.
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ["--autoplay-policy=no-user-gesture-required", ...args],
  });
}

// A plain 256×256 grey PNG stands in for every map tile.
function tilePng(): Buffer {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (b: Buffer) => {
    let c = 0xffffffff;
    for (const x of b) c = crcTable[(c ^ x) & 0xff]! ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type: string, data: Buffer) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const td = Buffer.concat([Buffer.from(type, "ascii"), data]);
    const c = Buffer.alloc(4);
    c.writeUInt32BE(crc(td));
    return Buffer.concat([len, td, c]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(256, 0);
  ihdr.writeUInt32BE(256, 4);
  ihdr.set([8, 0, 0, 0, 0], 8); // 8-bit greyscale
  const raw = Buffer.alloc(257 * 256, 0x9a);
  for (let y = 0; y < 256; y++) raw[y * 257] = 0; // filter byte
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr), chunk("IDAT", deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}
export const TILE_PNG = tilePng();

const TILE = /^https:\/\/([abc]\.)?tile\.(openstreetmap\.org|opentopomap\.org)\/\d+\/\d+\/\d+\.png$/;
const LOOPBACK = new Set(["127.0.0.1", "localhost", "[::1]"]);

export interface Ctx {
  page: Page;
  context: BrowserContext;
  helper: Helper;
  blocked: string[]; // requests the guard stopped
  tiles: Array<{ url: string; referer: string | undefined }>;
  errors: string[]; // page errors and console errors
  allowErrors: (re: RegExp) => void;
  modulePage: (entry: string, name?: string) => Promise<string>;
  openApp: () => Promise<void>;
}

export interface CtxOptions {
  browser?: () => Browser;
  seedPort?: boolean; // ravik-bridge-port = the helper's port, once per context (default true)
  seedFirstRun?: boolean; // assistant done, news and graphics hint seen, once per tab (default true)
  viewport?: { width: number; height: number };
  timezoneId?: string;
  init?: (context: BrowserContext) => Promise<unknown>;
}

export async function guard(context: BrowserContext, ctx: Pick<Ctx, "blocked" | "tiles">): Promise<void> {
  await context.route("**/*", async (route: Route) => {
    const req = route.request();
    const url = req.url();
    let host = "";
    try {
      host = new URL(url).hostname;
    } catch {
      // data:, blob:, file: and the like never reach the network
    }
    if (LOOPBACK.has(host) || url.startsWith("data:") || url.startsWith("blob:") || url.startsWith("file:")) return route.fallback();
    if (TILE.test(url)) {
      ctx.tiles.push({ url, referer: await req.headerValue("referer").catch(() => undefined) ?? undefined });
      return route.fulfill({ status: 200, contentType: "image/png", body: TILE_PNG });
    }
    ctx.blocked.push(url);
    return route.abort("blockedbyclient");
  });
}

// One browser and one helper per test file; a fresh context per test.
export function browserSuite(opts: { launch?: () => Promise<Browser>; helperEnv?: Record<string, string> } = {}) {
  let browser: Browser;
  let helper: Helper;
  before(async () => {
    [browser, helper] = await Promise.all([(opts.launch ?? launch)(), Helper.start(opts.helperEnv)]);
  });
  after(async () => {
    await browser?.close();
    await helper?.stop();
  });

  function btest(name: string, fn: (ctx: Ctx) => Promise<void>, o: CtxOptions = {}): void {
    test(name, async () => {
      const context = await browser.newContext({ viewport: o.viewport ?? { width: 1600, height: 900 }, ...(o.timezoneId && { timezoneId: o.timezoneId }) });
      const allowed: RegExp[] = [];
      const ctx: Ctx = {
        page: undefined as unknown as Page,
        context,
        helper,
        blocked: [],
        tiles: [],
        errors: [],
        allowErrors: (re) => allowed.push(re),
        modulePage: async (entry, name = "modul") => {
          const html = await bundlePage({ entry: join(ROOT, entry), template: join(ROOT, "e2e/pages/module.html") });
          const url = `${helper.base}/__test/${name}.html`;
          // A page fulfilled by the test carries no address, so Chrome counts it as public and
          // asks before it reaches loopback; the helper's own pages never need this.
          await context.grantPermissions(["local-network-access"]);
          await context.route(url, (r) => r.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body: html }));
          await ctx.page.goto(url);
          return url;
        },
        openApp: async () => {
          await ctx.page.goto(helper.base + "/");
        },
      };
      await guard(context, ctx);
      // tsx names inner functions through esbuild's __name helper; functions handed to
      // page.evaluate carry those calls into the page.
      await context.addInitScript("globalThis.__name = (f) => f;");
      if (o.seedPort !== false) {
        // Seeded once: a reload must see what the page itself stored.
        await context.addInitScript((port: number) => {
          try {
            if (!sessionStorage.getItem("seeded") && location.protocol === "http:") {
              localStorage.setItem("ravik-bridge-port", String(port));
              sessionStorage.setItem("seeded", "1");
            }
          } catch {
            // a test that blocks storage sees the default port
          }
        }, helper.port);
      }
      if (o.seedFirstRun !== false) {
        // The assistant, the news notice and the graphics hint (SwiftShader) would cover every page.
        await context.addInitScript((ver: string) => {
          try {
            if (!sessionStorage.getItem("seeded-first-run")) {
              localStorage.setItem("ravik-setup-done", "1");
              localStorage.setItem("ravik-seen-ver", ver);
              localStorage.setItem("ravik-gpu-hint", "1");
              sessionStorage.setItem("seeded-first-run", "1");
            }
          } catch {
            // blocked storage starts as a first run
          }
        }, APP_VERSION);
      }
      await o.init?.(context);
      const page = await context.newPage();
      ctx.page = page;
      page.on("pageerror", (e) => ctx.errors.push("pageerror: " + e.message));
      page.on("console", (m) => {
        if (m.type() === "error") ctx.errors.push("console: " + m.text());
      });
      try {
        await fn(ctx);
        const errors = ctx.errors.filter((e) => !allowed.some((re) => re.test(e)));
        if (errors.length) throw new Error("page errors:\n" + errors.join("\n"));
        if (ctx.blocked.length) throw new Error("requests off the machine:\n" + ctx.blocked.join("\n"));
      } catch (e) {
        if (e instanceof Error) e.message += `\n--- helper output ---\n${helper.output.split("\n").slice(-30).join("\n")}`;
        throw e;
      } finally {
        await context.close();
      }
    });
  }
  return { test: btest, helper: () => helper, browser: () => browser };
}

export async function shot(page: Page, name: string): Promise<string> {
  mkdirSync(SHOTS, { recursive: true });
  const path = join(SHOTS, name.replace(/[^\w.-]+/g, "_") + ".png");
  await page.screenshot({ path });
  return path;
}
