// The phone page from the real helper against a scripted application: login, status rendering,
// control messages, push-to-talk and the offer time-out.
import assert from "node:assert/strict";
import type { CDPSession, Page } from "playwright-core";
import { PIN, phoneSuite, type AppPeer } from "./pages/phone-kit";

const { test } = phoneSuite();

const CON = { pre: true, att: false, nb: false, split: false, rit: true, tuner: false, sqlOn: false, agc: 2, vfo: "B", sql: 0, nbl: 30, txp: 50, ritHz: -120 };
const ST = {
  t: "st", view: "SSB", vw: "ssb", bc: false, bcN: "", bandTxt: "", atu: false, f: 14_074_000, mode: "USB", band: "20",
  call: "DL1ABC", dev: null, conn: true, nr: false, tx: false, w: 10, s: "S7", pct: 40, lock: false, dbm: "-85 dBm",
  accent: "#ffb547", ssb: true, phoneMic: true, mic: "Verbundenes iPhone", bcNow: "", con: CON,
};
const CFG = {
  t: "cfg",
  bands: ["160", "80", "40", "20", "10", "6", "2"],
  modes: ["LSB", "USB", "L-D", "U-D", "CW", "CW-R", "AM", "FM"],
  views: [{ v: "ssb", n: "SSB" }, { v: "am", n: "Broadcast" }, { v: "psk", n: "PSKReporter" }, { v: "console", n: "Konsole" }],
  bcBands: [{ n: "49", l: "49 m", lo: 5_900_000, hi: 6_200_000 }],
  plan: [
    { n: "40", lo: 7_000_000, hi: 7_200_000, p: [] },
    { n: "20", lo: 14_000_000, hi: 14_350_000, p: [] },
    { n: "6", lo: 50_000_000, hi: 52_000_000, p: [] },
  ],
};

const text = (page: Page, id: string) => page.evaluate((i) => document.getElementById(i)!.textContent, id);

async function status(app: AppPeer, phone: Page, extra: Record<string, unknown> = {}): Promise<void> {
  const stamp = Math.random().toString(36).slice(2);
  await app.send({ ...ST, ...extra, call: stamp });
  await phone.waitForFunction((s) => document.getElementById("call")?.textContent === s, stamp);
}

const count = async (app: AppPeer, t: string) => (await app.received()).filter((m) => m.t === t).length;

test("login: the address bar drops the PIN, a wrong PIN stays offline, the right one connects", async ({ phone, connect, helper, allowErrors }) => {
  allowErrors(/status of 403/); // the browser reports the refused offer
  assert.equal(await phone.evaluate(() => location.href), helper.phoneBase + "/");
  assert.equal(await phone.inputValue("#pin"), PIN);
  // no application has polled yet
  await phone.waitForFunction(() => document.getElementById("msg")!.textContent === "Ravik Connect am PC scheint nicht offen zu sein.");

  await phone.evaluate(() => (location.hash = "#pin=111222"));
  await phone.waitForFunction(() => document.getElementById("msg")!.textContent === "PIN übernommen – auf „Verbinden“ tippen.");
  assert.equal(await phone.inputValue("#pin"), "111222");
  assert.equal(await phone.evaluate(() => location.href), helper.phoneBase + "/");

  await phone.click("#connect");
  await phone.waitForFunction(() => document.getElementById("msg")!.textContent === "PIN falsch.");
  assert.equal(await phone.isVisible("#login"), true);
  assert.equal(await text(phone, "connText"), "getrennt");
  assert.equal(await phone.isEnabled("#connect"), true);
  assert.equal(await phone.evaluate(() => localStorage.getItem("ravikr-pin")), null, "only an answered PIN is stored");

  await phone.fill("#pin", ` ${PIN} `);
  const app = await connect();
  assert.equal(await phone.isVisible("#login"), false);
  assert.equal(await phone.isVisible("#msg"), false);
  assert.deepEqual((await app.received()).slice(0, 3), [{ t: "hello", name: "iPhone" }, { t: "vol", v: 1 }, { t: "wfq", hi: false }]);
  assert.equal(await phone.evaluate(() => localStorage.getItem("ravikr-pin")), PIN);

  // two taps hang up; one tap disarms by itself
  await phone.click("#connBtn");
  assert.equal(await text(phone, "connText"), "Trennen?");
  await phone.waitForFunction(() => document.getElementById("connText")!.textContent === "verbunden", null, { timeout: 4000 });
  await phone.click("#connBtn");
  await phone.click("#connBtn");
  assert.equal(await text(phone, "msg"), "Getrennt.");
  assert.equal(await phone.isVisible("#login"), true);
  await app.page.waitForFunction(() => (globalThis as unknown as { peer: { state(): { dc: string } } }).peer.state().dc === "closed");
});

