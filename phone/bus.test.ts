import assert from "node:assert/strict";
import { test } from "node:test";
import { dispatch, onMessage, parseMsg } from "./bus";

test("messages: only JSON objects with a text `t` pass", () => {
  const bad: unknown[] = ["nope", "[1]", "null", "42", '"st"', '{"t":5}', "{}", new ArrayBuffer(4), undefined, '{"t":null}'];
  for (const d of bad) assert.equal(parseMsg(d), null, String(d));
  assert.deepEqual(parseMsg('{"t":"msg","text":"x"}'), { t: "msg", text: "x" });
});

test("unknown types, also inherited names, reach no handler", () => {
  const got: string[] = [];
  onMessage("msg", (m) => got.push(m.t));
  for (const t of ["__proto__", "constructor", "toString", "hasOwnProperty", "msg"]) dispatch(JSON.stringify({ t }));
  assert.deepEqual(got, ["msg"]);
});
