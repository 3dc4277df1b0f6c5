import assert from "node:assert/strict";
import { test } from "node:test";
import { inflateSync } from "node:zlib";
import { DXCC_LIST } from "./dxcc-list";
import { flagStyle } from "./dxcc";
import { FLAG_SPRITE } from "./flags.generated";

// The sprite's RGBA pixels (8-bit RGBA, not interlaced, as rsvg-convert writes it).
function pixels(dataUrl: string): { w: number; h: number; px: Uint8Array } {
  const b = Buffer.from(dataUrl.replace(/^data:image\/png;base64,/, ""), "base64");
  let pos = 8;
  let w = 0;
  let h = 0;
  const idat: Buffer[] = [];
  while (pos < b.length) {
    const len = b.readUInt32BE(pos);
    const type = b.toString("ascii", pos + 4, pos + 8);
    const data = b.subarray(pos + 8, pos + 8 + len);
    if (type === "IHDR") {
      [w, h] = [data.readUInt32BE(0), data.readUInt32BE(4)];
      assert.deepEqual([data[8], data[9], data[12]], [8, 6, 0], "8-bit RGBA, not interlaced");
    }
    if (type === "IDAT") idat.push(data);
    pos += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = w * 4;
  const px = new Uint8Array(w * h * 4);
  for (let y = 0; y < h; y++) {
    const f = raw[y * (stride + 1)]!;
    for (let x = 0; x < stride; x++) {
      const v = raw[y * (stride + 1) + 1 + x]!;
      const a = x >= 4 ? px[y * stride + x - 4]! : 0;
      const u = y > 0 ? px[(y - 1) * stride + x]! : 0;
      const c = x >= 4 && y > 0 ? px[(y - 1) * stride + x - 4]! : 0;
      const p = a + u - c;
      const pr = Math.abs(p - a) <= Math.abs(p - u) && Math.abs(p - a) <= Math.abs(p - c) ? a : Math.abs(p - u) <= Math.abs(p - c) ? u : c;
      px[y * stride + x] = (v + [0, a, u, (a + u) >> 1, pr][f]!) & 255;
    }
  }
  return { w, h, px };
}

const sprite = pixels(FLAG_SPRITE);

// The colour at (x, y) inside a country's 16 × 12 cell, read through the style the list uses.
function at(name: string, x: number, y: number): [number, number, number] {
  const m = /background-position:-(\d+)px -(\d+)px/.exec(flagStyle(name));
  assert.ok(m, `${name} has no flag`);
  const i = ((Number(m[2]) + y) * sprite.w + Number(m[1]) + x) * 4;
  return [sprite.px[i]!, sprite.px[i + 1]!, sprite.px[i + 2]!];
}
const near = (got: number[], want: number[]) => got.every((v, i) => Math.abs(v - want[i]!) <= 40);

test("every country of the prefix list has a flag cell inside the 256-pixel-wide sprite", () => {
  assert.equal(sprite.w, 256);
  for (const entry of DXCC_LIST) {
    const name = entry.slice(entry.indexOf("=") + 1);
    const m = /background-position:-(\d+)px -(\d+)px/.exec(flagStyle(name));
    assert.ok(m, name);
    assert.ok(Number(m[1]) <= 240 && Number(m[2]) + 12 <= sprite.h, name);
  }
  assert.equal(flagStyle("Atlantis"), "display:none");
});

test("the cells show the countries' flags", () => {
  const cases: Array<[string, number, number, number[]]> = [
    ["Deutschland", 8, 1, [0, 0, 0]], ["Deutschland", 8, 6, [255, 0, 0]], ["Deutschland", 8, 10, [255, 204, 0]],
    ["Österreich", 8, 1, [200, 16, 46]], ["Österreich", 8, 6, [255, 255, 255]],
    ["Niederlande", 8, 1, [174, 28, 40]], ["Niederlande", 8, 10, [33, 70, 139]],
    ["Japan", 1, 1, [255, 255, 255]], ["Japan", 8, 6, [188, 0, 45]],
    ["Frankreich", 1, 6, [0, 0, 145]], ["Frankreich", 14, 6, [225, 0, 15]],
    ["Italien", 1, 6, [0, 146, 70]], ["Sardinien", 1, 6, [0, 146, 70]],
    ["Türkei", 1, 1, [227, 10, 23]], ["Schweiz", 1, 1, [255, 0, 0]], ["Schweiz", 8, 6, [255, 255, 255]],
  ];
  for (const [name, x, y, rgb] of cases) assert.ok(near(at(name, x, y), rgb), `${name} at ${x},${y}: ${at(name, x, y)}`);
});
