// The application shell in the browser, on the page the real helper serves.
import assert from "node:assert/strict";
import type { Page } from "playwright-core";
import { INSECURE_MSG } from "../app/shell/dom";
import { SECRET_IDS, SETTINGS } from "../app/shell/settings-list";
import { browserSuite } from "./harness";

const { test } = browserSuite();

const storage = (page: Page) => page.evaluate(() => ({ ...localStorage }) as Record<string, string>);
const view = (page: Page) => page.evaluate(() => document.body.dataset.viewPrev);
const logText = async (page: Page) => {
  await page.evaluate(() => {
    const mod = document.getElementById("logMod")!;
    if (mod.classList.contains("folded")) mod.querySelector<HTMLElement>(".cap")!.click();
  });
  await page.waitForTimeout(50); // one animation frame
  return page.locator("#logBox").textContent();
};
async function openSettingsBlock(page: Page, caption: string): Promise<void> {
  if (await page.locator("#setPanel").isHidden()) await page.click("#setBtn");
  const block = page.locator(".setBlock", { has: page.locator("h3", { hasText: caption }) });
  if (await block.evaluate((b) => b.classList.contains("folded"))) await block.locator("h3").click();
}

test(
  "fresh storage: console view, every block folded, every control at its default",
  async ({ page, openApp }) => {
    await openApp();
    assert.equal(await view(page), "console");
    assert.equal(await page.locator('[data-view-btn="console"]').getAttribute("class"), "vbtn active");
    assert.ok((await page.locator(".setBlock").count()) >= 7);
    assert.equal(await page.locator(".setBlock.folded").count(), await page.locator(".setBlock").count());
    assert.ok(await page.locator("#logMod").evaluate((m) => m.classList.contains("folded")));
    const wrong = await page.evaluate((list) => {
      const out: string[] = [];
      const present: string[] = [];
      for (const [, id, kind, def] of list) {
        const c = document.getElementById(id) as HTMLInputElement | HTMLSelectElement | null;
        if (!c) continue;
        present.push(id);
        const have = kind === "checked" ? ((c as HTMLInputElement).checked ? "1" : "0") : c.value;
        const want = def ?? (c as HTMLSelectElement).options[0]?.value;
        if (have !== want) out.push(`${id}: ${have} != ${want}`);
      }
      return { out, present };
    }, SETTINGS as unknown as Array<[string, string, string, string | null]>);
    assert.deepEqual(wrong.out, []);
    // The shell's own controls at least; later parts add theirs.
    const shell = ["bridgePort", "myCall", "myGrid", "decRest", "gtOn", "pskOn", "logLive", "qrzUser", "qrzPass", "qrzKey", "qrzLookup", "qrzAuto", "qrzSync"];
    assert.deepEqual(shell.filter((id) => !wrong.present.includes(id)), []);
    assert.equal(await page.title(), "Ravik Connect");
  // The browser's own context menu never opens.
  assert.equal(await page.evaluate(() => !document.body.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true }))), true);
  },
  { seedPort: false },
);

test("a reload keeps view and settings; a stored broadcast view starts in the console", async ({ page, openApp }) => {
  await openApp();
  await page.click('[data-view-btn="ft8"]');
  await openSettingsBlock(page, "Station und Dienste");
  await page.fill("#myCall", "dl1abc");
  await page.fill("#myGrid", "jo31ab");
  await page.press("#myGrid", "Tab");
  await openSettingsBlock(page, "Audio und Betrieb");
  await page.check("#decRest");
  assert.equal(await page.locator("#station").textContent(), "DL1ABC JO31ab");
  await page.reload();
  assert.equal(await view(page), "ft8");
  assert.equal(await page.inputValue("#myCall"), "dl1abc");
  assert.ok(await page.isChecked("#decRest"));
  assert.equal(await page.locator("#station").textContent(), "DL1ABC JO31ab");
  const s = await storage(page);
  assert.equal(s["ravik-call"], "dl1abc");
  assert.equal(s["ravik-dec-rest2"], "1");
  assert.deepEqual(JSON.parse(s["ravik-set-open"]!), ["Audio und Betrieb", "Station und Dienste"]);

  await page.click('[data-view-btn="am"]');
  assert.equal((await storage(page))["ravik-view"], "am");
  await page.reload();
  assert.equal(await view(page), "console");
});

