import assert from "node:assert/strict";
import { test } from "node:test";
import { logLines } from "./log";
import { load, loadJSON, save, isStringArray, useStorage } from "./storage";

// A storage that can be switched between working, full and blocked.
function fakeStorage() {
  const data = new Map<string, string>();
  const s = {
    mode: "ok" as "ok" | "full" | "blocked",
    getItem(k: string) {
      if (s.mode === "blocked") throw new DOMException("gesperrt", "SecurityError");
      return data.get(k) ?? null;
    },
    setItem(k: string, v: string) {
      if (s.mode !== "ok") throw new DOMException("voll", "QuotaExceededError");
      data.set(k, v);
    },
  };
  return s;
}

test("a failed write returns false and is logged once per key until a write succeeds", () => {
  const s = fakeStorage();
  useStorage(() => s as unknown as Storage);
  const failures = () => logLines().filter((l) => l.includes("Speichern im Browser fehlgeschlagen: ")).length;
  const before = failures();
  s.mode = "full";
  assert.equal(save("ravik-call", "DL1ABC"), false);
  assert.equal(save("ravik-call", "DL1ABD"), false);
  assert.equal(save("ravik-grid", "JO31"), false);
  assert.equal(failures() - before, 2);
  assert.ok(logLines().at(-1)!.endsWith("Speichern im Browser fehlgeschlagen: ravik-grid (voll)"));
  s.mode = "ok";
  assert.equal(save("ravik-call", "DL1ABC"), true);
  s.mode = "full";
  save("ravik-call", "DL1ABC");
  assert.equal(failures() - before, 3, "logged again after a success");
  s.mode = "blocked";
  assert.equal(load("ravik-call"), null);
  assert.throws(() => save("call", "x"), /ravik-/);
});

test("corrupt or wrongly shaped JSON counts as missing", () => {
  const s = fakeStorage();
  useStorage(() => s as unknown as Storage);
  for (const [text, want] of [["[\"a\",\"b\"]", ["a", "b"]], ["{kaputt", null], ["[1,2]", null], ["\"a\"", null]] as const) {
    s.setItem("ravik-set-open", text);
    assert.deepEqual(loadJSON("ravik-set-open", isStringArray), want, text);
  }
});