test("status table: hint, enabled controls, indicator and layout", async ({ phone, connect }) => {
  const app = await connect();
  await app.send(CFG);
  type Row = [name: string, extra: Record<string, unknown>, want: Record<string, unknown>];
  const ready = { ptt: true, tuner: true, tune: true, ind: "Ravik", off: false };
  const rows: Row[] = [
    ["ready", {}, { ...ready, hint: "Halten zum Senden", body: "ssb", freq: "14.074.00", band: "20 m", s: "S7", dbm: "-85 dBm" }],
    ["set off", { conn: false }, { hint: "Ravik am PC nicht verbunden", ptt: false, tuner: false, tune: false, ind: "Ravik aus", off: true }],
    ["CB", { lock: true, f: 27_100_000, band: null }, { hint: "Hier sendet der Ravik nicht", ptt: false, tuner: false, tune: true, band: "Band" }],
    ["CW", { ssb: false, mode: "CW" }, { hint: "Senden nur in SSB (LSB/USB)", ptt: false, tuner: true, mode: "CW" }],
    [
      "PC microphone",
      { phoneMic: false, mic: "Standard-Mikrofon" },
      { ...ready, hint: "Achtung: gesendet wird das PC-Mikrofon (Standard-Mikrofon). Am PC „Verbundenes iPhone“ wählen." },
    ],
    ["sending", { tx: true, w: 20, pct: 100 }, { ptt: true, tuner: false, tune: false, s: "TX 20 W", dbm: "", viewOff: true, sLit: 0, pLit: 20 }],
    ["no reading", { s: "", dbm: "", pct: 0 }, { s: "S –", sLit: 0 }],
    ["S9+", { pct: 60 }, { sLit: 19 }],
    ["broadcast", { vw: "am", view: "Broadcast", bc: true, bandTxt: "49 m", mode: "AM", ssb: false }, { body: "am", band: "49 m", tuner: false, ptt: false }],
    ["PSK", { vw: "psk", view: "PSKReporter" }, { body: "psk" }],
    ["console", { vw: "console", view: "Konsole" }, { body: "con", console: true }],
    ["other view", { vw: "ft8", view: "FT8/FT4" }, { body: "con" }],
  ];
  for (const [name, extra, want] of rows) {
    await status(app, phone, extra);
    const got = await phone.evaluate(() => {
      const $ = (id: string) => document.getElementById(id)!;
      return {
        hint: $("hint").textContent,
        ptt: !($("ptt") as HTMLButtonElement).disabled,
        tuner: !($("tunerBtn") as HTMLButtonElement).disabled,
        tune: !$("radio").classList.contains("inert") && !($("bandBtn") as HTMLButtonElement).disabled,
        ind: $("rigText").textContent,
        off: $("rigInd").classList.contains("off"),
        body: ["ssb", "am", "psk", "con"].filter((c) => document.body.classList.contains(c)).join(),
        freq: $("freq").textContent,
        band: $("bandVal").textContent,
        mode: $("modeVal").textContent,
        s: $("sText").textContent,
        dbm: $("dbm").textContent,
        viewOff: ($("viewBtn") as HTMLButtonElement).disabled,
        sLit: $("sBar").querySelectorAll("i.on").length,
        pLit: $("pBar").querySelectorAll("i.on").length,
        console: getComputedStyle($("console")).display !== "none" && !($("c-btnPre") as HTMLButtonElement).disabled,
      };
    });
    for (const [k, v] of Object.entries(want)) assert.equal(got[k as keyof typeof got], v, `${name}: ${k}`);
  }
  assert.equal(await phone.getAttribute("#rigInd", "title"), "Xiegu Ravik am PC verbunden");

  // noise reduction: the status sets the box unless the phone changed it within 1.5 s
  await status(app, phone, { nr: true });
  assert.equal(await phone.isChecked("#nr"), true);
  await app.clear();
  await phone.click("#nr");
  await app.waitFor((m) => m.t === "nr" && m.on === false, "nr off");
  await status(app, phone, { nr: true });
  assert.equal(await phone.isChecked("#nr"), false, "held after a local change");
  await phone.waitForTimeout(1500);
  await status(app, phone, { nr: true });
  assert.equal(await phone.isChecked("#nr"), true);
  await status(app, phone, { nr: "ja" });
  assert.equal(await phone.isChecked("#nr"), true, "only booleans count");
});