test("stored values a control would not take keep its default", async ({ modulePage, page }) => {
  await modulePage("e2e/pages/kit.ts");
  const cases: Array<[stored: Record<string, string>, want: Record<string, string | boolean>]> = [
    [{}, { baudRate: "19200", qsoBingVol: "50", bridgePort: "8738", myCall: "", gtOn: false, sstvTxMode: "Robot 36" }],
    [{ "ravik-baud": "9600", "ravik-qso-bing-vol": "70", "ravik-bridge-port": "8740", "ravik-call": "DL1ABC", "ravik-gt": "1", "ravik-sstv-txmode": "Martin 1" },
      { baudRate: "9600", qsoBingVol: "70", bridgePort: "8740", myCall: "DL1ABC", gtOn: true, sstvTxMode: "Martin 1" }],
    [{ "ravik-baud": "38400", "ravik-qso-bing-vol": "abc", "ravik-bridge-port": "80", "ravik-call": "DL1ABCDEFGHIJ", "ravik-gt": "true", "ravik-sstv-txmode": "PD 90" },
      { baudRate: "19200", qsoBingVol: "50", bridgePort: "8738", myCall: "", gtOn: false, sstvTxMode: "Robot 36" }],
    [{ "ravik-qso-bing-vol": "150", "ravik-bridge-port": "99999" }, { qsoBingVol: "50", bridgePort: "8738" }],
    [{ "ravik-qso-bing-vol": "", "ravik-bridge-port": "1e9" }, { qsoBingVol: "50", bridgePort: "8738" }],
  ];
  for (const [stored, want] of cases) {
    const got = await page.evaluate((s) => (window as any).kit.restoreWith(s), stored);
    for (const [id, v] of Object.entries(want)) assert.equal(got[id], v, `${id} from ${JSON.stringify(stored)}`);
  }
});

