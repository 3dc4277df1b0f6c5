import assert from "node:assert/strict";
import { test } from "node:test";
import { logLines } from "./log";
import { onStart, runStart } from "./startup";

test("start-up runs its steps in order and a failing part does not stop it", async () => {
  const ran: string[] = [];
  onStart("greeting", "Hinweis", () => ran.push("greeting"));
  onStart("basics", "Hilfsfunktionen", () => ran.push("basics"));
  onStart("restore", "Einstellungen", () => {
    throw new Error("Speicher kaputt");
  });
  onStart("restore", "Ansicht", () => ran.push("restore"));
  onStart("wake", "Wecker", () => Promise.reject(new Error("später kaputt")));
  runStart();
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(ran, ["basics", "restore", "greeting"]);
  const lines = logLines().map((l) => l.replace(/^\[[^\]]*\] /, ""));
  assert.deepEqual(lines, ["Startfehler (Einstellungen): Speicher kaputt", "Startfehler (Wecker): später kaputt"]);
});
