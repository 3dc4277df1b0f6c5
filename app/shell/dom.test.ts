import assert from "node:assert/strict";
import { test } from "node:test";
import { esc } from "./dom";
import { stationText } from "./station";

test("esc makes text safe in markup and in attribute values", () => {
  const cases: Array<[string, string]> = [
    ["DL1ABC", "DL1ABC"],
    ["<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"],
    [`a"b'c`, "a&quot;b&#39;c"],
    ["&amp;", "&amp;amp;"],
    ["", ""],
  ];
  for (const [input, want] of cases) assert.equal(esc(input), want, input);
});

test("the own station shows the call upper case and only a valid locator", () => {
  const cases: Array<[call: string, grid: string, want: string]> = [
    ["dl1abc", "jo31AB", "DL1ABC JO31ab"],
    ["dl1abc", "jo31", "DL1ABC JO31"],
    ["dl1abc", "JO3", "DL1ABC"],
    ["dl1abc", "ZZ99", "DL1ABC"], // fields run A–R
    ["dl1abc", "JO31zz", "DL1ABC"], // sub-squares run A–X
    ["", "JO31", ""],
  ];
  for (const [call, grid, want] of cases) assert.equal(stationText(call, grid), want, `${call}/${grid}`);
});
