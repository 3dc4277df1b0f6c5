// QRZ lookup in the page against the real helper and the HTTPS stand-in: direct and helper paths,
// the cache, session renewal, the parser's refusals, the access test and the settings block.
import assert from "node:assert/strict";
import { after, before } from "node:test";
import type { Page } from "playwright-core";
import { browserSuite, shot } from "./harness";
import { QrzStandIn } from "./qrz-standin";

let qs: QrzStandIn;
const env: Record<string, string> = {};
before(async () => {
  qs = await QrzStandIn.start();
  Object.assign(env, qs.helperEnv);
});
after(async () => qs?.close());
const { test } = browserSuite({ helperEnv: env });

const DIRECT = "https://xmldata.qrz.com/xml/current/**";

// The page's own request to the service: answered by the stand-in, or refused like a CORS failure.
async function direct(page: Page, works: boolean): Promise<{ n: number }> {
  const seen = { n: 0 };
  await page.route(DIRECT, (route) => {
    seen.n++;
    if (!works) return route.abort("failed");
    return route.fulfill({ status: 200, contentType: "text/xml", headers: { "Access-Control-Allow-Origin": "*" }, body: qs.direct(route.request().url()) });
  });
  return seen;
}

async function lookupPage(ctx: { page: Page; modulePage: (e: string, n?: string) => Promise<string>; helper: { port: number } }): Promise<Page> {
  await ctx.modulePage("e2e/pages/qrz.ts", "qrz");
  await ctx.page.evaluate((p) => (window as any).q.setPort(p), ctx.helper.port);
  await ctx.page.evaluate(() => (window as any).q.setPass("geheim123"));
  return ctx.page;
}

const look = (page: Page, call: string) => page.evaluate((c) => (window as any).q.lookup(c), call) as Promise<Record<string, any>>;

function reset(): void {
  qs.requests.length = 0;
  qs.password = "geheim123";
  qs.subExp = "Wed Jan 1 00:00:00 2031";
  qs.brokenLookups = false;
  qs.calls = { DL1ABC: { fname: "Jörg", name: "<b>Mü</b> & Co", grid: "JO62qm", addr2: "Berlin", country: "Germany" }, W1AW: { name: "ARRL", grid: "FN31pr" } };
}

test("direct path: angle brackets, cache without request, not-found cached, expired session renewed once, password change asks again", async (ctx) => {
  reset();
  const seen = await direct(ctx.page, true);
  const page = await lookupPage(ctx);
  const a = await look(page, "<dl1abc>");
  assert.equal(a.data.call, "DL1ABC");
  assert.equal(a.data.name, "<b>Mü</b> & Co");
  assert.equal(a.error, "");
  assert.equal(await page.evaluate(() => (window as any).q.qrz.via), "direct");
  const xml = qs.xmlRequests();
  assert.deepEqual(xml.map((r) => r.via), ["page", "page"]);
  assert.deepEqual(xml[0]!.query, { username: "Q1TEST", password: "geheim123", agent: "Ravik-CAT 1.0" });
  assert.equal(xml[1]!.query.callsign, "DL1ABC");

  // Within 24 h: no request, also for a call QRZ does not know.
  await look(page, "DL1ABC");
  const miss = await look(page, "N0NE");
  assert.deepEqual([miss.data, miss.error], [null, "Not found: N0NE"]);
  await look(page, "n0ne");
  assert.equal(qs.xmlRequests().length, 3);

  // An expired session: exactly one login and one repeated query.
  qs.requests.length = 0;
  qs.expireAll();
  assert.equal((await look(page, "W1AW")).data.grid, "FN31pr");
  assert.deepEqual(qs.xmlRequests().map((r) => (r.query.username ? "login" : r.query.callsign)), ["W1AW", "login", "W1AW"]);

  // A new password empties the cache.
  qs.requests.length = 0;
  qs.password = "neu-45678";
  await page.evaluate(() => (window as any).q.setPass("neu-45678"));
  assert.equal((await look(page, "DL1ABC")).data.call, "DL1ABC");
  assert.deepEqual(qs.xmlRequests().map((r) => (r.query.username ? "login:" + r.query.password : r.query.callsign)), ["login:neu-45678", "DL1ABC"]);
  assert.ok(seen.n >= 8);
  assert.equal(qs.xmlRequests("helper").length, 0);
});

