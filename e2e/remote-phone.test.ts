// The helper's stand-in phone page in chromium: PIN login and one WebRTC offer/answer relayed by
// the real helper, with a second page playing the application that polls and answers.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import type { Browser } from "playwright-core";
import { launch } from "./harness";
import { freeTcpPort, HELPER_BIN } from "./helper";

const PIN = "246810";
const config = mkdtempSync(join(tmpdir(), "ravik-phone-"));
let browser: Browser;
let output = "";
let apiPort = 0;
let remotePort = 0;
let stop: () => void = () => {};

before(async () => {
  apiPort = await freeTcpPort();
  remotePort = await freeTcpPort();
  const child = spawn(HELPER_BIN, [`--port=${apiPort}`, `--remote-port=${remotePort}`, "--no-browser"], {
    env: { ...process.env, XDG_CONFIG_HOME: config },
    stdio: ["pipe", "pipe", "pipe"],
  });
  child.stdout.on("data", (d: Buffer) => (output += d.toString()));
  child.stderr.on("data", (d: Buffer) => (output += d.toString()));
  stop = () => child.kill("SIGKILL");
  const until = Date.now() + 15_000;
  while (!output.includes("Beenden mit dem Knopf")) {
    if (Date.now() > until || child.exitCode !== null) throw new Error(`helper not ready:\n${output}`);
    await new Promise((r) => setTimeout(r, 100));
  }
  const r = await fetch(`http://127.0.0.1:${apiPort}/remote/config`, { method: "POST", body: JSON.stringify({ on: 1, pin: PIN }) });
  assert.equal(((await r.json()) as { on: boolean }).on, true);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  stop();
  rmSync(config, { recursive: true, force: true });
  assert.ok(!output.includes(PIN), "the PIN never appears in the helper's output");
});

test("wrong PIN, then right PIN with the application answering", async () => {
  const context = await browser.newContext({ ignoreHTTPSErrors: true });
  try {
    const phone = await context.newPage();
    await phone.goto(`https://127.0.0.1:${remotePort}/`);
    await phone.fill("#pin", "135790");
    await phone.click("#connect");
    await phone.waitForFunction(() => document.getElementById("status")?.textContent === "PIN falsch.");

    // The application: a page of the helper's own origin that long-polls and answers.
    const app = await context.newPage();
    await app.goto(`http://127.0.0.1:${apiPort}/status`);
    const answered = app.evaluate(async () => {
      for (let i = 0; i < 3; i++) {
        const offer = (await (await fetch("/remote/poll")).json()) as { id?: string; sdp?: string };
        if (!offer.id || !offer.sdp) continue;
        const pc = new RTCPeerConnection({ iceServers: [] });
        (globalThis as unknown as { appPeer: RTCPeerConnection }).appPeer = pc;
        await pc.setRemoteDescription({ type: "offer", sdp: offer.sdp });
        await pc.setLocalDescription(await pc.createAnswer());
        const reply = await fetch("/remote/answer", {
          method: "POST",
          headers: { "Content-Type": "text/plain" },
          body: JSON.stringify({ id: offer.id, sdp: pc.localDescription?.sdp ?? "" }),
        });
        return (await reply.json()) as { ok: boolean };
      }
      return { ok: false };
    });
    await phone.fill("#pin", ` ${PIN} `);
    await phone.click("#connect");
    assert.deepEqual(await answered, { ok: true });
    await phone.waitForFunction(() => document.getElementById("status")?.textContent === "verbinde …");
    const state = await phone.evaluate(() => (globalThis as unknown as { ravikPeer: RTCPeerConnection }).ravikPeer.signalingState);
    assert.equal(state, "stable");
  } finally {
    await context.close();
  }
});
