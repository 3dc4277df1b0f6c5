import assert from "node:assert/strict";
import { test } from "node:test";
import type { LogEntry } from "./entry";
import { sortEntries, type SortKey } from "./sort";

const e = (call: string, t: string, freq: number, grid = "", name?: string): LogEntry =>
  ({ t: "2026-11-0" + t + "T12:00:00.000Z", call, grid, freq, mode: "FT8", sent: "", rcvd: "", my: "", myGrid: "", ...(name && { name }) });
const log = [
  e("A", "1", 14_074_000, "JO62", "Ölaf"),
  e("B", "2", 7_074_000, "", "Otto"),
  e("C", "3", 14_074_000, "FN31", "Anna"),
  e("D", "4", 0, ""),
];
const km = (x: LogEntry) => (x.grid === "JO62" ? 25 : x.grid === "FN31" ? 6262 : null);
const country = (call: string) => ({ A: "Deutschland", B: "Österreich", C: "USA", D: "Deutschland" })[call] ?? "";

test("sorting: by column, equal values newer first, no distance as −1, German text order", () => {
  const cases: Array<[SortKey, boolean, string]> = [
    ["t", false, "DCBA"],
    ["t", true, "ABCD"],
    ["freq", true, "DBCA"], // A and C share a frequency: the newer C first
    ["band", false, "CABD"],
    ["km", true, "DBAC"], // without distance first, the newer first among them
    ["km", false, "CADB"],
    ["land", true, "DABC"], // Deutschland (newer first), Österreich, USA
    ["name", true, "DCAB"], // "" < Anna < Ölaf < Otto
  ];
  for (const [k, asc, want] of cases) assert.equal(sortEntries(log, k, asc, km, country).map((x) => x.call).join(""), want, k + (asc ? " ▲" : " ▼"));
});
