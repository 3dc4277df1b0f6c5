import assert from "node:assert/strict";
import { test } from "node:test";
import { encodeValue, NotEncodable } from "./codec";
import { parseBackup, WORKER_PRELUDE, type Parsed } from "./parse";

const noPause = async (): Promise<void> => {};
const file = (extra: Record<string, unknown>): string => JSON.stringify({ app: "Ravik Connect", ver: "2.0", ls: {}, ...extra });

function roundTrip(values: unknown[]): Promise<Parsed> {
  return Promise.all(values.map((v) => encodeValue(v, noPause))).then((enc) => {
    const text = file({ idb: { "ravik-rufspeicher": { slots: enc.map((v, i) => [i, v]) } } });
    const r = parseBackup(text);
    assert.ok(r.ok, r.ok ? "" : r.error);
    return r;
  });
}

test("stored kinds JSON would change come back with type and value", async () => {
  const buf = new Float32Array([9, 1.5, -2, 3.25, 7]);
  const view = new Float32Array(buf.buffer, 4, 3); // offset into a larger buffer
  const proto = JSON.parse('{"__proto__": {"x": 1}, "a": 2}') as Record<string, unknown>;
  const values = [
    new Blob([new Uint8Array([1, 2, 255])], { type: "audio/webm" }),
    new Uint8Array([0, 128, 255]).buffer,
    view,
    new BigInt64Array([-5n, 2n ** 62n]),
    { n: NaN, z: -0, p: Infinity, m: -Infinity, d: new Date(Date.UTC(2026, 0, 2, 3, 4, 5, 678)), u: undefined },
    proto,
    { __bk: "mine", k: [1, "x"] },
    "Grüße 👋",
  ];
  const r = await roundTrip(values);
  const got = r.idb["ravik-rufspeicher"]!.slots!.map(([, v]) => v);
  const blob = got[0] as Blob;
  assert.equal(blob.type, "audio/webm");
  assert.deepEqual([...new Uint8Array(await blob.arrayBuffer())], [1, 2, 255]);
  assert.ok(got[1] instanceof ArrayBuffer);
  assert.deepEqual([...new Uint8Array(got[1] as ArrayBuffer)], [0, 128, 255]);
  assert.ok(got[2] instanceof Float32Array);
  assert.deepEqual([...(got[2] as Float32Array)], [1.5, -2, 3.25]);
  assert.ok(got[3] instanceof BigInt64Array);
  assert.deepEqual([...(got[3] as BigInt64Array)], [-5n, 2n ** 62n]);
  assert.deepEqual(got[4], values[4]);
  assert.ok(Object.is((got[4] as { z: number }).z, -0));
  assert.ok(Object.hasOwn(got[5] as object, "__proto__"));
  assert.equal(Object.getPrototypeOf(got[5]), Object.prototype);
  assert.deepEqual(Object.getOwnPropertyDescriptor(got[5], "__proto__")?.value, { x: 1 });
  assert.deepEqual(got[6], values[6]);
  assert.equal(got[7], values[7]);
});

test("an unknown typed-array name becomes bytes; things without a file form are refused", async () => {
  const r = parseBackup(file({ idb: { "ravik-rufspeicher": { slots: [[1, { __bk: "ta", t: "Float16Array", d: "AAEC" }]] } } }));
  assert.ok(r.ok);
  assert.deepEqual(r.idb["ravik-rufspeicher"]!.slots![0]![1], new Uint8Array([0, 1, 2]));
  for (const v of [new Map(), new Set([1]), 5n, { h: new (class Handle {})() }]) {
    await assert.rejects(encodeValue(v, noPause), NotEncodable);
  }
});

