// Backup and restore in the browser: real localStorage and IndexedDB, a stubbed save chooser.
import assert from "node:assert/strict";
import type { BrowserContext, Page } from "playwright-core";
import { browserSuite } from "./harness";

const { test } = browserSuite();

// A stubbed save chooser: keeps the file's text, or is cancelled by the user.
async function stubChooser(context: BrowserContext, cancel = false): Promise<void> {
  await context.addInitScript((cancel: boolean) => {
    const w = window as unknown as { __saved: string[]; showSaveFilePicker: unknown };
    w.__saved = [];
    w.showSaveFilePicker = async (o: { suggestedName: string }) => {
      if (cancel) throw new DOMException("abgebrochen", "AbortError");
      return {
        name: o.suggestedName,
        createWritable: async () => ({
          write: async (b: Blob) => void w.__saved.push(await b.text()),
          close: async () => {},
        }),
      };
    };
  }, cancel);
}

// Everything the page keeps, as plain data that shows value types (typed arrays, blobs, NaN, −0, dates).
function snapshot(page: Page): Promise<{ ls: Record<string, string>; idb: Record<string, unknown> }> {
  return page.evaluate(async () => {
    const describe = async (v: unknown): Promise<unknown> => {
      if (typeof v === "number") return Number.isNaN(v) || !Number.isFinite(v) || Object.is(v, -0) ? { num: String(Object.is(v, -0) ? "-0" : v) } : v;
      if (v instanceof Blob) return { blob: v.type, bytes: [...new Uint8Array(await v.arrayBuffer())] };
      if (v instanceof Date) return { date: v.toISOString() };
      if (ArrayBuffer.isView(v)) return { ta: v.constructor.name, bytes: [...new Uint8Array(v.buffer, v.byteOffset, v.byteLength)] };
      if (v instanceof ArrayBuffer) return { ab: [...new Uint8Array(v)] };
      if (Array.isArray(v)) return Promise.all(v.map(describe));
      if (v && typeof v === "object") {
        const o: Record<string, unknown> = {};
        for (const k of Object.keys(v)) o["k:" + k] = await describe((v as Record<string, unknown>)[k]);
        return o;
      }
      return v;
    };
    const ls: Record<string, string> = {};
    for (let i = 0; i < localStorage.length; i++) {
      const k = localStorage.key(i)!;
      if (k.startsWith("ravik-")) ls[k] = localStorage.getItem(k)!;
    }
    const idb: Record<string, unknown> = {};
    const dbs = await indexedDB.databases();
    for (const { name } of dbs) {
      if (!name) continue;
      const db = await new Promise<IDBDatabase>((res, rej) => {
        const r = indexedDB.open(name);
        r.onsuccess = () => res(r.result);
        r.onerror = () => rej(r.error);
      });
      for (const s of [...db.objectStoreNames]) {
        const st = db.transaction(s).objectStore(s);
        const get = <T>(r: IDBRequest<T>) => new Promise<T>((res) => (r.onsuccess = () => res(r.result)));
        const keys = await get(st.getAllKeys());
        const values = await get(st.getAll());
        idb[name + "/" + s] = await describe(keys.map((k, i) => [k, name === "ravik-geheim" ? "…" : values[i]]));
      }
      db.close();
    }
    return { ls, idb };
  });
}