test(
  "blocked storage: defaults, no page error, one log line per key until a write succeeds",
  async ({ page, openApp }) => {
    await openApp();
    assert.equal(await view(page), "console");
    // Nothing can be read, so this is a first start every time: the assistant opens.
    await page.waitForSelector("#wizDlg:not([hidden])");
    await page.keyboard.press("Escape");
    await openSettingsBlock(page, "Station und Dienste");
    for (const call of ["DL1A", "DL1B"]) {
      await page.fill("#myCall", call);
      await page.press("#myCall", "Tab");
    }
    const text = (await logText(page)) ?? "";
    const lines = text.split("\n").filter((l) => l.includes("Speichern im Browser fehlgeschlagen: ravik-call ("));
    assert.equal(lines.length, 1, text);
    assert.match(lines[0]!, /\(.*QuotaExceeded|\(.*voll/i);
  },
  {
    init: (context) =>
      context.addInitScript(() => {
        Storage.prototype.getItem = () => {
          throw new DOMException("gesperrt", "SecurityError");
        };
        Storage.prototype.setItem = () => {
          throw new DOMException("Speicher voll", "QuotaExceededError");
        };
      }),
  },
);

test("corrupt JSON under the shell's keys counts as missing", async ({ page, openApp }) => {
  await openApp();
  await page.evaluate(() => {
    localStorage.setItem("ravik-set-open", "{kaputt");
    localStorage.setItem("ravik-view-qrg", "[1,");
    localStorage.setItem("ravik-view", "ft8");
  });
  await page.reload();
  assert.equal(await view(page), "ft8");
  assert.equal(await page.locator(".setBlock.folded").count(), await page.locator(".setBlock").count());
  await page.click('[data-view-btn="ssb"]');
});

test("settings panel: blocks fold by click, Enter and Space; Escape and an outside click close it", async ({ page, openApp }) => {
  await openApp();
  await page.click("#setBtn");
  assert.ok(await page.locator("#setPanel").isVisible());
  const h = page.locator("#setRig h3");
  await h.click();
  assert.ok(await page.locator("#logLive").isVisible());
  assert.equal((await storage(page))["ravik-set-open"], '["Funkgerät"]');
  await h.focus();
  await page.keyboard.press("Enter");
  assert.ok(await page.locator("#logLive").isHidden());
  await page.keyboard.press(" ");
  assert.ok(await page.locator("#logLive").isVisible());
  await page.click("#logLive"); // a click inside keeps it open
  assert.ok(await page.locator("#setPanel").isVisible());
  await page.keyboard.press("Escape");
  assert.ok(await page.locator("#setPanel").isHidden());
  await page.click("#setBtn");
  await page.mouse.click(200, 400);
  assert.ok(await page.locator("#setPanel").isHidden());

  // One log: in the window while it is open, else back in the console's block.
  await openSettingsBlock(page, "Daten");
  await page.click("#logWinBtn");
  assert.ok(await page.locator("#logWin").isVisible());
  assert.equal(await page.locator("#logWinSlot #logPane").count(), 1);
  await page.keyboard.press("Escape");
  assert.ok(await page.locator("#logWin").isHidden());
  assert.equal(await page.locator("#logModSlot #logPane").count(), 1);
  assert.equal(await page.locator("#logPane").count(), 1);
});

test("header fit: at 600 px views move into ☰ from the broadcast view backwards", async ({ page, openApp }) => {
  await openApp();
  const barKeys = () => page.$$eval("#viewBar [data-view-btn]", (bs) => bs.map((b) => (b as HTMLElement).dataset.viewBtn));
  assert.equal((await barKeys()).length, 11);
  assert.ok(await page.locator("#viewMore").isHidden());

  await page.setViewportSize({ width: 600, height: 700 });
  await page.waitForTimeout(250); // 120 ms debounce
  const inBar = await barKeys();
  const moved = await page.$$eval("#viewMenu [data-view-btn]", (bs) => bs.map((b) => (b as HTMLElement).dataset.viewBtn));
  const order = ["am", "nv", "log", "psk", "sstv", "rtty", "cw", "ft8", "ssb", "pn"];
  assert.ok(moved.length > 0 && inBar.includes("console"));
  assert.deepEqual([...moved].reverse(), order.slice(0, moved.length), `moved ${moved}`);
  assert.equal(await page.evaluate(() => document.getElementById("hdr")!.scrollWidth <= document.getElementById("hdr")!.clientWidth + 1), true);
  const title = (await page.getAttribute("#viewMore", "title")) ?? "";
  assert.ok(title.startsWith("Weitere Ansichten: ") && title.includes("Broadcast"), title);

  await page.click("#viewMore");
  await page.click('#viewMenu [data-view-btn="am"]');
  assert.equal(await view(page), "am");
  assert.ok(await page.locator("#viewMore").evaluate((b) => b.classList.contains("active")));

  await page.setViewportSize({ width: 1600, height: 900 });
  await page.waitForTimeout(250);
  assert.deepEqual(await barKeys(), ["console", "pn", "ssb", "ft8", "cw", "rtty", "sstv", "psk", "log", "nv", "am"]);
});

test("toast: 5 s, restarted by a new message, dismissed by dragging up", async ({ page, modulePage }) => {
  await page.clock.install();
  await modulePage("e2e/pages/kit.ts");
  await page.clock.pauseAt(Date.now() + 60_000);
  const say = (t: string) => page.evaluate((t) => (window as any).kit.toast(t), t);
  const toast = page.locator("#toast");
  const shown = () => toast.evaluate((t) => t.classList.contains("show"));
  await say("Erste Meldung");
  assert.ok(await shown());
  await page.clock.runFor(3000);
  await say("Zweite Meldung");
  assert.equal(await toast.textContent(), "Zweite Meldung");
  await page.clock.runFor(4900);
  assert.ok(await shown(), "restarted");
  await page.clock.runFor(200);
  assert.ok(!(await shown()));

  const box = async () => (await toast.boundingBox())!;
  await say("Kurz gezogen");
  let b = await box();
  await page.mouse.move(b.x + 20, b.y + 10);
  await page.mouse.down();
  await page.mouse.move(b.x + 20, b.y - 10);
  await page.mouse.up();
  await page.clock.runFor(2400);
  assert.ok(await shown(), "short drag: still there");
  await page.clock.runFor(200);
  assert.ok(!(await shown()), "gone 2.5 s after release");

  await say("Weggezogen");
  b = await box();
  await page.mouse.move(b.x + 20, b.y + 10);
  await page.mouse.down();
  await page.mouse.move(b.x + 20, b.y - 30, { steps: 4 });
  assert.ok(!(await shown()), "dragged away");
  await page.mouse.up();
});

test("reset needs a second click within 4 s, removes every key and the secrets, and reloads", async ({ page, openApp }) => {
  await page.clock.install();
  await openApp();
  await openSettingsBlock(page, "Station und Dienste");
  await page.fill("#myCall", "DL1ABC");
  await page.press("#myCall", "Tab");
  await page.fill("#qrzKey", "ABCD-1234");
  await page.press("#qrzKey", "Tab");
  await openSettingsBlock(page, "Daten");
  const btn = page.locator("#resetAll");
  await btn.click();
  assert.equal(await btn.textContent(), "Wirklich zurücksetzen?");
  await page.clock.runFor(4100);
  assert.equal(await btn.textContent(), "Alle Einstellungen zurücksetzen");
  assert.equal((await storage(page))["ravik-call"], "DL1ABC");

  await btn.click();
  await btn.click();
  assert.equal(await page.locator("#toast").textContent(), "Einstellungen zurückgesetzt. Die Seite wird neu geladen.");
  assert.deepEqual(Object.keys(await storage(page)).filter((k) => k.startsWith("ravik-")), []);
  const reloaded = page.waitForEvent("load");
  await page.clock.runFor(900);
  await reloaded;
  assert.equal(await page.inputValue("#myCall"), "");
  // Only what the start itself writes (view, news and reminder state, waterfall palette, a new remote PIN) is back.
  const atStart = new Set(["ravik-view", "ravik-seen-ver", "ravik-first-run", "ravik-wf-pal", "ravik-wf-pal2", "ravik-remote-pin"]);
  assert.deepEqual(Object.keys(await storage(page)).filter((k) => !atStart.has(k)), []);
  await page.clock.runFor(500); // the protected store is read after start
  assert.equal(await page.inputValue("#qrzKey"), "");
  // A reset is a first start again.
  assert.ok(await page.locator("#wizDlg").isVisible());
});

test("outside a secure context the connect tab shows the insecure-page message", async ({ page, context, helper }) => {
  const html = await (await fetch(helper.base + "/")).text();
  await context.route("http://ravik.example/", (r) => r.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body: html }));
  await page.goto("http://ravik.example/");
  assert.equal(await page.evaluate(() => window.isSecureContext), false);
  await page.click("#connectTab");
  assert.equal(await page.locator("#toast").textContent(), INSECURE_MSG);
  assert.ok(((await logText(page)) ?? "").includes("] " + INSECURE_MSG));

  // No Web Crypto here: a typed secret lives for this session only, never in plain storage.
  await openSettingsBlock(page, "Station und Dienste");
  await page.fill("#qrzPass", "Geheim-0815");
  await page.press("#qrzPass", "Tab");
  assert.ok(!Object.values(await storage(page)).join("\n").includes("Geheim-0815"));
  await page.reload();
  await page.waitForTimeout(200);
  assert.equal(await page.inputValue("#qrzPass"), "");
});

