// The QSO log in the page: ADIF import and export, the log view, deleting, the entry window and its map.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { bundlePage, ROOT } from "../scripts/pages/build";
import { browserSuite, shot, type Ctx } from "./harness";

const { test } = browserSuite();
const FIX = join(ROOT, "app/log/fixtures");

let appHtml: Promise<string> | null = null;

// The current sources of the whole page, served under the helper's origin (so Leaflet comes from it).
async function openLog(ctx: Ctx, seed: { log?: unknown[]; full?: boolean } = {}): Promise<Page> {
  appHtml ??= bundlePage({ entry: join(ROOT, "app/main.ts"), template: join(ROOT, "app/index.html") });
  const html = await appHtml;
  const url = ctx.helper.base + "/__test/app.html";
  await ctx.context.grantPermissions(["local-network-access"]);
  await ctx.context.route(url, (r) => r.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body: html }));
  await ctx.context.addInitScript(
    ([log, full]) => {
      if (sessionStorage.getItem("logSeeded")) return;
      sessionStorage.setItem("logSeeded", "1");
      localStorage.setItem("ravik-view", "log");
      localStorage.setItem("ravik-setup-done", "1");
      localStorage.setItem("ravik-seen-ver", "2.0"); // no news notice over the log
      localStorage.setItem("ravik-call", "DK0ME");
      localStorage.setItem("ravik-grid", "JO62qm");
      if (log) localStorage.setItem("ravik-log", JSON.stringify(log));
      // No save chooser: exports become plain downloads the test can read.
      delete (window as { showSaveFilePicker?: unknown }).showSaveFilePicker;
      (window as { showSaveFilePicker?: unknown }).showSaveFilePicker = undefined;
      if (full) {
        const set = Storage.prototype.setItem;
        Storage.prototype.setItem = function (k: string, v: string) {
          if (k === "ravik-log") throw new DOMException("voll", "QuotaExceededError");
          set.call(this, k, v);
        };
      }
    },
    [seed.log ?? null, seed.full ?? false] as const,
  );
  await ctx.page.goto(url);
  await ctx.page.waitForSelector("#logvTable");
  return ctx.page;
}

const stored = (page: Page) => page.evaluate(() => localStorage.getItem("ravik-log"));
const toastText = (page: Page) => page.locator("#toast").textContent();
const calls = (page: Page) => page.locator("#logvBody tr td:nth-child(3)").allTextContents();

async function importFile(page: Page, name: string, body: Buffer): Promise<string> {
  await page.evaluate(() => (document.getElementById("toast")!.textContent = ""));
  await page.locator("#logvFile").setInputFiles({ name, mimeType: "text/plain", buffer: body });
  await page.waitForFunction(() => document.getElementById("toast")!.textContent !== "");
  return (await toastText(page)) ?? "";
}

// The message log, read in the console's block; back to the log view afterwards.
async function messageLog(page: Page): Promise<string> {
  await page.click('[data-view-btn="console"]');
  await page.evaluate(() => {
    const mod = document.getElementById("logMod")!;
    if (mod.classList.contains("folded")) mod.querySelector<HTMLElement>(".cap")!.click();
  });
  await page.waitForTimeout(50); // one animation frame
  const text = (await page.locator("#logBox").textContent()) ?? "";
  await page.click('[data-view-btn="log"]');
  return text;
}

const entry = (i: number, over: Record<string, unknown> = {}) => ({
  t: new Date(Date.UTC(2026, 10, 1) + i * 60_000).toISOString(),
  call: "DL" + i + "ABC", grid: "", freq: 14_074_000 + i, mode: "FT8", sent: "-07", rcvd: "+03", my: "DK0ME", myGrid: "JO62qm", ...over,
});