// Context A's data: a log with umlauts and an emoji, settings, QRZ secrets and a PIN, recordings, pictures.
async function fill(page: Page, log: number): Promise<void> {
  await page.evaluate(async (n) => {
    const entries = Array.from({ length: n }, (_, i) => ({ call: "DL" + i + "ÄÖ", name: "Jürgen 📻", t: 1700000000000 + i }));
    localStorage.setItem("ravik-log", JSON.stringify(entries));
    localStorage.setItem("ravik-call", "Q1ABC");
    localStorage.setItem("ravik-gt", "1");
    localStorage.setItem("ravik-set-open", JSON.stringify(["Sicherung"]));
    localStorage.setItem("ravik-remote-pin", "4711");
    localStorage.setItem("ravik-first-run", String(Date.now()));
    const open = (name: string, v: number, up: (db: IDBDatabase) => void) =>
      new Promise<IDBDatabase>((res, rej) => {
        const r = indexedDB.open(name, v);
        r.onupgradeneeded = () => up(r.result);
        r.onsuccess = () => res(r.result);
        r.onerror = () => rej(r.error);
      });
    const done = (tx: IDBTransaction) => new Promise((res) => (tx.oncomplete = res));
    const rs = await open("ravik-rufspeicher", 1, (db) => db.createObjectStore("slots"));
    let tx = rs.transaction("slots", "readwrite");
    const big = new Float32Array(64).map((_, i) => Math.sin(i) * 0.5);
    tx.objectStore("slots").put({ name: "CQ", pcm: big }, 1);
    tx.objectStore("slots").put({ name: "Contest", pcm: new Float32Array(big.buffer, 16, 8), rate: 48000 }, 3);
    await done(tx);
    rs.close();
    const ss = await open("ravik-sstv", 2, (db) => {
      db.createObjectStore("imgs", { keyPath: "id", autoIncrement: true });
      db.createObjectStore("meta");
    });
    tx = ss.transaction(["imgs", "meta"], "readwrite");
    for (const [i, freq] of [14230000, NaN, -0].entries()) {
      tx.objectStore("imgs").put({ img: new Blob([new Uint8Array([i, 255, 0, 7])], { type: "image/png" }), freq, when: new Date(1700000000000 + i), mode: "Martin 1" });
    }
    tx.objectStore("meta").put({ scan: "A" }, "state");
    await done(tx);
    ss.close();
  }, log);
  // The QRZ secrets go through their controls into the protected store.
  await page.evaluate(() => {
    for (const [id, v] of [["qrzPass", "Passw0rt!"], ["qrzKey", "ABCD-1234"]]) {
      const i = document.getElementById(id) as HTMLInputElement;
      i.value = v!;
      i.dispatchEvent(new Event("change"));
    }
  });
}

async function openBlock(page: Page): Promise<void> {
  if (await page.locator("#setPanel").isHidden()) await page.click("#setBtn");
  if (await page.locator("#setBackup").evaluate((b) => b.classList.contains("folded"))) await page.click("#setBackup h3");
}

async function load(page: Page, text: string): Promise<string> {
  await openBlock(page);
  await page.locator("#bkFile").setInputFiles({ name: "s.json", mimeType: "application/json", buffer: Buffer.from(text) });
  await page.waitForFunction(() => !/geprüft/.test(document.getElementById("bkInfo")!.textContent ?? ""));
  return (await page.locator("#bkInfo").textContent()) ?? "";
}

async function saveBackup(page: Page): Promise<string> {
  await openBlock(page);
  await page.click("#bkSave");
  await page.waitForFunction(() => (window as unknown as { __saved: string[] }).__saved.length > 0);
  return page.evaluate(() => (window as unknown as { __saved: string[] }).__saved[0]!);
}

async function wipe(page: Page): Promise<void> {
  await page.evaluate(async () => {
    // The helper stays where it is, and the first-run keys keep the assistant away.
    const keep = ["ravik-bridge-port", "ravik-setup-done", "ravik-seen-ver", "ravik-gpu-hint"].map((k) => [k, localStorage.getItem(k)!] as const);
    localStorage.clear();
    for (const [k, v] of keep) localStorage.setItem(k, v);
    for (const { name } of await indexedDB.databases()) {
      if (name) await new Promise((r) => { const q = indexedDB.deleteDatabase(name); q.onsuccess = q.onerror = q.onblocked = r; });
    }
  });
}

// Restores and snapshots before the reload (storage is frozen until then, so nothing moves).
async function restore(page: Page): Promise<Awaited<ReturnType<typeof snapshot>>> {
  await page.click("#bkGo");
  await page.waitForFunction(() => /Sicherung wiederhergestellt/.test(document.getElementById("toast")!.textContent ?? ""));
  return snapshot(page);
}

const withoutPin = (ls: Record<string, string>) => Object.fromEntries(Object.entries(ls).filter(([k]) => k !== "ravik-remote-pin"));

