// The harness itself: fake microphone and fake transceiver behave like the real things.
import assert from "node:assert/strict";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchWithAudio, tone, writeWav } from "./audio";
import { browserSuite } from "./harness";
import { FakeRig } from "./rig";

const wav = writeWav(join(mkdtempSync(join(tmpdir(), "ravik-audio-")), "1khz.wav"), tone(1000, 2));
const { test } = browserSuite({ launch: () => launchWithAudio(wav) });

test("a 1 kHz WAV arrives through the fake microphone with its peak at 1 kHz", async ({ page, modulePage }) => {
  await modulePage("e2e/pages/kit.ts");
  const peak = await page.evaluate(async () => {
    const stream = await navigator.mediaDevices.getUserMedia({
      audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false },
    });
    const ac = new AudioContext();
    const an = ac.createAnalyser();
    an.fftSize = 32768;
    ac.createMediaStreamSource(stream).connect(an);
    await new Promise((r) => setTimeout(r, 1500));
    const bins = new Float32Array(an.frequencyBinCount);
    an.getFloatFrequencyData(bins);
    let best = 0;
    for (let i = 1; i < bins.length; i++) if (bins[i]! > bins[best]!) best = i;
    stream.getTracks().forEach((t) => t.stop());
    return { hz: (best * ac.sampleRate) / an.fftSize, db: bins[best]! };
  });
  assert.ok(Math.abs(peak.hz - 1000) <= 20, `peak at ${peak.hz} Hz`);
  assert.ok(peak.db > -40, `peak only ${peak.db} dB`);
});

const frame = (...c: number[]) => [0xfe, 0xfe, 0x88, 0xe0, ...c, 0xfd];

test("the fake transceiver answers, records PTT, reports the dial, falls silent, and unplugs", async ({ page, modulePage }) => {
  await modulePage("e2e/pages/serial.ts", "serial");
  const rig = new FakeRig(page);
  // The page reads the line into window.rx, frame by frame, as the application would.
  await page.evaluate(async () => {
    const w = window as any;
    const serial = w.navigator.serial;
    w.events = [];
    serial.addEventListener("disconnect", () => w.events.push("disconnect"));
    serial.addEventListener("connect", () => w.events.push("connect"));
    const port = await serial.requestPort();
    await port.open({ baudRate: 19200 });
    w.rx = [];
    w.writer = port.writable.getWriter();
    const reader = port.readable.getReader();
    let buf: number[] = [];
    void (async () => {
      for (;;) {
        const { value, done } = await reader.read().catch(() => ({ value: undefined, done: true }));
        if (done) return;
        for (const b of value) {
          buf.push(b);
          if (b === 0xfd) {
            w.rx.push(buf.map((x: number) => x.toString(16).padStart(2, "0")).join(" "));
            buf = [];
          }
        }
      }
    })();
  });
  const ask = async (f: number[]) => {
    const n = await page.evaluate(async (f) => {
      const w = window as any;
      const n = w.rx.length;
      await w.writer.write(Uint8Array.from(f));
      return n;
    }, f);
    await page.waitForTimeout(50);
    return page.evaluate((n) => (window as any).rx.slice(n), n) as Promise<string[]>;
  };
  assert.deepEqual(await ask(frame(0x03)), ["fe fe 88 e0 03 fd", "fe fe e0 88 03 00 40 07 14 00 fd"]);
  assert.deepEqual((await ask(frame(0x05, 0x00, 0x00, 0x10, 0x07, 0x00))).at(-1), "fe fe e0 88 fb fd");
  assert.equal((await rig.state()).freq, 7100000);
  await ask(frame(0x1c, 0x00, 0x01));
  await ask(frame(0x1c, 0x00, 0x00));
  assert.deepEqual(await rig.keys(), [{ on: true, what: "ptt" }, { on: false, what: "ptt" }]);
  assert.deepEqual((await rig.writes()).map((w) => w.hex.slice(12, 17)), ["03 FD", "05 00", "1C 00", "1C 00"]);

  await rig.mute(true);
  assert.deepEqual(await ask(frame(0x03)), []);
  await rig.mute(false);
  await rig.dial(14074000);
  await page.waitForTimeout(50);
  assert.equal(await page.evaluate(() => (window as any).rx.at(-1)), "fe fe 00 88 00 00 40 07 14 00 fd");

  await rig.unplug();
  await rig.replug();
  assert.deepEqual(await page.evaluate(() => (window as any).events), ["disconnect", "connect"]);
  assert.equal(await page.evaluate(async () => (await (navigator as any).serial.getPorts()).length), 1);
});
