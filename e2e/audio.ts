// Fake audio for browser tests: a small WAV writer and a browser whose microphone plays a file.
import { writeFileSync } from "node:fs";
import type { Browser } from "playwright-core";
import { launch } from "./harness";

// 16-bit PCM mono; chromium's fake capture takes 12000 and 48000 Hz files and loops them.
export function wavBytes(samples: Float32Array, rate: number): Buffer {
  const b = Buffer.alloc(44 + samples.length * 2);
  b.write("RIFF", 0, "ascii");
  b.writeUInt32LE(36 + samples.length * 2, 4);
  b.write("WAVEfmt ", 8, "ascii");
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20); // PCM
  b.writeUInt16LE(1, 22); // mono
  b.writeUInt32LE(rate, 24);
  b.writeUInt32LE(rate * 2, 28);
  b.writeUInt16LE(2, 32);
  b.writeUInt16LE(16, 34);
  b.write("data", 36, "ascii");
  b.writeUInt32LE(samples.length * 2, 40);
  samples.forEach((s, i) => b.writeInt16LE(Math.round(Math.max(-1, Math.min(1, s)) * 32767), 44 + i * 2));
  return b;
}

export function tone(hz: number, seconds: number, rate = 48000, amplitude = 0.5): Float32Array {
  const out = new Float32Array(Math.round(seconds * rate));
  for (let i = 0; i < out.length; i++) out[i] = amplitude * Math.sin((2 * Math.PI * hz * i) / rate);
  return out;
}

export function writeWav(path: string, samples: Float32Array, rate = 48000): string {
  writeFileSync(path, wavBytes(samples, rate));
  return path;
}

export function launchWithAudio(wavPath: string): Promise<Browser> {
  return launch([
    "--use-fake-device-for-media-stream",
    "--use-fake-ui-for-media-stream",
    `--use-file-for-fake-audio-capture=${wavPath}`,
  ]);
}
