// CAT control in the browser: the whole application on a fake Web Serial port with an IC-7000-like set.
import assert from "node:assert/strict";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { bundlePage, ROOT } from "../scripts/pages/build";
import type { PortSetup } from "./fake-serial";
import { browserSuite, type Ctx } from "./harness";

const { test } = browserSuite();

let html: Promise<string> | null = null;

// The application page with the fake serial bundled in front of it, under the helper's origin.
async function openCat(ctx: Ctx, o: { ports?: PortSetup[]; storage?: Record<string, string> } = {}): Promise<void> {
  html ??= bundlePage({ entry: join(ROOT, "e2e/pages/cat.ts"), template: join(ROOT, "app/index.html") });
  const body = await html;
  const url = `${ctx.helper.base}/__test/cat.html`;
  await ctx.context.route(url, (r) => r.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body }));
  await ctx.context.addInitScript(
    ({ ports, storage }) => {
      (globalThis as { __serialSetup?: unknown }).__serialSetup = ports;
      if (!sessionStorage.getItem("cat-seeded")) {
        for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
        sessionStorage.setItem("cat-seeded", "1");
      }
    },
    { ports: o.ports ?? [{ v: 0x1a86, p: 0x7523 }], storage: o.storage ?? {} },
  );
  // Time stands still from the start and moves only when the test says so (a pause taken after
  // the load could already lie in the past on a busy machine).
  const t0 = Date.now();
  await ctx.page.clock.install({ time: t0 });
  await ctx.page.clock.pauseAt(t0 + 5000);
  await ctx.page.goto(url);
}

// What the page's fake serial recorded on port i: written commands without FE FE addr E0 … FD.
const writes = (page: Page, i = 0) =>
  page.evaluate((i) => (window as any).fake.serial.granted[i]?.writes.map((w: { t: number; hex: string }) => ({ t: w.t, c: w.hex.slice(12, -3) })) ?? [], i) as Promise<Array<{ t: number; c: string }>>;
const toasts = (page: Page) => page.evaluate(() => [...(window as any).kit.toasts]) as Promise<string[]>;
const logs = (page: Page) => page.evaluate(() => [...(window as any).kit.logLines()].map((l: string) => l.replace(/^\[[^\]]*\] /, ""))) as Promise<string[]>;
const tx = (page: Page) => page.evaluate(() => (window as any).kit.state.tx as boolean);
const keys = (page: Page) => page.evaluate(() => [...(window as any).fake.sim.keys]) as Promise<Array<{ on: boolean; what: string }>>;

async function connect(page: Page): Promise<void> {
  await page.click("#connectTab");
  await page.clock.runFor(2500);
}

test("connect: 8N1 without flow control, DTR/RTS off, unkey, the 20 reads, identification, then polls", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx);
  // replies (and their echoes) arrive in pieces, as USB delivers them
  await page.evaluate(() => ((window as any).fake.serial.granted[0].splitAt = [1, 3, 7]));
  await connect(page);
  const port = await page.evaluate(() => {
    const p = (window as any).fake.serial.granted[0];
    return { opens: p.opens, signals: p.signals };
  });
  assert.deepEqual(port.opens, [{ baudRate: 19200, dataBits: 8, stopBits: 1, parity: "none", flowControl: "none" }]);
  assert.deepEqual(port.signals, [{ dataTerminalReady: false, requestToSend: false }]);
  const c = (await writes(page)).map((w) => w.c);
  const reads = [
    "03", "04", "14 01", "14 03", "14 0A", "14 09", "14 0C", "14 12", "11", "16 02", "16 12", "16 22", "16 44", "16 50",
    "0F", "1C 01", "21 00", "21 01", "26 00", "25 01",
  ];
  assert.deepEqual(c.slice(0, 24), ["1C 00 00", ...reads, "1D 19", "19 00", "03"]);
  assert.deepEqual(c.slice(23, 28), ["03", "15 02", "1C 00", "04", "14 01"]);
  const l = await logs(page);
  assert.ok(l.includes("RTS und DTR ausgeschaltet."));
  assert.ok(l.includes("Verbunden mit 19200 Baud."));
  assert.ok(l.includes("Gerät erkannt: Xiegu Ravik (1D 19 → 0090, 19 00 → 70)."), l.join("\n"));
  assert.equal(await page.locator("#connText").textContent(), "Verbunden, 19200 Baud");
  assert.match((await page.locator("#connectTab").getAttribute("title")) ?? "", /^Verbunden mit Xiegu Ravik, 19200 Baud/);
  assert.equal(await page.evaluate(() => localStorage.getItem("ravik-last-port")), JSON.stringify({ v: 0x1a86, p: 0x7523 }));
  assert.equal(await page.evaluate(() => (window as any).kit.state.freq), 14_074_000);
});