test("an answer still without session key after the renewal is returned but not cached", async (ctx) => {
  reset();
  await direct(ctx.page, true);
  const page = await lookupPage(ctx);
  qs.brokenLookups = true;
  const a = await look(page, "DL1ABC");
  assert.deepEqual([a.data, a.error], [null, "Session Timeout"]);
  qs.brokenLookups = false;
  qs.requests.length = 0;
  assert.equal((await look(page, "DL1ABC")).data.call, "DL1ABC", "no day of 'Keine Daten'");
  assert.ok(qs.xmlRequests().length >= 1);
});

test("direct request refused: the helper forwards, and keeps doing so without another direct try", async (ctx) => {
  reset();
  ctx.allowErrors(/Failed to load resource/); // the refused direct request and the dead port
  const seen = await direct(ctx.page, false);
  const page = await lookupPage(ctx);
  assert.equal((await look(page, "DL1ABC")).data.fname, "Jörg");
  assert.equal(await page.evaluate(() => (window as any).q.qrz.via), "bridge");
  const tries = seen.n;
  assert.equal((await look(page, "W1AW")).data.name, "ARRL");
  assert.equal(seen.n, tries, "no second direct try");
  const xml = qs.xmlRequests();
  assert.ok(xml.length >= 3 && xml.every((r) => r.via === "helper"));
  assert.equal(xml[0]!.headers["user-agent"], "Ravik-CAT/2.0");
  assert.ok(!ctx.helper.output.includes("geheim123"));

  // Neither way: a thrown failure, nothing cached.
  await ctx.page.evaluate(() => (window as any).q.setPort(1));
  const r = await look(page, "K1ABC");
  assert.match(r.thrown, /^Helfer nicht erreichbar$|QRZ/);
});

test("parser: well-formed answers in any namespace; HTML, empty text and document types read as empty", async ({ page, modulePage }) => {
  await modulePage("e2e/pages/qrz.ts", "qrz");
  const cases: Array<[string, string, { key: string; error: string; subExp: string; call: string | null }]> = [
    ["default namespace", `<QRZDatabase xmlns="http://xmldata.qrz.com"><Callsign><call>DL1ABC</call><fname> Jörg </fname></Callsign><Session><Key>k1</Key><SubExp>non-subscriber</SubExp></Session></QRZDatabase>`, { key: "k1", error: "", subExp: "non-subscriber", call: "DL1ABC" }],
    ["prefixed namespace", `<q:QRZDatabase xmlns:q="urn:x"><q:Session><q:Key> k2 </q:Key><q:Error>Not found: X</q:Error></q:Session></q:QRZDatabase>`, { key: "k2", error: "Not found: X", subExp: "", call: null }],
    ["HTML error page", `<html><body><h1>502 Bad Gateway</h1><br></body></html>`, { key: "", error: "", subExp: "", call: null }],
    ["empty", ``, { key: "", error: "", subExp: "", call: null }],
    ["internal DTD", `<?xml version="1.0"?><!DOCTYPE QRZDatabase [<!ENTITY k "boom">]><QRZDatabase><Session><Key>&k;</Key></Session><Callsign><call>X1X</call></Callsign></QRZDatabase>`, { key: "", error: "", subExp: "", call: null }],
    ["entity only", `<QRZDatabase><!ENTITY k "x"><Session><Key>k3</Key></Session></QRZDatabase>`, { key: "", error: "", subExp: "", call: null }],
  ];
  for (const [name, xml, want] of cases) {
    const p = await page.evaluate((t) => (window as any).q.parse(t), xml);
    assert.deepEqual({ key: p.key, error: p.error, subExp: p.subExp, call: p.data ? p.data.call : null }, want, name);
    if (p.data) assert.equal(p.proto, true, name + ": null-prototype record");
  }
  const d = await page.evaluate((t) => (window as any).q.parse(t), cases[0]![1]);
  assert.equal(d.data.fname, "Jörg");
});