test("importing a file twice: first added, then all already there and ravik-log unchanged; names stay text", async (ctx) => {
  const page = await openLog(ctx);
  const adi = Buffer.concat([
    readFileSync(join(FIX, "wsjtx.adi")),
    Buffer.from("<call:5>PA1XX <qso_date:8>20261107 <time_on:4>1300 <name:28><img src=x onerror=alert(1)> <eor>\n"),
  ]);
  assert.equal(await importFile(page, "wsjtx.adi", adi), "ADIF-Import „wsjtx.adi“: 3 QSOs übernommen.");
  assert.deepEqual(await calls(page), ["PA1XX", "DL1ABC", "G4ABC"]);
  assert.equal(await page.locator("#logvBody tr:first-child td:nth-child(5)").textContent(), "<img src=x onerror=alert(1)>");
  assert.equal(await page.locator("#logvBody img").count(), 0);
  assert.equal(await page.locator("#logvStats").textContent(), "3 QSOs · 3 Rufzeichen");
  const before = await stored(page);
  assert.equal(await importFile(page, "wsjtx.adi", adi), "ADIF-Import „wsjtx.adi“: 0 QSOs übernommen, 3 schon vorhanden.");
  assert.equal(await stored(page), before);
  assert.equal(await importFile(page, "leer.adi", Buffer.from("nichts hier")), "In der Datei wurden keine ADIF-QSOs gefunden.");
  assert.match(await messageLog(page), /ADIF-Import „wsjtx.adi“: 3 QSOs übernommen\. Importierte QSOs werden nicht automatisch ins QRZ-Logbuch übertragen\./);
  assert.equal(await stored(page), before);
  await page.click('[data-view-btn="ft8"]');
  assert.equal(await page.locator("#txLogSum").textContent(), "Log: 3 QSOs");
  assert.deepEqual(await page.locator("#txLogBox tr td:nth-child(2)").allTextContents(), ["PA1XX", "DL1ABC", "G4ABC"]);
  await shot(page, "log-ft8");
  await page.click("#txLogClear");
  assert.equal(await page.locator("#txLogClear").textContent(), "Wirklich leeren?");
  assert.equal(JSON.parse((await stored(page))!).length, 3, "one click clears nothing");
  await page.click("#txLogClear");
  assert.equal(await page.locator("#txLogBox").textContent(), "Noch keine QSOs geloggt.");
  assert.equal(await page.locator("#txLogSum").textContent(), "Log: keine QSOs");
  assert.equal(await stored(page), "[]");
});

test("with a full store an import takes over nothing, in the table or in ravik-log", async (ctx) => {
  const log = [entry(1)];
  const page = await openLog(ctx, { log, full: true });
  const shown = await calls(page);
  assert.equal(await importFile(page, "wsjtx.adi", readFileSync(join(FIX, "wsjtx.adi"))), "ADIF-Import „wsjtx.adi“: nichts übernommen – der Browser-Speicher ist voll.");
  assert.deepEqual(await calls(page), shown);
  assert.equal(await stored(page), JSON.stringify(log));
});

test("251 entries: pager, km sorting, two-click delete with its log line", async (ctx) => {
  const log = Array.from({ length: 251 }, (_, i) => entry(i, i % 50 === 7 ? { grid: "FN31" } : i % 50 === 8 ? { grid: "JO62" } : {}));
  const page = await openLog(ctx, { log });
  assert.equal(await page.locator("#logvPageText").textContent(), "Seite 1 von 2 · QSO 1–250 von 251");
  assert.equal(await page.locator("#logvBody tr").count(), 250);
  assert.equal((await calls(page))[0], "DL250ABC", "newest first");
  await page.click("#logvPager [data-pg=next]");
  assert.equal(await page.locator("#logvPageText").textContent(), "Seite 2 von 2 · QSO 251–251 von 251");
  await page.click("#logvHead th:nth-child(8)"); // km, ascending, back to page 1
  assert.equal(await page.locator("#logvPageText").textContent(), "Seite 1 von 2 · QSO 1–250 von 251");
  const km = await page.locator("#logvBody tr td:nth-child(8)").allTextContents();
  assert.deepEqual(km.slice(0, 240), Array(240).fill(""), "entries without distance first");
  await page.click("#logvPager [data-pg=last]");
  const tail = await page.locator("#logvBody tr td:nth-child(8)").allTextContents();
  assert.equal(tail.at(-1), "6262");
  await shot(page, "log-view");

  await page.click("#logvPager [data-pg=first]");
  await page.click("#logvHead th:nth-child(1)"); // back to time, newest first
  await page.click("#logvBody tr:nth-child(2)", { button: "right" });
  await page.click("#logvMenu [data-act=del]");
  assert.equal(await page.locator("#logvMenu [data-act=del]").textContent(), "Wirklich löschen?");
  await page.click("#logvMenu [data-act=del]");
  assert.equal(await toastText(page), "QSO mit DL249ABC gelöscht.");
  assert.equal((await calls(page)).slice(0, 2).join(), "DL250ABC,DL248ABC");
  assert.equal(JSON.parse((await stored(page))!).length, 250);
  assert.equal(await page.locator("#logvPager").isHidden(), true);
  assert.match(await messageLog(page), /QSO aus dem Log gelöscht: DL249ABC FT8 2026-11-01 04:09 UTC\./);
});