test("connect: port in use, refused DTR/RTS, a closed chooser, two-click disconnect", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx);
  await page.evaluate(() => ((window as any).fake.serial.granted[0].openError = "Failed to open serial port."));
  await connect(page);
  assert.equal((await toasts(page)).at(-1), "Verbindung fehlgeschlagen: Failed to open serial port.");
  assert.equal(await page.locator("#connText").textContent(), "Nicht verbunden");
  assert.equal(await page.evaluate(() => (window as any).kit.isConnected()), false);

  await page.evaluate(() => {
    const p = (window as any).fake.serial.granted[0];
    p.openError = null;
    p.refuseSignals = true;
  });
  await connect(page);
  assert.ok((await logs(page)).includes("RTS/DTR konnten nicht geschaltet werden: Failed to set control signals."));
  assert.equal(await page.locator("#connText").textContent(), "Verbunden, 19200 Baud");

  // the first click only arms; after 3 s a click arms again
  await page.click("#connectTab");
  assert.equal(await page.locator("#connectTab .brand").textContent(), "Trennen?");
  await page.clock.runFor(3100);
  assert.equal(await page.locator("#connectTab .brand").textContent(), "Ravik Connect");
  await page.click("#connectTab");
  await page.clock.runFor(500);
  assert.equal(await page.evaluate(() => (window as any).kit.isConnected()), true);
  await page.click("#connectTab");
  await page.clock.runFor(500);
  assert.equal(await page.evaluate(() => (window as any).kit.isConnected()), false);
  assert.equal(await page.evaluate(() => (window as any).fake.serial.granted[0].readable), null);
  assert.ok((await logs(page)).includes("Verbindung getrennt."));

  const before = (await toasts(page)).length;
  await page.evaluate(() => ((window as any).fake.serial.chooser = "cancel"));
  await connect(page);
  assert.equal((await toasts(page)).length, before, "a closed chooser shows nothing");
  assert.ok((await logs(page)).some((l) => l.startsWith("Verbindung fehlgeschlagen: ")));
});

test("identification: the set's answers give the device text and message", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx);
  const rows: Array<[number[] | null, number | null, string, string | null]> = [
    [[0x00, 0x90], 0x70, "Xiegu Ravik (1D 19 → 0090, 19 00 → 70)", null],
    [null, 0x70, "Xiegu Ravik (19 00 → 70)", null],
    [[0x61, 0x00], null, "Xiegu X6100/X6200 (1D 19 → 6100)", "Erkannt: Xiegu X6100/X6200 – Ravik Connect ist für den Ravik gebaut, manches passt evtl. nicht."],
    [[0x01, 0x06], 0x70, "Xiegu G106/G106C (1D 19 → 0106, 19 00 → 70)", "Erkannt: Xiegu G106/G106C – Ravik Connect ist für den Ravik gebaut, manches passt evtl. nicht."],
    [[0x12, 0x34], null, "unbekanntes Gerät (1D 19 → 1234)", "Das Gerät meldet eine unbekannte Kennung – ist es ein Xiegu Ravik?"],
    [null, null, "keine Kennung", "Das Gerät meldet keine Kennung – ist die richtige Schnittstelle gewählt?"],
  ];
  for (const [a, b, text, message] of rows) {
    await page.evaluate(([a, b]) => {
      const sim = (window as any).fake.sim;
      sim.id1d = a;
      sim.id19 = b;
    }, [a, b] as const);
    const n = (await toasts(page)).length;
    await connect(page);
    assert.equal((await logs(page)).filter((l) => l.startsWith("Gerät erkannt: ")).at(-1), "Gerät erkannt: " + text + ".");
    assert.equal(await page.locator("#devInfo").textContent(), text + " · Firmware: im Gerätemenü (nicht per CAT abfragbar)");
    const shown = (await toasts(page)).slice(n);
    if (message) assert.ok(shown.includes(message), shown.join(" | "));
    else assert.ok(!shown.some((t) => t.startsWith("Erkannt") || t.startsWith("Das Gerät")), shown.join(" | "));
    await page.evaluate(() => (window as any).kit.disconnectPort());
    await page.clock.runFor(200);
  }
});

const MSG_NV = "MESSEN – im NanoVNA-Reiter ist Senden gesperrt.";
const MSG_AM = "Broadcast – in dieser Ansicht wird nur empfangen, Senden ist gesperrt.";
const MSG_CB = "Auf 11 m (CB) sendet der Ravik nicht – nur Empfang.";

