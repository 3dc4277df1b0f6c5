// The application's side of the remote session against scripted phones over the real helper: the
// control messages, every refusal and release of push-to-talk, the command budget, the 3-minute bound.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import type { Browser } from "playwright-core";
import { tone, writeWav } from "./audio";
import {
  connectPhone, keys, logLines, openApp, openPhone, pttFrames, received, RemoteHelper, launchRemote, send, waitFor, writes, type Opened,
} from "./remote-app-kit";

const dir = mkdtempSync(join(tmpdir(), "ravik-remote-"));
let browser: Browser;
let helper: RemoteHelper;
const open: Opened[] = [];

before(async () => {
  [browser, helper] = await Promise.all([launchRemote(writeWav(join(dir, "rx.wav"), tone(1000, 2, 48000, 0.3))), RemoteHelper.start()]);
});
after(async () => {
  await browser?.close();
  helper?.stop();
  rmSync(dir, { recursive: true, force: true });
});

// Each test: the application, one scripted phone, and a check that nothing keyed after the end.
function rtest(name: string, fn: (app: Opened, phone: Opened) => Promise<void>, storage: Record<string, string> = {}): void {
  test(name, async () => {
    const app = await openApp(browser, helper, storage);
    const phone = await openPhone(browser, helper);
    open.push(app, phone);
    try {
      await fn(app, phone);
      for (const o of [app, phone]) {
        const errs = o.errors.filter((e) => !/Failed to load resource/.test(e));
        assert.deepEqual(errs, [], "page errors");
        assert.deepEqual(o.blocked, [], "requests off the machine");
      }
      const k = await keys(app.page);
      assert.ok(k.length === 0 || !k.at(-1)!.on, "the set ends unkeyed: " + JSON.stringify(k));
    } catch (e) {
      if (e instanceof Error) e.message += `\n--- helper ---\n${helper.output.split("\n").slice(-15).join("\n")}`;
      throw e;
    } finally {
      for (const o of open.splice(0)) await o.context.close();
    }
  });
}

rtest("connects: pal, cfg and st arrive, the log and the settings block name the phone", async (app, phone) => {
  const r = await connectPhone(phone.page);
  assert.deepEqual(r, { ok: true, status: 200 });
  await send(phone.page, { t: "hello", name: "Test<b>Handy</b>\u0007" });
  const st = await waitFor(phone.page, "st");
  const [pal] = await received(phone.page, "pal");
  const [cfg] = await received(phone.page, "cfg");
  assert.equal(Buffer.from(String(pal!.d), "base64").length, 768);
  assert.deepEqual(cfg!.modes, ["LSB", "USB", "L-D", "U-D", "CW", "CW-R", "AM", "FM"]);
  assert.deepEqual(cfg!.bands, ["160", "80", "60", "40", "30", "20", "17", "15", "12", "10"]);
  assert.deepEqual((cfg!.views as Array<{ v: string }>).map((v) => v.v), ["ssb", "am", "psk", "console"]);
  assert.equal((cfg!.plan as unknown[]).length, 10);
  assert.equal(st.f, 14_074_000);
  assert.equal(st.conn, true);
  assert.equal(st.vw, "console");
  await app.page.waitForFunction(() => /verbunden \(127\.0\.0\.1\)/.test(document.getElementById("remoteState")?.textContent ?? ""));
  const state = await app.page.textContent("#remoteState");
  assert.match(state!, /^Test<b>Handy<\/b> verbunden \(127\.0\.0\.1\)\. Sendeton: PC-Mikrofon/);
  assert.ok((await logLines(app.page)).some((l) => l.includes("Fernbedienung: Mobiltelefon 127.0.0.1 verbunden.")));
  const wf = await waitFor(phone.page, "wf");
  assert.equal(Buffer.from(String(wf.d), "base64").length, 128);
  assert.equal(await keys(app.page).then((k) => k.length), 0);
});
