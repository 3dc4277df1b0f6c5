// Opens the application with the fake serial and the FT8/FT4 door as window.kit.
import { join } from "node:path";
import { bundlePage, ROOT } from "../scripts/pages/build";
import type { Ctx } from "./harness";

let html: Promise<string> | null = null;
export async function openFtx(ctx: Ctx, storage: Record<string, string>, clock = true): Promise<void> {
  ctx.allowErrors(BRIDGE_EARLY);
  html ??= bundlePage({ entry: join(ROOT, "e2e/pages/ftx.ts"), template: join(ROOT, "app/index.html") });
  const body = await html;
  const url = `${ctx.helper.base}/__test/ftx.html`;
  await ctx.context.route(url, (r) => r.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body }));
  await ctx.context.addInitScript((storage) => {
    if (!sessionStorage.getItem("ftx-seeded")) {
      for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
      sessionStorage.setItem("ftx-seeded", "1");
    }
  }, storage);
  if (clock) await ctx.page.clock.install();
  await ctx.page.goto(url);
}


// The spot bridge's first posts can leave before the stored helper port is restored and go to the
// default port, where nothing listens in the tests; that is the bridge's matter, not this one.
export const BRIDGE_EARLY = /ERR_CONNECTION_REFUSED|Failed to load resource/;
