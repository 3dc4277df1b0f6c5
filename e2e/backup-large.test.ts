// The largest station localStorage holds: saving, loading and restoring keep every task of the page
// under 200 ms and finish within 20 s each.
import assert from "node:assert/strict";
import type { Page } from "playwright-core";
import { browserSuite } from "./harness";

const { test } = browserSuite();
const LIMIT_MS = 20_000;

async function fill(page: Page): Promise<void> {
  await page.evaluate(async () => {
    const log = Array.from({ length: 30_000 }, (_, i) => ({
      call: "DL" + (i % 10) + "X" + String.fromCharCode(65 + (i % 26)) + i, band: "20m", mode: "FT8",
      qso_date: "20260101", time_on: "120000", rst_s: "-10", rst_r: "-12", grid: "JO62qm", t: 1700000000000 + i,
    }));
    localStorage.setItem("ravik-log", JSON.stringify(log));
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
    for (let k = 0; k < 4; k++) {
      const pcm = new Float32Array(48000 * 30).map((_, i) => Math.sin(i / (10 + k)) * 0.3);
      const tx = rs.transaction("slots", "readwrite");
      tx.objectStore("slots").put({ name: "M" + k, pcm, rate: 48000 }, k + 1);
      await done(tx);
    }
    rs.close();
    const ss = await open("ravik-sstv", 2, (db) => {
      db.createObjectStore("imgs", { keyPath: "id", autoIncrement: true });
      db.createObjectStore("meta");
    });
    for (let k = 0; k < 200; k += 20) {
      const tx = ss.transaction("imgs", "readwrite");
      for (let j = k; j < k + 20; j++) tx.objectStore("imgs").put({ px: new Uint8ClampedArray(100_000).fill(j), freq: 14230000, when: new Date(j) });
      await done(tx);
    }
    ss.close();
  });
}

const counts = (page: Page) =>
  page.evaluate(async () => {
    const count = (name: string, store: string) =>
      new Promise<number>((res) => {
        const r = indexedDB.open(name);
        r.onsuccess = () => {
          const q = r.result.transaction(store).objectStore(store).count();
          q.onsuccess = () => (r.result.close(), res(q.result));
        };
      });
    return { log: (JSON.parse(localStorage.getItem("ravik-log") ?? "[]") as unknown[]).length, slots: await count("ravik-rufspeicher", "slots"), imgs: await count("ravik-sstv", "imgs") };
  });

test("30 000 QSOs, four 30-s recordings and 200 pictures: no task over 200 ms", async ({ page, context, openApp }) => {
  await context.addInitScript(() => {
    const w = window as unknown as { __blob: Blob | null; __long: number[]; showSaveFilePicker: unknown };
    w.__blob = null;
    w.__long = [];
    w.showSaveFilePicker = async (o: { suggestedName: string }) => ({
      name: o.suggestedName,
      createWritable: async () => ({ write: async (b: Blob) => void (w.__blob = b), close: async () => {} }),
    });
  });
  await openApp();
  await fill(page);
  const want = await counts(page);
  await page.click("#setBtn");
  await page.click("#setBackup h3");
  await page.waitForTimeout(7000); // past the start-up timers
  await page.evaluate(() => {
    const w = window as unknown as { __long: number[] };
    new PerformanceObserver((l) => l.getEntries().forEach((e) => w.__long.push(e.duration))).observe({ type: "longtask" });
  });
  const all: number[] = [];
  const timed = async (what: string, run: () => Promise<unknown>) => {
    const t0 = Date.now();
    await run();
    const ms = Date.now() - t0;
    const tasks = await page.evaluate(() => (window as unknown as { __long: number[] }).__long.splice(0).map(Math.round));
    all.push(...tasks);
    console.log(`# ${what}: ${ms} ms, long tasks: ${tasks.join(" ") || "none"}`);
    assert.ok(ms <= LIMIT_MS, what + " took " + ms + " ms");
  };
  await timed("save", async () => {
    await page.click("#bkSave");
    await page.waitForFunction(() => /^Sicherung gespeichert/.test(document.getElementById("bkInfo")!.textContent ?? ""), null, { timeout: LIMIT_MS });
  });
  console.log("# " + (await page.locator("#bkInfo").textContent()));
  await timed("load", async () => {
    await page.evaluate(() => {
      const input = document.getElementById("bkFile") as HTMLInputElement;
      const dt = new DataTransfer();
      dt.items.add(new File([(window as unknown as { __blob: Blob }).__blob], "s.json", { type: "application/json" }));
      input.files = dt.files;
      input.dispatchEvent(new Event("change"));
    });
    await page
      .waitForFunction(() => !document.getElementById("bkAsk")!.hidden, null, { timeout: LIMIT_MS })
      .catch(async (e: unknown) => {
        throw new Error("not loaded: " + (await page.locator("#bkInfo").textContent()) + " " + String(e));
      });
  });
  // Something to replace, so the restore really writes.
  await page.evaluate(() => localStorage.setItem("ravik-log", "[]"));
  await timed("restore", async () => {
    await page.click("#bkGo");
    await page.waitForFunction(() => /Sicherung wiederhergestellt/.test(document.getElementById("toast")!.textContent ?? ""), null, { timeout: LIMIT_MS });
  });
  const longest = Math.max(0, ...all);
  console.log(`# longest task: ${Math.round(longest)} ms`);
  assert.deepEqual(await counts(page), want);
  assert.ok(longest <= 200, "longest task " + longest + " ms");
});
