// QRZ in the whole page: access test texts, the automatic login in the status line, the station
// panel, and the secrets at rest (reload, storage, message log, consoles, the profile's files).
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test as plainTest } from "node:test";
import { chromium, type Page } from "playwright-core";
import { browserSuite, CHROMIUM, guard, SHOTS } from "./harness";
import { QrzStandIn } from "./qrz-standin";

let qs: QrzStandIn;
const env: Record<string, string> = {};
before(async () => {
  qs = await QrzStandIn.start();
  Object.assign(env, qs.helperEnv);
});
after(async () => qs?.close());
const { test, helper } = browserSuite({ helperEnv: env });

async function direct(page: Page, works: boolean): Promise<void> {
  await page.route("https://xmldata.qrz.com/xml/current/**", (route) =>
    works
      ? route.fulfill({ status: 200, contentType: "text/xml", headers: { "Access-Control-Allow-Origin": "*" }, body: qs.direct(route.request().url()) })
      : route.abort("failed"),
  );
}

async function qrzBlock(page: Page): Promise<void> {
  if (await page.locator("#setPanel").isHidden()) await page.click("#setBtn");
  const block = page.locator(".setBlock", { has: page.locator("h3", { hasText: "Station und Dienste" }) });
  if (await block.evaluate((b) => b.classList.contains("folded"))) await block.locator("h3").click();
}

async function enter(page: Page, id: string, value: string): Promise<void> {
  await page.fill("#" + id, value);
  await page.press("#" + id, "Tab");
}

async function accessTest(page: Page): Promise<string> {
  await page.click("#qrzTest");
  await page.waitForFunction(() => !/^Prüfe Zugang/.test(document.getElementById("qrzTestMsg")!.textContent ?? ""));
  return (await page.textContent("#qrzTestMsg")) ?? "";
}

function standIn(): void {
  qs.requests.length = 0;
  qs.password = "geheim123";
  qs.subExp = "Wed Jan 1 00:00:00 2031";
  qs.calls = { DL1ABC: { fname: "Jörg", name: "Müller", grid: "JO62qm", addr2: "Berlin", country: "Germany", lat: "52.5", lon: "13.4" } };
}

test("access test texts, automatic login in the status line, station panel from QRZ", async ({ page, openApp, context }) => {
  standIn();
  await context.addInitScript(() => {
    if (!sessionStorage.getItem("log")) {
      localStorage.setItem("ravik-log", JSON.stringify([{ t: new Date().toISOString(), call: "DL1ABC", grid: "", freq: 14074000, mode: "FT8", sent: "-07", rcvd: "-12", my: "Q1TEST", myGrid: "JO31" }]));
      sessionStorage.setItem("log", "1");
    }
  });
  await direct(page, true);
  await openApp();
  await qrzBlock(page);
  for (const id of ["qrzPass", "qrzKey"]) {
    assert.deepEqual(await page.$eval("#" + id, (i) => [(i as HTMLInputElement).type, i.getAttribute("autocomplete")]), ["password", "off"]);
  }
  assert.equal(await accessTest(page), "Bitte QRZ-Benutzer und Passwort eintragen.");
  await enter(page, "myGrid", "JO31");
  await enter(page, "qrzUser", "Q1TEST");
  await enter(page, "qrzPass", "falsch-000");
  assert.equal(await accessTest(page), "Username/password incorrect");
  await page.waitForFunction(() => document.getElementById("statusLine")!.textContent!.includes("QRZ Fehler"));

  await enter(page, "qrzPass", "geheim123");
  // The change logs in on its own 300 ms later.
  await page.waitForFunction(() => document.querySelector('[data-st="qrz"]')?.textContent === "QRZ");
  assert.equal(await accessTest(page), "Angemeldet. XML-Abo bis Wed Jan 1 00:00:00 2031.");
  await page.locator("#setStation").screenshot({ path: join(SHOTS, "qrz-settings.png") });
  assert.ok(qs.xmlRequests().every((r) => r.via === "page"));

  // The station panel beside the FT8/FT4 decodes.
  await page.keyboard.press("Escape");
  await page.click('[data-view-btn="ft8"]');
  await page.locator("#txLogBox tr", { hasText: "DL1ABC" }).first().click();
  await page.waitForFunction(() => document.getElementById("qrzPanel")!.textContent!.includes("Jörg Müller"));
  const panel = (await page.textContent("#qrzPanel")) ?? "";
  assert.match(panel, /Ort\s*Berlin/);
  assert.match(panel, /Entfernung\s*[\d.]+ km · Richtung \d+°/);
  await page.locator("#qrzPanel").screenshot({ path: join(SHOTS, "qrz-panel.png") });
});

