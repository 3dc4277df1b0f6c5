import assert from "node:assert/strict";
import { test } from "node:test";
import { REFERENCE } from "../../scripts/qr/reference";
import { QR_L, qrMake, qrMul, qrRs, qrSymbol, type QrMatrix } from "./qr";

const tooLong = (e: unknown) => e instanceof Error && e.message === "Text zu lang für den QR-Code";

/** Rows as hex, MSB first, zero-filled to whole digits: the fixture's notation. */
function hexRows(m: QrMatrix): string[] {
  return m.map((row) => {
    const bits = row.map((on) => (on ? "1" : "0")).join("").padEnd(Math.ceil(row.length / 4) * 4, "0");
    return bits.replace(/[01]{4}/g, (nib) => parseInt(nib, 2).toString(16));
  });
}

test("each text gets the smallest version that holds its UTF-8 bytes, or the error past 134 bytes", () => {
  assert.ok(REFERENCE.some((r) => r.version === null), "the table has texts that do not fit");
  for (const r of REFERENCE) {
    assert.equal(Buffer.from(new TextEncoder().encode(r.text)).toString("hex"), r.utf8, r.text);
    if (r.version === null) assert.throws(() => qrMake(r.text), tooLong, r.text);
    else assert.equal(qrMake(r.text).length, 17 + 4 * r.version, r.text);
  }
});

test("GF(256) multiplication reduces by 0x11D and 2 generates the whole field", () => {
  assert.equal(qrMul(2, 0x80), 0x1d);
  for (let a = 0; a < 256; a++) {
    assert.equal(qrMul(a, 1), a);
    assert.equal(qrMul(1, a), a);
    assert.equal(qrMul(a, 0), 0);
    assert.equal(qrMul(0, a), 0);
  }
  const seen = new Set<number>();
  for (let i = 0, p = 1; i < 255; i++, p = qrMul(p, 2)) seen.add(p);
  assert.equal(seen.size, 255);
});

test("correction codewords make every syndrome zero, for each block length in use", () => {
  let seed = 12345;
  const rand = () => (seed = (seed * 1103515245 + 12345) >>> 0) >>> 24;
  const syndromes = (cw: number[], k: number) => {
    const out: number[] = [];
    for (let i = 0, x = 1; i < k; i++, x = qrMul(x, 2)) out.push(cw.reduce((acc, c) => qrMul(acc, x) ^ c, 0));
    return out;
  };
  for (const [total, k, blocks] of QR_L) {
    const n = (total - k * blocks) / blocks;
    const data = Array.from({ length: n }, rand);
    const ec = qrRs(data, k);
    assert.equal(ec.length, k);
    const cw = [...data, ...ec];
    assert.deepEqual(syndromes(cw, k), new Array(k).fill(0), `${n} + ${k}`);
    for (const at of [0, n - 1, n + k - 1]) {
      const bad = cw.slice();
      bad[at] ^= 0x5a;
      assert.ok(syndromes(bad, k).some((s) => s !== 0), `${n} + ${k}, byte ${at} changed`);
    }
  }
});

test("every mask of every text matches the independent encoder module for module", () => {
  for (const r of REFERENCE) {
    if (!r.masks) continue;
    r.masks.forEach((rows, mask) => assert.deepEqual(hexRows(qrSymbol(r.text, mask)), rows, `${r.text} mask ${mask}`));
  }
});

test("the scoring picks the reference mask, the lower number on a tie", () => {
  for (const r of REFERENCE) {
    if (!r.masks || r.mask === undefined) continue;
    assert.deepEqual(hexRows(qrMake(r.text)), r.masks[r.mask], r.text);
  }
});
