// The helper client in the browser: simple requests (no preflight) and firm time-outs.
import assert from "node:assert/strict";
import { after, before } from "node:test";
import { browserSuite } from "./harness";
import { StandIn } from "./standin";

const { test } = browserSuite();
let s: StandIn;
before(async () => {
  s = await StandIn.start();
});
after(() => s.close());

test("a POST reaches the helper as text/plain JSON without a preflight", async ({ page, modulePage }) => {
  await modulePage("e2e/pages/kit.ts");
  s.requests.length = 0;
  s.answer = () => ({ body: { ok: true, n: 1 } });
  const got = await page.evaluate((base) => (window as any).kit.request("POST", "/status", { call: "DL1ABC", f: 14074000 }, 2000, base), s.url);
  assert.deepEqual(got, { ok: true, n: 1 });
  assert.deepEqual(s.requests.map((r) => r.method), ["POST"]);
  assert.match(String(s.requests[0]!.headers["content-type"]), /^text\/plain/);
  assert.deepEqual(JSON.parse(s.requests[0]!.body), { call: "DL1ABC", f: 14074000 });
});

test("a hanging helper gives the time-out text on time; a refused one its error", async ({ page, modulePage, allowErrors }) => {
  allowErrors(/status of 403/); // the browser reports the refusal on the console
  await modulePage("e2e/pages/kit.ts");
  s.answer = () => "hang";
  const [text, ms] = await page.evaluate(async (base) => {
    const t0 = performance.now();
    const r = await (window as any).kit.request("GET", "/status", undefined, 400, base);
    return [r, performance.now() - t0];
  }, s.url);
  assert.equal(text, "Zeitüberschreitung nach 400 ms");
  assert.ok(ms >= 390 && ms < 1000, `${ms} ms`);
  s.answer = () => ({ status: 403, body: { error: "nicht erlaubt" } });
  assert.equal(await page.evaluate((base) => (window as any).kit.request("POST", "/shutdown", {}, 1000, base), s.url), "nicht erlaubt");
});
