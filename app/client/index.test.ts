import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { StandIn } from "../../e2e/standin";
import { parsePort, request } from "./index";

test("the helper port: a whole number in 1024–65535, else 8738", () => {
  const cases: Array<[string, number]> = [
    ["", 8738],
    ["abc", 8738],
    ["80", 8738],
    ["70000", 8738],
    ["8740.5", 8738],
    ["-8740", 8738],
    ["1e4", 8738],
    ["8740", 8740],
    [" 8740 ", 8740],
    ["1024", 1024],
    ["65535", 65535],
  ];
  for (const [text, want] of cases) assert.equal(parsePort(text), want, JSON.stringify(text));
});

let s: StandIn;
before(async () => {
  s = await StandIn.start();
});
after(() => s.close());

test("every failure resolves to a text, a reply object stays an object", async () => {
  const cases: Array<[answer: StandIn["answer"], want: unknown]> = [
    [() => ({ body: { ok: true, version: "2.0" } }), { ok: true, version: "2.0" }],
    [() => ({ body: { ok: false, error: "QRZ: Passwort falsch" } }), { ok: false, error: "QRZ: Passwort falsch" }],
    [() => ({ status: 403, body: { error: "nicht erlaubt" } }), "nicht erlaubt"],
    [() => ({ status: 500, body: "kaputt" }), "Helfer antwortet mit HTTP 500"],
    [() => ({ body: "[1,2]" }), "Helfer antwortet unverständlich"],
    [() => ({ body: "<html>" }), "Helfer antwortet unverständlich"],
    [() => "fail", "Helfer nicht erreichbar"],
  ];
  for (const [answer, want] of cases) {
    s.answer = answer;
    assert.deepEqual(await request("POST", "/qrz", { call: "DL1ABC" }, 2000, s.url), want);
  }
  assert.equal(s.requests.at(-1)?.body, '{"call":"DL1ABC"}');
  assert.equal(s.requests.at(-1)?.headers["content-type"], "text/plain");
});

test("a hanging helper gives the time-out text on time", async () => {
  s.answer = () => "hang";
  const t0 = performance.now();
  assert.equal(await request("GET", "/status", undefined, 300, s.url), "Zeitüberschreitung nach 300 ms");
  const took = performance.now() - t0;
  assert.ok(took >= 290 && took < 800, `took ${took} ms`);
});

test("a closed port is 'nicht erreichbar', not a time-out", async () => {
  const gone = await StandIn.start();
  const url = gone.url;
  await gone.close();
  assert.equal(await request("GET", "/status", undefined, 2000, url), "Helfer nicht erreichbar");
});