test("hostile texts stay text; console, pickers and keypad send their messages", async ({ phone, connect }) => {
  const app = await connect();
  const evil = `<img src=x onerror="globalThis.pwned=1">`;
  await app.send({ ...CFG, views: [{ v: "console", n: evil }, { v: "ssb" }, { n: "no key" }], bcBands: [{ n: "49", l: evil, lo: "x" }] });
  await app.send({ t: "msg", text: evil });
  await phone.waitForFunction((e) => document.getElementById("msg")!.textContent === e, evil);
  await status(app, phone, { vw: "console", view: evil, accent: "red;background:url(//x)" });
  await app.send({ ...ST, vw: "console", view: "Konsole", call: evil, accent: "rgb(10, 200, 30)" });
  await phone.waitForFunction((e) => document.getElementById("call")!.textContent === e, evil);
  assert.equal(await phone.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--acc").trim()), "rgb(10, 200, 30)");
  await phone.click("#viewBtn");
  assert.deepEqual(await phone.$$eval("#dlgBody button", (bs) => bs.map((b) => b.textContent)), [evil, "ssb"]);
  await phone.click("#dlgBody button >> nth=1");
  assert.equal(await phone.isVisible("#dlg"), false);
  await app.send({ t: "msg", text: "" });
  await phone.waitForFunction(() => document.getElementById("msg")!.hidden);
  assert.equal(await phone.evaluate(() => document.querySelectorAll("img").length + ("pwned" in globalThis ? 100 : 0)), 0);

  // console: the table's messages, state shown from `con`
  assert.deepEqual(await phone.$$eval("#console button.on", (bs) => bs.map((b) => b.id)), ["c-btnPre", "c-agc2", "c-btnVfoB", "c-btnRit"]);
  const presses: Array<[string, Record<string, unknown>]> = [
    ["c-btnPre", { t: "ctl", id: "btnPre" }],
    ["c-btnSql", { t: "ctl", id: "btnSql" }],
    ["c-agc0", { t: "agc", v: "00" }],
    ["c-agc3", { t: "agc", v: "03" }],
    ["c-btnTuner", { t: "ctl", id: "btnTuner" }],
    ["c-btnVfoA", { t: "ctl", id: "btnVfoA" }],
    ["c-btnVfoSwap", { t: "ctl", id: "btnVfoSwap" }],
    ["c-btnVfoEqual", { t: "ctl", id: "btnVfoEqual" }],
    ["c-btnSplit", { t: "ctl", id: "btnSplit" }],
    ["c-btnRitZero", { t: "ctl", id: "btnRitZero" }],
  ];
  await app.clear();
  for (const [id] of presses) await phone.click("#" + id);
  await app.waitFor((m) => m.id === "btnRitZero", "the last press");
  assert.deepEqual(await app.received(), presses.map(([, m]) => m));

  const slide = (id: string, v: number) =>
    phone.evaluate(([i, val]) => {
      const s = document.getElementById(i as string) as HTMLInputElement;
      s.value = String(val);
      s.dispatchEvent(new Event("input", { bubbles: true }));
    }, [id, v] as const);
  await app.clear();
  await slide("c-txpSlider", 30);
  await slide("c-txpSlider", 75);
  assert.equal(await phone.$eval("#c-txpSlider + output", (o) => o.textContent), "15 W");
  await slide("c-ritSlider", -250);
  assert.equal(await phone.$eval("#c-ritSlider + output", (o) => o.textContent), "−250 Hz");
  await app.waitFor((m) => m.id === "ritSlider", "the RIT slider");
  await phone.waitForTimeout(200);
  assert.deepEqual(await app.received(), [{ t: "sl", id: "txpSlider", v: 75 }, { t: "sl", id: "ritSlider", v: -250 }]);
  await status(app, phone, { vw: "console", view: "Konsole" }); // con says txp 50: held off for 1.5 s
  assert.equal(await phone.inputValue("#c-txpSlider"), "75");
  await phone.waitForTimeout(1500);
  await status(app, phone, { vw: "console", view: "Konsole" });
  assert.equal(await phone.inputValue("#c-txpSlider"), "50");
  await status(app, phone, { vw: "console", view: "Konsole", tx: true });
  assert.equal(await phone.isDisabled("#c-btnPre"), true, "disabled while sending");

  // pickers in the SSB view: short-wave bands only, LSB/USB only
  await status(app, phone, { vw: "ssb", view: "SSB" });
  await app.clear();
  await phone.click("#bandBtn");
  assert.equal(await text(phone, "dlgTitle"), "Band (Kurzwelle)");
  assert.deepEqual(await phone.$$eval("#dlgBody button", (bs) => bs.map((b) => b.textContent + (b.classList.contains("cur") ? "*" : ""))), ["40 m", "20 m*"]);
  await phone.click("#dlgBody button >> text=40 m");
  await phone.click("#modeBtn");
  assert.deepEqual(await phone.$$eval("#dlgBody button", (bs) => bs.map((b) => b.textContent)), ["LSB", "USB"]);
  await phone.click("#dlgBody button >> text=LSB");
  // keypad from a tap on a digit
  await phone.click("#freq .dg >> nth=2");
  assert.equal(await text(phone, "dlgTitle"), "Frequenz eingeben");
  for (const k of "55") await phone.click(`#dlgBody [data-key="${k}"]`);
  assert.equal(await text(phone, "kpHint"), "außerhalb 0,1 … 54 MHz");
  assert.equal(await phone.isDisabled("#kpOk"), true);
  for (const k of ["⌫", "⌫", "7", ",", "1"]) await phone.click(`#dlgBody [data-key="${k}"]`);
  assert.equal(await text(phone, "kpHint"), "= 7,10000 MHz");
  await phone.click("#kpOk");
  assert.equal(await text(phone, "freq"), "7.100.00");
  await app.waitFor((m) => m.t === "setf", "setf");
  assert.deepEqual(await app.received(), [{ t: "band", n: "40" }, { t: "mode", m: "LSB" }, { t: "setf", f: 7_100_000 }]);
  // a status without `conn` closes an open dialog
  await phone.click("#modeBtn");
  await status(app, phone, { conn: false });
  assert.equal(await phone.isVisible("#dlg"), false);
});

async function touch(cdp: CDPSession, type: "touchStart" | "touchEnd" | "touchCancel", x = 0, y = 0): Promise<void> {
  await cdp.send("Input.dispatchTouchEvent", { type, touchPoints: type === "touchStart" ? [{ x, y }] : [] });
}

test("push-to-talk: every way of letting go sends `ptt` off and stops the beats; `rel` sends nothing back", async ({ phone, phoneContext, connect }) => {
  const app = await connect();
  await status(app, phone);
  const box = (await phone.locator("#ptt").boundingBox())!;
  const cdp = await phoneContext.newCDPSession(phone);
  const held = () => phone.evaluate(() => document.getElementById("pttText")!.textContent === "SENDEN");

  // Presses the button one way, lets go another, and checks the messages around it.
  async function round(name: string, press: () => Promise<unknown>, release: () => Promise<unknown>, sendsOff = true) {
    await app.clear();
    await press();
    await app.waitFor((m) => m.t === "ptt" && m.on === true, `${name}: ptt on`);
    assert.equal(await held(), true, name);
    assert.equal(await phone.evaluate(() => (document.getElementById("audio") as HTMLAudioElement).muted), true, `${name}: muted`);
    await phone.waitForTimeout(700);
    assert.ok((await count(app, "beat")) >= 2, `${name}: beats while held`);
    await release();
    await phone.waitForFunction(() => document.getElementById("pttText")!.textContent === "PTT");
    const beats = await count(app, "beat");
    await phone.waitForTimeout(700);
    assert.equal(await count(app, "beat"), beats, `${name}: beats stop`);
    const offs = (await app.received()).filter((m) => m.t === "ptt" && m.on === false).length;
    assert.equal(offs, sendsOff ? 1 : 0, `${name}: ptt off`);
    assert.equal(await phone.evaluate(() => (document.getElementById("audio") as HTMLAudioElement).muted), false, `${name}: unmuted`);
  }
  const down = () => touch(cdp, "touchStart", box.x + box.width / 2, box.y + box.height / 2);
  await round("finger", down, () => touch(cdp, "touchEnd"));
  await round("cancelled touch", down, () => touch(cdp, "touchCancel"));
  await round(
    "finger moved off the button and lifted",
    async () => {
      await down();
      await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ x: box.x + 5, y: box.y - 200 }] });
    },
    async () => {
      assert.equal(await held(), true, "moving off does not release");
      await touch(cdp, "touchEnd");
    },
  );
  await round(
    "space bar",
    async () => {
      await phone.keyboard.down("Space");
      await phone.keyboard.down("Space"); // repeat
    },
    () => phone.keyboard.up("Space"),
  );
  assert.equal((await app.received()).filter((m) => m.t === "ptt").length, 2, "key repeat sends nothing");
  // the key-up of a space held while the window loses focus never comes
  await round(
    "space bar, window left",
    () => phone.keyboard.down("Space"),
    () => phone.evaluate(() => window.dispatchEvent(new Event("blur"))),
  );
  await phone.keyboard.up("Space");
  await round("hidden page", down, () =>
    phone.evaluate(() => {
      Object.defineProperty(document, "hidden", { value: true, configurable: true });
      document.dispatchEvent(new Event("visibilitychange"));
      delete (document as unknown as { hidden?: boolean }).hidden;
    }),
  );
  await touch(cdp, "touchEnd");
  await round(
    "application's release",
    down,
    () => app.send({ t: "rel", text: "Die App hat auf Empfang geschaltet." }),
    false,
  );
  assert.equal(await text(phone, "msg"), "Die App hat auf Empfang geschaltet.");
  await touch(cdp, "touchEnd");
  assert.equal(await count(app, "ptt"), 1, "lifting the finger after `rel` sends nothing");

  // the PSK view releases by itself
  await app.clear();
  await down();
  await app.waitFor((m) => m.t === "ptt" && m.on === true, "ptt on");
  await status(app, phone, { vw: "psk", view: "PSKReporter" });
  assert.equal(await held(), false);
  await touch(cdp, "touchEnd");
  await status(app, phone);

  // tuner: one tap and 3 s send nothing; two taps send `atu`
  await app.clear();
  await phone.click("#tunerBtn");
  assert.equal(await text(phone, "tunerText"), "Abstimmen?");
  await phone.waitForFunction(() => document.getElementById("tunerText")!.textContent === "Tuner", null, { timeout: 4000 });
  await phone.waitForTimeout(300);
  assert.deepEqual((await app.received()).filter((m) => m.t !== "beat"), []);
  await phone.click("#tunerBtn");
  await phone.click("#tunerBtn");
  await app.waitFor((m) => m.t === "atu", "atu");
  await app.send({ t: "msg", text: "Tuner stimmt ab …" });
  await phone.waitForFunction(() => document.getElementById("msg")!.textContent === "Tuner stimmt ab …");
});

