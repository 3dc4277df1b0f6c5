// The QR code as a phone camera meets it: drawn by chromium, read back by zbarimg.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after } from "node:test";
import type { Page } from "playwright-core";
import { qrMake } from "../app/remote/qr";
import { REFERENCE } from "../scripts/qr/reference";
import { browserSuite, SHOTS } from "./harness";
import type { QrDrawn, QrTestApi } from "./pages/qr";

const PHONE = "https://192.168.178.23:8739/#pin=123456";
const CANVAS = 200; // the settings block's drawing size
const tmp = mkdtempSync(join(tmpdir(), "ravik-qr-"));
after(() => rmSync(tmp, { recursive: true, force: true }));

const suite = browserSuite();

async function openPage(modulePage: (entry: string, name?: string) => Promise<string>): Promise<void> {
  await modulePage("e2e/pages/qr.ts", "qr");
}

function draw(page: Page, text: string, width = CANVAS, mask?: number): Promise<QrDrawn> {
  return page.evaluate(
    ([t, w, m]) => {
      const api = (globalThis as unknown as { qrTest: QrTestApi }).qrTest;
      return m === null ? api.draw(t, w) : api.drawMask(t, m, w);
    },
    [text, width, mask ?? null] as const,
  );
}

let n = 0;
/** What zbarimg reads from the drawn PNG: the decoded bytes, or null for no symbol. */
async function zbar(d: QrDrawn): Promise<Buffer | null> {
  const file = join(tmp, `${n++}.png`);
  writeFileSync(file, Buffer.from(d.png.slice(d.png.indexOf(",") + 1), "base64"));
  return new Promise((resolve, reject) => {
    execFile("zbarimg", ["--nodbus", "-q", "--raw", "-Sbinary", file], { encoding: "buffer" }, (err, stdout, stderr) => {
      if (!err) resolve(stdout);
      else if (err.code === 4) resolve(null);
      else reject(new Error(`zbarimg: ${err.message} ${stderr.toString()}`));
    });
  });
}

suite.test("every text of the table, drawn on 200 px, reads back as exactly its UTF-8 bytes", async ({ page, modulePage }) => {
  await openPage(modulePage);
  for (const r of REFERENCE) {
    if (r.version === null) continue;
    const d = await draw(page, r.text);
    assert.equal(d.error, undefined, r.text);
    assert.deepEqual(await zbar(d), Buffer.from(r.utf8, "hex"), r.text);
  }
});

suite.test("the phone address reads back with each of the eight masks", async ({ page, modulePage }) => {
  await openPage(modulePage);
  for (let mask = 0; mask < 8; mask++) {
    const d = await draw(page, PHONE, CANVAS, mask);
    assert.equal(d.error, undefined);
    assert.equal((await zbar(d))?.toString("utf8"), PHONE, `mask ${mask}`);
  }
});

suite.test("the phone address on 200 px: 29 modules of 5 px at offset 27, sharp black on white", async ({ page, modulePage }) => {
  await openPage(modulePage);
  const d = await draw(page, PHONE);
  mkdirSync(SHOTS, { recursive: true });
  writeFileSync(join(SHOTS, "qr-phone.png"), Buffer.from(d.png.slice(d.png.indexOf(",") + 1), "base64"));
  const rgba = Buffer.from(d.rgba, "base64");
  const m = qrMake(PHONE);
  assert.equal(m.length, 29);
  const [px, off] = [5, 27];
  const at = (x: number, y: number) => rgba.readUInt32BE((y * CANVAS + x) * 4);
  const BLACK = 0x000000ff;
  const WHITE = 0xffffffff;
  assert.equal(at(27, 27), BLACK);
  assert.equal(at(26, 26), WHITE);
  let wrong = 0;
  for (let y = 0; y < CANVAS; y++) {
    for (let x = 0; x < CANVAS; x++) {
      const mx = Math.floor((x - off) / px);
      const my = Math.floor((y - off) / px);
      const inside = x >= off && y >= off && mx < 29 && my < 29;
      if (at(x, y) !== (inside && m[my][mx] ? BLACK : WHITE)) wrong++;
    }
  }
  assert.equal(wrong, 0, "pixels other than the module grid says");
});

suite.test("a text too long or a canvas too small fails with its message and leaves the canvas alone", async ({ page, modulePage }) => {
  await openPage(modulePage);
  const cases: Array<[text: string, width: number, error: string | null]> = [
    ["€".repeat(45), CANVAS, "Text zu lang für den QR-Code"],
    ["x".repeat(135), CANVAS, "Text zu lang für den QR-Code"],
    [PHONE, 20, "Zeichenfläche zu klein für den QR-Code"],
    [PHONE, 36, "Zeichenfläche zu klein für den QR-Code"],
    [PHONE, 37, null], // 1-px modules: the smallest canvas that still gets its quiet zone
  ];
  for (const [text, width, error] of cases) {
    const d = await draw(page, text, width);
    const label = `${text.length} chars on ${width} px`;
    if (error === null) {
      assert.equal(d.error, undefined, label);
      assert.equal((await zbar(d))?.toString("utf8"), text, label);
      continue;
    }
    assert.equal(d.error, error, label);
    assert.equal(d.isError, true, label);
    const rgba = Buffer.from(d.rgba, "base64");
    for (let i = 0; i < rgba.length; i += 4) assert.equal(rgba.readUInt32BE(i), 0xff0000ff, `${label}: pixel ${i / 4} changed`);
  }
});