test("secrets: a typed QRZ password never reaches plain storage; an old plain value moves", async ({ page, openApp }) => {
  await openApp();
  await openSettingsBlock(page, "Station und Dienste");
  await page.fill("#qrzPass", "Geheim-4711");
  await page.fill("#qrzKey", "ABCD-1234-EFGH");
  await page.press("#qrzKey", "Tab");
  await page.waitForTimeout(200);
  await page.reload();
  await page.waitForFunction(() => (document.getElementById("qrzPass") as HTMLInputElement).value !== "");
  assert.equal(await page.inputValue("#qrzPass"), "Geheim-4711");
  assert.equal(await page.inputValue("#qrzKey"), "ABCD-1234-EFGH");
  assert.equal(await page.getAttribute("#qrzPass", "type"), "password");
  const values = Object.values(await storage(page)).join("\n");
  assert.ok(!values.includes("Geheim-4711") && !values.includes("ABCD-1234"), values);

  await page.evaluate(() => localStorage.setItem("ravik-qrz-pass", "alt-geheim"));
  await page.reload();
  await page.waitForFunction(() => localStorage.getItem("ravik-qrz-pass") === null);
  assert.equal(await page.inputValue("#qrzPass"), "alt-geheim");
  await page.reload();
  await page.waitForFunction(() => (document.getElementById("qrzPass") as HTMLInputElement).value !== "");
  assert.equal(await page.inputValue("#qrzPass"), "alt-geheim");
  assert.ok(SECRET_IDS.has("qrzPass"));
});