interface LockCase {
  name: string;
  msg: string;
  on: (page: Page) => Promise<unknown>;
  off: (page: Page) => Promise<unknown>;
}
const view = (v: string) => (page: Page) => page.click(`[data-view-btn="${v}"]`);
const LOCKS: LockCase[] = [
  { name: "NanoVNA view", msg: MSG_NV, on: view("nv"), off: view("console") },
  { name: "Broadcast view", msg: MSG_AM, on: view("am"), off: view("console") },
  {
    name: "27,205,000 Hz",
    msg: MSG_CB,
    on: (page) => page.evaluate(() => ((window as any).fake.sim.freq = 27_205_000, (window as any).kit.setFreq(27_205_000))),
    off: (page) => page.evaluate(() => ((window as any).fake.sim.freq = 14_074_000, (window as any).kit.setFreq(14_074_000))),
  },
  {
    name: "split TX on CB",
    msg: MSG_CB,
    on: (page) =>
      page.evaluate(() => {
        const { fake, kit } = window as any;
        fake.sim.split = 1;
        fake.sim.other = 27_205_000;
        kit.state.split = true;
        kit.state.otherFreq = 27_205_000;
      }),
    off: (page) =>
      page.evaluate(() => {
        const { fake, kit } = window as any;
        fake.sim.split = 0;
        fake.sim.other = 7_074_000;
        kit.state.split = false;
        kit.state.otherFreq = 7_074_000;
      }),
  },
];

const PATHS: Array<[string, (page: Page) => Promise<unknown>, string | null]> = [
  ["PTT button", (page) => page.click("#btnPtt"), null],
  ["setPtt", (page) => page.evaluate(() => void (window as any).kit.setPtt(true)), null],
  ["send 1C 00 01", (page) => page.evaluate(() => void (window as any).kit.send([0x1c, 0x00, 0x01])), null],
  ["send 1C 00 01 FF", (page) => page.evaluate(() => void (window as any).kit.send([0x1c, 0x00, 0x01, 0xff])), null],
  ["send 1C 01 02", (page) => page.evaluate(() => void (window as any).kit.send([0x1c, 0x01, 0x02])), null],
  [
    "send FD FE FE 88 E0 1C 00 01",
    (page) => page.evaluate(() => void (window as any).kit.send([0xfd, 0xfe, 0xfe, 0x88, 0xe0, 0x1c, 0x00, 0x01])),
    "Befehl nicht gesendet (leer oder mit FE/FD): FD FE FE 88 E0 1C 00 01",
  ],
];

const keyingWrites = async (page: Page) => (await writes(page)).filter((w) => /^1C 00 (?!00)|^1C 01 (?!0[01])/.test(w.c));

test("transmit locks: no path keys the set in the NanoVNA or Broadcast view or on 11 m", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx);
  await connect(page);
  for (const lock of LOCKS) {
    await lock.on(page);
    await page.clock.runFor(300);
    for (const [name, run, logged] of PATHS) {
      const n = (await toasts(page)).length;
      await run(page);
      await page.clock.runFor(400);
      const where = `${lock.name} × ${name}`;
      assert.equal(await tx(page), false, where);
      if (logged) assert.ok((await logs(page)).includes(logged), where);
      else assert.ok((await toasts(page)).slice(n).includes(lock.msg), where);
    }
    // A PTT-on queued behind a command, then the lock: refused when its turn comes.
    await lock.off(page);
    await page.clock.runFor(300);
    const n = (await toasts(page)).length;
    await page.evaluate(() => {
      const { kit } = window as any;
      void kit.send([0x03]);
      void kit.setPtt(true);
    });
    await lock.on(page);
    await page.clock.runFor(400);
    assert.equal(await tx(page), false, `${lock.name} × queued PTT`);
    assert.ok((await toasts(page)).slice(n).includes(lock.msg), `${lock.name} × queued PTT`);
    await lock.off(page);
    await page.clock.runFor(300);
  }
  assert.deepEqual(await keyingWrites(page), []);
  assert.deepEqual(await keys(page), []);
});

const CUTOFF_MSG = "Nach 3 Minuten automatisch auf Empfang geschaltet.";
const CUTOFF_PATHS: Array<[string, (page: Page) => Promise<unknown>]> = [
  ["PTT button", (page) => page.click("#btnPtt")],
  ["send 1C 00 01", (page) => page.evaluate(() => void (window as any).kit.send([0x1c, 0x00, 0x01]))],
  ["set-reported transmit", (page) => page.evaluate(() => ((window as any).fake.sim.tx = 1))],
];