test("knob and digit swipe send `tune` and rate-limited `setf`", async ({ phone, phoneContext, connect }) => {
  const app = await connect();
  await status(app, phone);
  await app.clear();
  const cdp = await phoneContext.newCDPSession(phone);
  const k = (await phone.locator("#knob").boundingBox())!;
  const cx = k.x + k.width / 2;
  const cy = k.y + k.height / 2;
  const at = (deg: number) => ({ x: cx + 30 * Math.cos((deg * Math.PI) / 180), y: cy + 30 * Math.sin((deg * Math.PI) / 180) });
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [at(0)] });
  for (const deg of [20, 40]) await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [at(deg)] });
  await touch(cdp, "touchEnd");
  await app.waitFor((m) => m.t === "tune", "tune");
  await phone.waitForTimeout(100);
  const tunes = (await app.received()).filter((m) => m.t === "tune");
  assert.equal(tunes.reduce((n, m) => n + (m.n as number), 0), 2, JSON.stringify(tunes));
  assert.ok(tunes.every((m) => m.step === 100));

  // 1-kHz digit: 50 px up → +2 kHz, shown at once
  await app.clear();
  const d = (await phone.locator('#freq .dg[data-place="1000"]').boundingBox())!;
  const x = d.x + d.width / 2;
  const y = d.y + d.height / 2;
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
  for (let dy = 5; dy <= 50; dy += 5) await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ x, y: y - dy }] });
  await touch(cdp, "touchEnd");
  assert.equal(await text(phone, "freq"), "14.076.00");
  await app.waitFor((m) => m.t === "setf" && m.f === 14_076_000, "the last swipe value");
  assert.equal(await phone.isVisible("#dlg"), false, "a swipe opens no keypad");
});

