// The harness itself: fake microphone and fake transceiver behave like the real things.
import assert from "node:assert/strict";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchWithAudio, tone, writeWav } from "./audio";
import { browserSuite } from "./harness";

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

test("the fake transceiver answers reads and sets, records PTT and reports an unplugged cable", async ({ page, modulePage }) => {
  await modulePage("e2e/pages/serial.ts", "serial");
  const got = await page.evaluate(async (frames) => {
    const serial = (navigator as any).serial;
    const port = await serial.requestPort();
    let lost = 0;
    serial.addEventListener("disconnect", () => lost++);
    await port.open({ baudRate: 19200 });
    const reader = (port.readable as ReadableStream<Uint8Array>).getReader();
    const writer = (port.writable as WritableStream<Uint8Array>).getWriter();
    const replies: string[] = [];
    let buf: number[] = [];
    // Writes one frame and returns the frames that came back (echo first).
    const ask = async (f: number[]) => {
      await writer.write(Uint8Array.from(f));
      const out: string[] = [];
      while (out.length < 2) {
        const { value } = await reader.read();
        for (const b of value ?? []) {
          buf.push(b);
          if (b === 0xfd) {
            out.push(buf.map((x) => x.toString(16).padStart(2, "0")).join(" "));
            buf = [];
          }
        }
      }
      return out[1]!;
    };
    for (const f of frames) replies.push(await ask(f));
    reader.releaseLock();
    (window as any).fake.serial.granted[0].unplug();
    return { replies, keys: (window as any).fake.sim.keys, lost };
  }, [frame(0x03), frame(0x05, 0x00, 0x00, 0x10, 0x07, 0x00), frame(0x03), frame(0x1c, 0x00, 0x01), frame(0x1c, 0x00, 0x00)]);
  assert.deepEqual(got.replies, [
    "fe fe e0 88 03 00 40 07 14 00 fd",
    "fe fe e0 88 fb fd",
    "fe fe e0 88 03 00 00 10 07 00 fd",
    "fe fe e0 88 fb fd",
    "fe fe e0 88 fb fd",
  ]);
  assert.deepEqual(got.keys, [{ on: true, what: "ptt" }, { on: false, what: "ptt" }]);
  assert.equal(got.lost, 1);
});