for (const [name, key] of CUTOFF_PATHS) {
  test(`3-minute cut-off after keying by ${name}: exactly one key-up at 180 s, message once`, async (ctx) => {
    const { page } = ctx;
    await openCat(ctx);
    await connect(page);
    const t0 = await page.evaluate(() => Date.now());
    await key(page);
    await page.clock.runFor(1000);
    assert.equal(await tx(page), true);
    assert.equal(await page.locator("#txBadge").textContent(), "TX");
    const keyUps = async () => (await writes(page)).filter((w) => w.c === "1C 00 00" && w.t > t0);
    await page.clock.runFor(178_000);
    assert.deepEqual(await keyUps(), []);
    await page.clock.runFor(2_000);
    const ups = await keyUps();
    assert.equal(ups.length, 1);
    const at = ups[0]!.t - t0;
    assert.ok(at >= 180_000 && at <= 180_000 + 600, `key-up at ${at} ms`);
    assert.equal(await tx(page), false);
    assert.equal(await page.locator("#txBadge").textContent(), "RX");
    await page.clock.runFor(200_000);
    assert.equal((await keyUps()).length, 1);
    assert.equal((await toasts(page)).filter((t) => t === CUTOFF_MSG).length, 1);
  });
}

test("unplugged while transmitting: stops, shows receive, reconnects and unkeys first; after ten attempts only a plug-in", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx);
  await connect(page);
  await page.evaluate(() => {
    const { kit } = window as any;
    (window as any).stops = [];
    void kit.keyTx({ name: "ftx", label: "FT8/FT4", stop: (r: string) => (window as any).stops.push(r) });
  });
  await page.clock.runFor(500);
  assert.equal(await tx(page), true);
  await page.evaluate(() => (window as any).fake.serial.granted[0].unplug());
  await page.clock.runFor(100);
  assert.deepEqual(await page.evaluate(() => (window as any).stops), ["USB-Verbindung zum Ravik unterbrochen – Senden gestoppt."]);
  assert.equal(await tx(page), false);
  assert.equal(await page.locator("#txBadge").textContent(), "RX");
  assert.equal(await page.locator("#connWarn").textContent(), "⚠ Ravik getrennt – verbinde automatisch neu …");
  assert.ok((await toasts(page)).includes("USB-Verbindung zum Ravik unterbrochen – Senden wurde gestoppt. Die App verbindet automatisch neu."));
  assert.equal(await page.evaluate(() => (window as any).fake.sim.tx), 1, "the set stays keyed without its cable");

  // plugged back in during the timed phase
  await page.clock.runFor(4000);
  await page.evaluate(() => (window as any).fake.serial.plug({ v: 0x1a86, p: 0x7523 }, (window as any).fake.sim));
  await page.clock.runFor(3000);
  assert.ok((await toasts(page)).includes("Ravik wieder verbunden."));
  assert.equal((await writes(page, 0))[0]?.c, "1C 00 00");
  assert.equal(await page.evaluate(() => (window as any).fake.sim.tx), 0);
  assert.equal(await page.locator("#connWarn").isHidden(), true);

  // unplugged again and left out past the ten counted attempts
  await page.evaluate(() => (window as any).fake.serial.granted[0].unplug());
  await page.clock.runFor(26_000);
  assert.equal(await page.locator("#connWarn").textContent(), "⚠ Ravik getrennt – verbinde automatisch neu …");
  await page.clock.runFor(2_000);
  assert.equal(await page.locator("#connWarn").textContent(), "⚠ Ravik getrennt – wird verbunden, sobald das USB-Kabel wieder steckt");
  assert.ok((await logs(page)).includes("Automatisches Neu-Verbinden: weiter warten, bis das Gerät wieder angesteckt wird."));
  await page.clock.runFor(60_000);
  const n = (await toasts(page)).filter((t) => t === "Ravik wieder verbunden.").length;
  await page.evaluate(() => (window as any).fake.serial.plug({ v: 0x1a86, p: 0x7523 }, (window as any).fake.sim));
  await page.clock.runFor(3000);
  assert.equal((await toasts(page)).filter((t) => t === "Ravik wieder verbunden.").length, n + 1);
  assert.equal(await page.evaluate(() => (window as any).kit.isConnected()), true);
  assert.equal((await writes(page, 0))[0]?.c, "1C 00 00");
});