test("an offer that gets no reply gives up after 30 s", async ({ phone, phoneContext }) => {
  let posted = 0;
  await phoneContext.route("**/r/offer", () => void posted++); // never answered
  await phone.click("#connect");
  await phone.waitForFunction(() => document.getElementById("msg")!.textContent === "Verbinde …");
  for (let i = 0; i < 100 && !posted; i++) await phone.waitForTimeout(50);
  assert.equal(posted, 1);
  await phone.clock.runFor(29_000);
  assert.equal(await text(phone, "msg"), "Verbinde …");
  assert.equal(await phone.isDisabled("#connect"), true);
  await phone.clock.runFor(1_500);
  await phone.waitForFunction(() => document.getElementById("msg")!.textContent === "Ravik Connect antwortet nicht – ist die App am PC offen?");
  assert.equal(await phone.isEnabled("#connect"), true);
  assert.equal(await text(phone, "connText"), "getrennt");
}, { init: (c) => c.clock.install() });

test("the microphone is live only while sending and freed when the application ends the session", async ({ phone, phoneContext, connect }) => {
  const app = await connect();
  await status(app, phone);
  const mic = () =>
    phone.evaluate(() => (globalThis as unknown as { __mic: MediaStream }).__mic.getAudioTracks().map((t) => `${t.enabled}/${t.readyState}`).join());
  assert.equal(await mic(), "false/live");
  const cdp = await phoneContext.newCDPSession(phone);
  const box = (await phone.locator("#ptt").boundingBox())!;
  await touch(cdp, "touchStart", box.x + box.width / 2, box.y + box.height / 2);
  await app.waitFor((m) => m.t === "ptt" && m.on === true, "ptt on");
  assert.equal(await mic(), "true/live");
  await app.page.evaluate(() => (globalThis as unknown as { peer: { close(): void } }).peer.close());
  await phone.waitForFunction(() => document.getElementById("connText")!.textContent === "getrennt");
  assert.equal(await phone.textContent("#pttText"), "PTT");
  assert.equal(await phone.isVisible("#login"), true);
  assert.equal(await phone.isVisible("#rigInd"), false);
  assert.equal(await phone.isDisabled("#ptt"), true);
  assert.equal(await mic(), "false/ended");
  await touch(cdp, "touchEnd");
}, {
  init: (c) =>
    c.addInitScript(() => {
      const md = navigator.mediaDevices;
      if (!md) return;
      const orig = md.getUserMedia.bind(md);
      md.getUserMedia = async (c) => ((globalThis as unknown as { __mic: MediaStream }).__mic = await orig(c));
    }),
});

