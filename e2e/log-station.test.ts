// The station information panel: QRZ texts stay text, photos only over https, late answers are dropped.
import assert from "node:assert/strict";
import { browserSuite } from "./harness";

const { test } = browserSuite();
const EVIL = `<img src=x onerror="window.pwned=1">`;

test("station panel: off text, hostile QRZ data as text, https photos only, a late answer for another call dropped", async ({ page, modulePage, allowErrors }) => {
  allowErrors(/Failed to load resource/); // the https photo that cannot load
  await modulePage("e2e/pages/log-station.ts");
  const text = () => page.locator("#logQrzPanel").innerText();
  await page.evaluate(() => (window as any).panel.setOn(false));
  await page.evaluate(() => (window as any).panel.show("DL1ABC", "JO62"));
  assert.match(await text(), /QRZ-Abfrage aus\. Zugang in den Einstellungen eintragen, dann erscheinen hier Name, Ort und Foto\./);
  assert.match(await text(), /Entfernung\s+25 km · Richtung 2\d\d°/);

  await page.evaluate(() => (window as any).panel.setOn(true));
  await page.evaluate(() => (window as any).panel.show("G4/DL1ABC"));
  assert.equal(await page.locator("#logQrzPanel a").getAttribute("href"), "https://www.qrz.com/db/G4%2FDL1ABC");
  await page.evaluate(() => (window as any).panel.show("W1AW"));
  // The answer for the call shown before arrives late and must not replace W1AW.
  await page.evaluate((evil) => (window as any).panel.answer("G4/DL1ABC", { data: { call: "G4/DL1ABC", fname: evil }, error: "", sub: "" }), EVIL);
  await page.evaluate(
    (evil) => (window as any).panel.answer("W1AW", { data: { call: "W1AW", fname: evil, name: "Maxim", addr2: "Newington", state: "CT", lat: "41.7", lon: "-72.7", lotw: "1", mqsl: "1", image: "http://example.invalid/x.jpg" }, error: "", sub: "non-subscriber" }),
    EVIL,
  );
  await page.waitForFunction(() => (window as any).lastResult !== "pending");
  assert.equal(await page.evaluate(() => (window as any).lastResult), "W1AW");
  const t = await text();
  assert.match(t, /W1AW/);
  assert.ok(t.includes("Name\t" + EVIL + " Maxim"), t);
  assert.match(t, /Ort\tNewington, CT/);
  assert.match(t, /QSL\tLoTW, direkt/);
  assert.match(t, /Ohne QRZ-XML-Abo liefert QRZ nur einen Teil der Daten\./);
  assert.equal(await page.locator("#logQrzPanel img").count(), 0, "no photo over http, no injected image");
  assert.equal(await page.evaluate(() => (window as any).pwned), undefined);

  await page.evaluate(() => (window as any).panel.show("K1ABC"));
  await page.evaluate(() => (window as any).panel.answer("K1ABC", { data: { call: "K1ABC", image: "https://127.0.0.1:1/none.jpg" }, error: "", sub: "" }));
  await page.waitForFunction(() => document.querySelector("#logQrzPanel img.qrzPhoto") !== null);
  await page.waitForFunction(() => (document.querySelector("#logQrzPanel img.qrzPhoto") as HTMLElement).hidden, null, { timeout: 5000 });

  await page.evaluate(() => (window as any).panel.show("N0CALL"));
  await page.evaluate(() => (window as any).panel.answer("N0CALL", { data: null, error: "Not found: N0CALL", sub: "" }));
  await page.waitForFunction(() => (window as any).lastResult === null);
  assert.match(await text(), /Not found: N0CALL/);
});