test("round trip: every entry, recording and picture comes back with its types; no secret or PIN in the file", async ({ page, context, openApp }) => {
  await stubChooser(context);
  await openApp();
  await fill(page, 25);
  await page.waitForTimeout(300); // the secrets are sealed
  const a = await snapshot(page);
  const text = await saveBackup(page);
  assert.match(await page.locator("#bkInfo").textContent() ?? "", /^Sicherung gespeichert \(0\.0 MB\): 25 QSOs, \d+ Einstellungen, 2 Rufspeicher-Aufnahme\(n\), 3 SSTV-Bild\(er\)\.$/);
  for (const secret of ["Passw0rt!", "ABCD-1234", "4711", "ravik-remote-pin", "ravik-qrz-pass", "ravik-geheim", "meta"]) assert.ok(!text.includes(secret), secret);
  const file = JSON.parse(text) as { app: string; ls: Record<string, string> };
  assert.equal(file.app, "Ravik Connect");

  // B: other data that the file lacks, another PIN, its own "meta".
  await wipe(page);
  await page.reload();
  await page.evaluate(() => {
    localStorage.setItem("ravik-only-b", "x");
    localStorage.setItem("ravik-remote-pin", "9999");
  });
  await page.evaluate(
    () =>
      new Promise<void>((res) => {
        const r = indexedDB.open("ravik-sstv", 2);
        r.onupgradeneeded = () => {
          r.result.createObjectStore("imgs", { keyPath: "id", autoIncrement: true });
          r.result.createObjectStore("meta");
        };
        r.onsuccess = () => {
          const tx = r.result.transaction(["imgs", "meta"], "readwrite");
          tx.objectStore("imgs").put({ img: null, freq: 1 });
          tx.objectStore("meta").put({ scan: "B" }, "state");
          tx.oncomplete = () => (r.result.close(), res());
        };
      }),
  );
  const info = await load(page, text);
  assert.match(info, /^Sicherung vom .+ \(V2\.0\): 25 QSOs, \d+ Einstellungen\. Wiederherstellen ersetzt alles/);
  const b = await restore(page);
  assert.equal(b.ls["ravik-remote-pin"], "9999");
  const aLs = withoutPin(a.ls);
  assert.deepEqual(withoutPin(b.ls), aLs);
  assert.deepEqual(b.idb["ravik-rufspeicher/slots"], a.idb["ravik-rufspeicher/slots"]);
  assert.deepEqual(b.idb["ravik-sstv/imgs"], a.idb["ravik-sstv/imgs"]);
  assert.deepEqual(b.idb["ravik-sstv/meta"], [["state", { "k:scan": "B" }]]);
  assert.deepEqual(b.idb["ravik-geheim/werte"] ?? [], []);
});

test("a legacy plain QRZ password in a file reaches the protected store only", async ({ page, openApp }) => {
  await openApp();
  const text = JSON.stringify({ app: "Ravik Command", ls: { "ravik-qrz-pass": "alt-geheim", "ravik-call": "Q1ABC" } });
  assert.match(await load(page, text), /^Sicherung vom – \(V–\): 0 QSOs, 1 Einstellungen\./);
  const b = await restore(page);
  assert.equal(b.ls["ravik-qrz-pass"], undefined);
  assert.equal(b.ls["ravik-call"], "Q1ABC");
  assert.equal((b.idb["ravik-geheim/werte"] as Array<[string]>).some(([k]) => k === "qrzPass"), true);
  assert.ok(!JSON.stringify(b).includes("alt-geheim"));
});

test("damaged, foreign, over-quota and refused files change nothing", async ({ page, context, openApp }) => {
  await stubChooser(context);
  await openApp();
  await fill(page, 3);
  const good = await saveBackup(page);
  const before = await snapshot(page);
  const bigLog = JSON.stringify(Array.from({ length: 50_000 }, (_, i) => ({ call: "DL" + i + "ABC", band: "20m", mode: "FT8", qso_date: "20260101", time_on: "120000", rst: "-10", name: "Name " + i, grid: "JO62qm" })));
  const parsed = JSON.parse(good) as { ls: Record<string, string>; idb: { "ravik-sstv": { imgs: Array<[number, Record<string, unknown>]> } } };
  const badPut = structuredClone(parsed);
  badPut.idb["ravik-sstv"].imgs[1]![1].id = { not: "a key" };
  const rows: Array<[string, string, RegExp]> = [
    ["cut short", good.slice(0, -1), /^Datei nicht lesbar: kein vollständiges JSON/],
    ["foreign", JSON.stringify({ app: "Other", ls: {} }), /^Datei nicht lesbar: keine Sicherung von Ravik Connect$/],
    ["bad picture", JSON.stringify({ ...parsed, idb: { "ravik-sstv": { imgs: [[1, {}], [2, {}], [3, {}], [4, {}], [5, 7]] } } }), /^Datei nicht lesbar: Sicherung beschädigt \(idb › ravik-sstv › imgs › 4\)$/],
    ["over quota", JSON.stringify({ ...parsed, ls: { ...parsed.ls, "ravik-log": bigLog } }), /^Wiederherstellen fehlgeschlagen: .+ – nichts geändert\.$/],
    ["refused put", JSON.stringify(badPut), /^Wiederherstellen fehlgeschlagen: .+ – nichts geändert\.$/],
  ];
  for (const [name, text, want] of rows) {
    let info = await load(page, text);
    if (await page.locator("#bkAsk").isVisible()) {
      await page.click("#bkGo");
      await page.waitForFunction(() => /fehlgeschlagen/.test(document.getElementById("bkInfo")!.textContent ?? ""));
      info = (await page.locator("#bkInfo").textContent()) ?? "";
    }
    assert.match(info, want, name);
    assert.ok(await page.locator("#bkAsk").isHidden(), name);
    assert.deepEqual(await snapshot(page), before, name);
  }
  // Unfrozen after a failed restore: the page stores again.
  await page.evaluate(() => (document.getElementById("myCall") as HTMLInputElement).value = "Q2XYZ");
  await page.dispatchEvent("#myCall", "input");
  await page.dispatchEvent("#myCall", "change");
  assert.equal(await page.evaluate(() => localStorage.getItem("ravik-call")), "Q2XYZ");
});