const BAD: Array<[name: string, text: string, error: string]> = [
  ["cut short", file({}).slice(0, -1), "kein vollständiges JSON (Datei abgeschnitten?)"],
  ["array", "[1]", "keine Sicherung von Ravik Connect"],
  ["foreign app", JSON.stringify({ app: "Other", ls: {} }), "keine Sicherung von Ravik Connect"],
  ["ls not object", JSON.stringify({ app: "Ravik Connect", ls: [] }), "keine Sicherung von Ravik Connect"],
  ["ls number", file({ ls: { "ravik-call": 5 } }), "Sicherung beschädigt (ls › ravik-call)"],
  ["log not array", file({ ls: { "ravik-log": "{}" } }), "Sicherung beschädigt (ls › ravik-log)"],
  ["log not JSON", file({ ls: { "ravik-log": "[" } }), "Sicherung beschädigt (ls › ravik-log)"],
  ["idb array", file({ idb: [] }), "Sicherung beschädigt (idb)"],
  ["db string", file({ idb: { "ravik-sstv": "x" } }), "Sicherung beschädigt (idb › ravik-sstv)"],
  ["store object", file({ idb: { "ravik-sstv": { imgs: {} } } }), "Sicherung beschädigt (idb › ravik-sstv › imgs)"],
  ["pair of three", file({ idb: { "ravik-rufspeicher": { slots: [[1, 2, 3]] } } }), "Sicherung beschädigt (idb › ravik-rufspeicher › slots › 0)"],
  ["key object", file({ idb: { "ravik-rufspeicher": { slots: [[{}, 2]] } } }), "Sicherung beschädigt (idb › ravik-rufspeicher › slots › 0)"],
  ["picture not object", file({ idb: { "ravik-sstv": { imgs: [[1, {}], [2, {}], [3, {}], [4, {}], [5, "x"]] } } }), "Sicherung beschädigt (idb › ravik-sstv › imgs › 4)"],
  ["unknown tag", file({ idb: { "ravik-rufspeicher": { slots: [[1, { __bk: "zz" }]] } } }), "Sicherung beschädigt (idb › ravik-rufspeicher › slots › 0)"],
  ["bad Base64", file({ idb: { "ravik-rufspeicher": { slots: [[1, { __bk: "ab", d: "A*==" }]] } } }), "Sicherung beschädigt (idb › ravik-rufspeicher › slots › 0)"],
  ["ta length", file({ idb: { "ravik-rufspeicher": { slots: [[1, { __bk: "ta", t: "Float32Array", d: "AAEC" }]] } } }), "Sicherung beschädigt (idb › ravik-rufspeicher › slots › 0)"],
  ["bad num", file({ idb: { "ravik-rufspeicher": { slots: [[1, { __bk: "num", d: "1" }]] } } }), "Sicherung beschädigt (idb › ravik-rufspeicher › slots › 0)"],
];

test("damaged or foreign files are refused with the place", () => {
  for (const [name, text, error] of BAD) assert.deepEqual(parseBackup(text), { ok: false, error }, name);
});

test("PIN, foreign keys and unknown stores are ignored; QRZ secrets only go to the legacy list", () => {
  const r = parseBackup(
    JSON.stringify({
      app: "Ravik Command",
      ls: { "ravik-call": "Q1ABC", foo: 1, "ravik-remote-pin": "1234", "ravik-qrz-pass": "geheim", "ravik-log": "[{},{}]" },
      idb: { other: 5, "ravik-sstv": { meta: 7, imgs: [] } },
    }),
  );
  assert.ok(r.ok);
  assert.deepEqual(r.ls, { "ravik-call": "Q1ABC", "ravik-log": "[{},{}]" });
  assert.deepEqual(r.legacy, { qrzPass: "geheim" });
  assert.deepEqual(r.idb, { "ravik-sstv": { imgs: [] } });
  assert.equal(r.qsos, 2);
  assert.equal(r.date, "–");
  assert.equal(r.ver, "–");
});

test("the reader works from its own text alone, as in a worker", () => {
  const fn = new Function(WORKER_PRELUDE + "return " + parseBackup.toString())() as typeof parseBackup;
  const r = fn(file({ ls: { "ravik-call": "Q1ABC" }, idb: { "ravik-rufspeicher": { slots: [[1, { __bk: "num", d: "NaN" }]] } } }));
  assert.ok(r.ok);
  assert.ok(Number.isNaN(r.idb["ravik-rufspeicher"]!.slots![0]![1]));
});

test("QSOs counted by scanning the log text", async () => {
  const { countLog } = await import("./codec");
  const rows: Array<[string | null, number]> = [
    [null, 0], ["[]", 0], [" [ ] ", 0], ['[{"a":"x,]\\"["}]', 1], ['[{"a":[1,2]},{"b":{"c":3}}, 5]', 3], ["{}", 0],
  ];
  for (const [text, n] of rows) assert.equal(countLog(text), n, String(text));
});