test("through the helper: access test says so and names a non-subscriber", async ({ page, openApp, allowErrors }) => {
  standIn();
  qs.subExp = "non-subscriber";
  allowErrors(/Failed to load resource/); // the refused direct request
  await direct(page, false);
  await openApp();
  await qrzBlock(page);
  await enter(page, "qrzUser", "Q1TEST");
  await enter(page, "qrzPass", "geheim123");
  assert.equal(await accessTest(page), "Angemeldet (über den Helfer). Kein XML-Abo: nur ein Teil der Daten.");
  assert.ok(qs.xmlRequests("helper").length >= 1);
});

// --- secrets at rest, in a profile on disk

function filesUnder(dir: string): string[] {
  const out: string[] = [];
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    const p = join(dir, e.name);
    if (e.isDirectory()) out.push(...filesUnder(p));
    else if (statSync(p).isFile()) out.push(p);
  }
  return out;
}

plainTest("secrets: after a reload the login works; no storage, log, pop-up, console or profile file holds them; a plain key migrates", async () => {
  standIn();
  const PASS = "Sehr-Geheim-91";
  const KEY = "TYPED-KEY-7777";
  const PLAIN = "PLAIN-KEY-5555";
  const dir = mkdtempSync(join(tmpdir(), "ravik-qrz-profile-"));
  const context = await chromium.launchPersistentContext(dir, { executablePath: CHROMIUM, headless: true, viewport: { width: 1600, height: 900 } });
  const consoleLines: string[] = [];
  try {
    const ctx = { blocked: [] as string[], tiles: [] };
    await guard(context, ctx);
    await context.addInitScript(
      ([port, plain]) => {
        if (sessionStorage.getItem("seeded")) return;
        localStorage.setItem("ravik-bridge-port", String(port));
        localStorage.setItem("ravik-setup-done", "1");
        localStorage.setItem("ravik-seen-ver", "2.0");
        localStorage.setItem("ravik-gpu-hint", "1");
        localStorage.setItem("ravik-qrz-key", String(plain));
        sessionStorage.setItem("seeded", "1");
      },
      [helper().port, PLAIN] as const,
    );
    const page = context.pages()[0] ?? (await context.newPage());
    page.on("console", (m) => consoleLines.push(m.text()));
    await direct(page, true);
    qs.password = PASS;
    await page.goto(helper().base + "/");
    await page.waitForFunction(() => localStorage.getItem("ravik-qrz-key") === null);
    await qrzBlock(page);
    assert.equal(await page.inputValue("#qrzKey"), PLAIN, "the plain key moved into the store");
    await enter(page, "qrzUser", "Q1TEST");
    await enter(page, "qrzPass", PASS);
    await enter(page, "qrzKey", KEY);
    assert.equal(await accessTest(page), "Angemeldet. XML-Abo bis Wed Jan 1 00:00:00 2031.");
    await page.waitForTimeout(300); // sealed

    await page.reload();
    // The automatic login after the reload finds the password in the store.
    await page.waitForFunction(() => document.querySelector('[data-st="qrz"]')?.textContent === "QRZ", null, { timeout: 10_000 });
    await qrzBlock(page);
    assert.equal(await accessTest(page), "Angemeldet. XML-Abo bis Wed Jan 1 00:00:00 2031.");
    assert.equal(await page.inputValue("#qrzKey"), KEY);

    const seen = await page.evaluate(async () => {
      const ls: string[] = [];
      for (let i = 0; i < localStorage.length; i++) ls.push(localStorage.key(i)! + "=" + localStorage.getItem(localStorage.key(i)!));
      const idb: string[] = [];
      const shapes: string[] = [];
      for (const { name } of await indexedDB.databases()) {
        const db = await new Promise<IDBDatabase>((res) => (indexedDB.open(name!).onsuccess = (e) => res((e.target as IDBOpenDBRequest).result)));
        for (const s of Array.from(db.objectStoreNames)) {
          const all = await new Promise<unknown[]>((res) => (db.transaction(s).objectStore(s).getAll().onsuccess = (e) => res((e.target as IDBRequest).result)));
          for (const v of all) {
            const o = v as { iv?: Uint8Array; ct?: ArrayBuffer };
            if (name === "ravik-geheim" && s === "werte") {
              shapes.push(Object.keys(o).sort().join(",") + ":" + o.iv!.byteLength);
              idb.push(new TextDecoder().decode(o.ct!));
            } else idb.push(JSON.stringify(v, (_k, x) => (x instanceof CryptoKey ? "key:" + x.extractable : x)));
          }
        }
        db.close();
      }
      return { ls: ls.join("\n"), idb: idb.join("\n"), shapes };
    });
    assert.deepEqual(seen.shapes.sort(), ["ct,iv:12", "ct,iv:12"]);
    assert.match(seen.idb, /key:false/, "the AES key cannot be exported");
    await page.locator(".setBlock h3", { hasText: "Daten" }).click();
    await page.click("#logWinBtn");
    await page.waitForFunction(() => /QRZ: angemeldet\./.test(document.getElementById("logBox")?.textContent ?? ""));
    const logText = (await page.textContent("#logBox")) ?? "";
    assert.match(logText, /QRZ: angemeldet\./);
    const texts = { ls: seen.ls, idb: seen.idb, log: logText, toast: (await page.textContent("#toast")) ?? "", console: consoleLines.join("\n"), helper: helper().output };
    for (const [where, text] of Object.entries(texts)) {
      for (const s of [PASS, KEY]) assert.ok(!text.includes(s), where + " holds " + s);
    }
    assert.equal(ctx.blocked.length, 0, ctx.blocked.join("\n"));
  } finally {
    await context.close();
  }
  const files = [...filesUnder(join(dir, "Default", "Local Storage")), ...filesUnder(join(dir, "Default", "IndexedDB"))];
  assert.ok(files.length > 0);
  for (const f of files) {
    const bytes = readFileSync(f);
    for (const s of [PASS, KEY]) {
      for (const enc of ["utf8", "utf16le"] as const) assert.equal(bytes.indexOf(Buffer.from(s, enc)), -1, f + " holds " + s + " (" + enc + ")");
    }
  }
  rmSync(dir, { recursive: true, force: true });
});

test("without protected storage the secrets live for this page only, said once in the message log", async ({ page, context, helper: h }) => {
  const html = await (await fetch(h.base + "/")).text();
  await context.route("http://ravik.example/", (r) => r.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body: html }));
  await page.goto("http://ravik.example/"); // not a secure context: no Web Crypto
  await qrzBlock(page);
  await enter(page, "qrzPass", "Nur-Hier-123");
  await enter(page, "qrzKey", "Nur-Hier-456");
  await enter(page, "qrzPass", "Nur-Hier-789");
  await page.locator(".setBlock h3", { hasText: "Daten" }).click();
  await page.click("#logWinBtn");
  await page.waitForTimeout(100);
  const log = (await page.textContent("#logBox")) ?? "";
  const msg = "QRZ-Zugangsdaten können in diesem Browser nicht geschützt gespeichert werden – sie gelten nur bis zum Neuladen.";
  assert.equal(log.split(msg).length - 1, 1, log);
  const plain = await page.evaluate(() => Object.entries(localStorage).join("\n"));
  assert.ok(!/Nur-Hier/.test(plain), plain);
});