test("a cancelled save chooser stores nothing and reports it", async ({ page, context, openApp }) => {
  await stubChooser(context, true);
  await openApp();
  await openBlock(page);
  await page.click("#bkSave");
  await page.waitForFunction(() => /abgebrochen/.test(document.getElementById("bkInfo")!.textContent ?? ""));
  assert.equal(await page.locator("#bkInfo").textContent(), "Sicherung abgebrochen – nichts gespeichert.");
  const ls = await page.evaluate(() => [localStorage.getItem("ravik-backup-last"), localStorage.getItem("ravik-backup-next")]);
  assert.deepEqual(ls, [null, null]);
  assert.ok(!/Sicherung gespeichert/.test((await page.locator("#toast").textContent()) ?? ""));
});

test("reminder: due after 14 days, again 60 s later behind a dialog, 2 days after Später, 14 after saving", async ({ page, context, openApp }) => {
  await stubChooser(context);
  const day = 86_400_000;
  const t0 = Date.UTC(2026, 2, 1, 10);
  await context.addInitScript((first: number) => {
    if (!sessionStorage.getItem("rem-seeded")) localStorage.setItem("ravik-first-run", String(first));
    sessionStorage.setItem("rem-seeded", "1");
  }, t0 - 14 * day);
  await page.clock.install({ time: t0 });
  await openApp();
  const shown = () => page.locator("#bkRemind").isVisible();
  // Behind an open dialog it waits.
  await page.evaluate(() => (document.getElementById("keysDlg")!.hidden = false));
  await page.clock.runFor(6100);
  assert.equal(await shown(), false);
  await page.evaluate(() => (document.getElementById("keysDlg")!.hidden = true));
  await page.clock.runFor(60_000);
  assert.equal(await shown(), true);
  assert.match((await page.locator("#bkRemindText").textContent()) ?? "", /^Es gibt noch keine Sicherung\. Log, Antennenprofile/);
  await page.click("#bkLater");
  const next = Number(await page.evaluate(() => localStorage.getItem("ravik-backup-next")));
  assert.ok(Math.abs(next - (t0 + 2 * day + 66_100)) < 5000, String(next - t0));

  // Saving from the reminder: next in 14 days.
  await page.evaluate((n) => localStorage.setItem("ravik-backup-next", String(n)), t0);
  await page.reload();
  await page.clock.runFor(6100);
  assert.equal(await shown(), true);
  await page.click("#bkNow");
  await page.waitForFunction(() => (window as unknown as { __saved: string[] }).__saved.length > 0);
  await page.waitForFunction(() => /^Sicherung gespeichert/.test(document.getElementById("bkInfo")!.textContent ?? ""));
  const [after, now] = await page.evaluate(() => [Number(localStorage.getItem("ravik-backup-next")), Date.now()]);
  assert.ok(after! - now! > 13.9 * day && after! - now! <= 14 * day, String(after! - now!));

  // A next time a year ahead was set while the clock ran ahead: due.
  await page.evaluate((n) => localStorage.setItem("ravik-backup-next", String(n)), t0 + 365 * day);
  await page.reload();
  await page.clock.runFor(6100);
  assert.equal(await shown(), true);
  assert.match((await page.locator("#bkRemindText").textContent()) ?? "", /^Die letzte Sicherung ist vom \d{1,2}\.\d{1,2}\.\d{4}\. /);
});