test("auto-connect at start skips a port that is already open", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx, {
    ports: [
      { v: 0x1a86, p: 0x7523, open: true, sim: false },
      { v: 0x0483, p: 0x5740 },
      { v: 0x1a86, p: 0x7523 },
    ],
    storage: { "ravik-last-port": JSON.stringify({ v: 0x1a86, p: 0x7523 }) },
  });
  await page.clock.runFor(5000);
  const opens = await page.evaluate(() => (window as any).fake.serial.granted.map((p: { opens: object[] }) => p.opens.length));
  assert.deepEqual(opens, [1, 0, 1]); // the first was opened by someone else before
  assert.ok((await toasts(page)).includes("Automatisch verbunden: Xiegu Ravik."));
});

test("a broken remembered port means no auto-connect and no error", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx, { storage: { "ravik-last-port": "{kaputt" } });
  await page.clock.runFor(5000);
  assert.deepEqual(await page.evaluate(() => (window as any).fake.serial.granted[0].opens), []);
  assert.equal(await page.locator("#connText").textContent(), "Nicht verbunden");
});

test("entering Broadcast while transmitting stops the holder and unkeys through the queue", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx);
  await connect(page);
  await page.evaluate(() => {
    (window as any).stops = [];
    void (window as any).kit.keyTx({ name: "ftx", label: "FT8/FT4", stop: (r: string) => (window as any).stops.push(r) });
  });
  await page.clock.runFor(300);
  assert.equal(await tx(page), true);
  const t = await page.evaluate(() => Date.now());
  await page.click('[data-view-btn="am"]');
  await page.clock.runFor(400);
  assert.deepEqual(await page.evaluate(() => (window as any).stops), ["Ansicht Broadcast: FT8/FT4-Senden gestoppt."]);
  const after = (await writes(page)).filter((w) => w.t >= t).map((w) => w.c);
  assert.equal(after.filter((c) => c === "1C 00 00").length, 1);
  assert.ok(after.indexOf("1C 00 00") < after.indexOf("06 02 01"), "receive before the view's mode: " + after.join(", "));
  assert.equal(await tx(page), false);
  assert.deepEqual((await keys(page)).map((k) => k.on), [true, false]);
  assert.equal(await page.locator("#txBadge").textContent(), "RX");
});

test("disconnect with a stalled port: at most 1 s for the PTT-off, then the port is closed", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx);
  await connect(page);
  await page.click("#btnPtt");
  await page.clock.runFor(300);
  assert.equal(await tx(page), true);
  await page.evaluate(() => {
    const w = window as any;
    w.fake.serial.granted[0].stall = true;
    w.done = false;
    void w.kit.disconnectPort().then(() => (w.done = true));
  });
  await page.clock.runFor(1100);
  assert.equal(await page.evaluate(() => (window as any).done), true);
  assert.equal((await writes(page)).at(-1)?.c, "1C 00 00", "the PTT-off was tried");
  assert.equal(await page.evaluate(() => (window as any).fake.serial.granted[0].readable), null);
  assert.equal(await tx(page), false);
  assert.equal(await page.locator("#connText").textContent(), "Nicht verbunden");
});

test("NanoVNA slot: its loss gets a message and no bar; a plug-in reopens it through its own open", async (ctx) => {
  const { page } = ctx;
  await openCat(ctx, { ports: [{ v: 0x1a86, p: 0x7523 }, { v: 0x0483, p: 0x5740, sim: false }] });
  await page.evaluate(async () => {
    const w = window as any;
    w.nvPort = w.fake.serial.granted[1];
    await w.nvPort.open({ baudRate: 115200 });
    w.nvOpened = 0;
    w.kit.setNanoVnaSlot({
      open: async (p: any) => {
        await p.open({ baudRate: 115200 });
        w.nvPort = p;
        w.nvOpened++;
      },
      closeQuiet: () => (w.nvPort = null),
      port: () => w.nvPort,
    });
  });
  await connect(page);
  await page.evaluate(() => (window as any).fake.serial.granted[1].unplug());
  await page.clock.runFor(100);
  assert.ok((await toasts(page)).includes("NanoVNA abgezogen – steckst du ihn wieder an, verbindet die App automatisch."));
  assert.ok((await logs(page)).includes("USB-Verbindung zum NanoVNA unterbrochen."));
  assert.equal(await page.locator("#connWarn").isHidden(), true);
  assert.equal(await page.evaluate(() => (window as any).kit.isConnected()), true, "the set stays connected");
  await page.evaluate(() => (window as any).fake.serial.plug({ v: 0x0483, p: 0x5740, sim: false }, null));
  await page.clock.runFor(2000);
  assert.equal(await page.evaluate(() => (window as any).nvOpened), 1);
  assert.ok((await toasts(page)).includes("NanoVNA wieder verbunden."));
  assert.ok((await logs(page)).includes("NanoVNA: automatisch wieder verbunden."));
});