test("connecting refused before any offer: empty PIN, no microphone, no secure microphone access", async ({ phone, helper }) => {
  const cases: Array<[string, string, string]> = [
    ["", "ok", "Bitte die PIN aus den Einstellungen von Ravik Connect eingeben."],
    [PIN, "deny", "Mikrofon nicht erlaubt – bitte im Browser freigeben."],
    [PIN, "none", "Requested device not found"],
    [PIN, "gone", "Das Mikrofon geht nur über https. Bitte die Adresse mit https:// öffnen."],
  ];
  const offers = () => helper.output.match(/Verbindungswunsch von/g)?.length ?? 0;
  const before = offers();
  for (const [pin, gum, want] of cases) {
    await phone.evaluate((g) => {
      (globalThis as unknown as { __gum: string }).__gum = g;
      document.getElementById("msg")!.textContent = "";
    }, gum);
    await phone.fill("#pin", pin);
    await phone.click("#connect");
    await phone.waitForFunction((w) => document.getElementById("msg")!.textContent === w, want);
    assert.equal(await phone.isEnabled("#connect"), true, gum);
    assert.equal(await phone.textContent("#connText"), "getrennt", gum);
  }
  assert.equal(offers(), before, "nothing reached the helper");
}, {
  init: (c) =>
    c.addInitScript(() => {
      const md = navigator.mediaDevices;
      if (!md) return;
      const orig = md.getUserMedia.bind(md);
      md.getUserMedia = async (c) => {
        const g = (globalThis as unknown as { __gum?: string }).__gum;
        if (g === "deny") throw new DOMException("Permission denied", "NotAllowedError");
        if (g === "none") throw new DOMException("Requested device not found", "NotFoundError");
        return orig(c);
      };
      Object.defineProperty(navigator, "mediaDevices", {
        get: () => ((globalThis as unknown as { __gum?: string }).__gum === "gone" ? undefined : md),
      });
    }),
});