test("hostile text in log and toast stays text", async ({ page, modulePage }) => {
  await modulePage("e2e/pages/kit.ts");
  const evil = `<img src=x onerror="window.pwned=1"><b>fett</b>`;
  await page.evaluate((t) => {
    (window as any).kit.log(t);
    (window as any).kit.toast(t);
  }, evil);
  await page.waitForTimeout(50);
  assert.equal(await page.locator("img, b").count(), 0);
  assert.equal(await page.locator("#toast").textContent(), evil);
  assert.ok((await page.locator("#logBox").textContent())!.endsWith("] " + evil));
  assert.equal(await page.evaluate(() => (window as any).pwned), undefined);
});

test("saveFile: chooser saves and logs, cancel does nothing, failure or no chooser downloads", async ({ page, modulePage }) => {
  await modulePage("e2e/pages/kit.ts");
  type Mode = "save" | "cancel" | "fail" | "none";
  const cases: Array<[mode: Mode, logged: string | null, downloads: boolean]> = [
    ["save", "Gespeichert: gewaehlt.adi", false],
    ["cancel", null, false],
    ["fail", null, true],
    ["none", null, true],
  ];
  for (const [mode, logged, downloads] of cases) {
    const seen = await page.evaluate((m) => {
      const w = window as any;
      w.pickerCalls = [];
      w.written = [];
      if (m === "none") delete w.showSaveFilePicker;
      else
        w.showSaveFilePicker = async (opts: unknown) => {
          w.pickerCalls.push(opts);
          if (m === "cancel") throw new DOMException("abgebrochen", "AbortError");
          if (m === "fail") throw new DOMException("kein Zugriff", "SecurityError");
          return {
            name: "gewaehlt.adi",
            createWritable: async () => ({ write: async (b: Blob) => w.written.push(await b.text()), close: async () => {} }),
          };
        };
      w.kit.armSave("log.adi", "<eor>", "text/plain");
      return document.getElementById("logBox")!.textContent!.split("\n").filter((l) => l).length;
    }, mode);
    const download = page.waitForEvent("download", { timeout: 1500 }).then((d) => d.suggestedFilename(), () => null);
    await page.click("#act");
    const got = await download;
    assert.equal(got, downloads ? "log.adi" : null, mode);
    const state = await page.evaluate(() => {
      const w = window as any;
      return { calls: w.pickerCalls, written: w.written, log: document.getElementById("logBox")!.textContent!.split("\n").filter((l) => l) };
    });
    if (mode !== "none") assert.deepEqual(state.calls[0], { suggestedName: "log.adi", types: [{ description: "ADI-Datei", accept: { "text/plain": [".adi"] } }] });
    assert.deepEqual(state.written, mode === "save" ? ["<eor>"] : []);
    const newLines = state.log.slice(seen);
    if (logged) assert.ok(newLines.some((l: string) => l.endsWith("] " + logged)), newLines.join("|"));
    else assert.ok(!newLines.some((l: string) => l.includes("Gespeichert")), mode);
  }
});