test("export: the download's name, header and lines", async (ctx) => {
  const page = await openLog(ctx, { log: [entry(1, { name: "Jürgen Müller", mode: "FT4" })] });
  const [dl] = await Promise.all([page.waitForEvent("download"), page.click("#logvExport")]);
  assert.equal(dl.suggestedFilename(), "ravik-log-" + new Date().toISOString().slice(0, 10) + ".adi");
  const chunks: Buffer[] = [];
  for await (const c of (await dl.createReadStream())!) chunks.push(c as Buffer);
  const lines = Buffer.concat(chunks).toString("utf8").split("\r\n");
  assert.equal(lines[0], "Logbuch von Ravik Connect");
  assert.match(lines[1]!, /^<ADIF_VER:5>3\.1\.4 <PROGRAMID:13>Ravik-Connect <PROGRAMVERSION:\d+>[\d.]+ <EOH>$/);
  assert.match(lines[2]!, /^<CALL:6>DL1ABC <NAME:15>Jürgen Müller <MODE:4>MFSK <SUBMODE:3>FT4 /);
});

test("entry window: both stations on the locally served map; the split layout shows it beside the list", async (ctx) => {
  const page = await openLog(ctx, { log: [entry(1, { grid: "FN31" })] });
  await page.dblclick("#logvBody tr:first-child");
  await page.waitForSelector("#logEntryMap .leaflet-marker-icon.ravik-own");
  assert.equal(await page.locator("#logEntryMap .leaflet-tooltip").textContent(), "DL1ABC");
  assert.equal(await page.locator("#logEntryMap path.leaflet-interactive").count(), 1, "the other station");
  assert.ok(ctx.tiles.length > 0);
  assert.equal(await page.locator("#logQrzPanel .qrzNote").textContent(), "QRZ-Abfrage aus. Zugang in den Einstellungen eintragen, dann erscheinen hier Name, Ort und Foto.");
  assert.equal(await page.locator("#logEntryRows tr:first-child td").textContent(), "01.11.2026 00:01 UTC");
  await shot(page, "log-entry");
  await page.click("#logEntryClose");
  await page.click("[data-log-layout=split]");
  assert.equal(await page.evaluate(() => localStorage.getItem("ravik-log-layout")), "split");
  await page.click("#logvBody tr:first-child td:nth-child(1)");
  assert.ok(await page.locator("#logvSide #logEntryBox").isVisible());
  assert.ok(await page.locator("#logEntryWin").isHidden());
  await shot(page, "log-split");
});

test("entry window without Leaflet shows the failure text", async (ctx) => {
  ctx.allowErrors(/Failed to load resource/);
  await ctx.context.route("**/lib/leaflet/leaflet.js", (r) => r.abort("connectionrefused"));
  const page = await openLog(ctx, { log: [entry(1, { grid: "FN31" })] });
  await page.dblclick("#logvBody tr:first-child");
  await page.waitForFunction(() => !document.getElementById("logEntryMapMsg")!.hidden);
  assert.equal(await page.locator("#logEntryMapMsg").textContent(), "Die Karte konnte nicht geladen werden (keine Internetverbindung?).");
});

test("a dragged column width is kept and is no sort click; a double-click on the edge returns to automatic", async (ctx) => {
  const page = await openLog(ctx, { log: [entry(1, { name: "Anna" }), entry(2, { name: "Bert" })] });
  const th = page.locator("#logvHead th:nth-child(5)");
  const box = (await th.boundingBox())!;
  const auto = Math.round(box.width);
  await page.mouse.move(box.x + box.width - 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width + 60, box.y + box.height / 2, { steps: 4 });
  await page.mouse.up();
  const saved = JSON.parse((await page.evaluate(() => localStorage.getItem("ravik-logv-colw")))!);
  assert.ok(Math.abs(saved[4] - (auto + 62)) <= 2, JSON.stringify(saved) + " from " + auto);
  assert.deepEqual(await calls(page), ["DL2ABC", "DL1ABC"], "still by time");
  await page.reload();
  await page.waitForSelector("#logvTable");
  assert.ok(Math.abs((await th.boundingBox())!.width - saved[4]) <= 1);
  const b2 = (await th.boundingBox())!;
  await page.mouse.dblclick(b2.x + b2.width - 2, b2.y + b2.height / 2);
  assert.equal(await page.evaluate(() => localStorage.getItem("ravik-logv-colw")), "{}");
  assert.ok(Math.abs((await th.boundingBox())!.width - auto) <= 1);
});
