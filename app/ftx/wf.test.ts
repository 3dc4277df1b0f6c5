import assert from "node:assert/strict";
import { test } from "node:test";
import { useStorage } from "../shell/storage";
import { wfFftLen, wfPalette, wfScheme } from "./wf";

function memory(init: Record<string, string>): Storage {
  const m = new Map(Object.entries(init));
  return {
    get length() {
      return m.size;
    },
    key: (i) => [...m.keys()][i] ?? null,
    getItem: (k) => m.get(k) ?? null,
    setItem: (k, v) => void m.set(k, String(v)),
    removeItem: (k) => void m.delete(k),
    clear: () => m.clear(),
  };
}

test("colour scheme: a stored flex or no choice becomes nacht once; later choices stay", () => {
  const cases: Array<[Record<string, string>, string]> = [
    [{}, "nacht"],
    [{ "ravik-wf-pal": "flex" }, "nacht"],
    [{ "ravik-wf-pal": "ruhig" }, "ruhig"],
    [{ "ravik-wf-pal": "flex", "ravik-wf-pal2": "1" }, "flex"], // chosen again after the move
    [{ "ravik-wf-pal": "kaputt", "ravik-wf-pal2": "1" }, "nacht"],
  ];
  for (const [stored, want] of cases) {
    const s = memory(stored);
    useStorage(() => s);
    assert.equal(wfScheme(), want, JSON.stringify(stored));
    assert.equal(s.getItem("ravik-wf-pal2"), "1");
  }
});

test("palettes run from the first stop to the last; FFT length by bin width", () => {
  const p = wfPalette("nacht");
  assert.deepEqual([...p.subarray(0, 3)], [7, 20, 48]);
  assert.deepEqual([...p.subarray(765, 768)], [255, 250, 225]);
  assert.deepEqual([...wfPalette("klassisch").subarray(765, 768)], [255, 255, 255]);
  assert.deepEqual([12000, 44100, 48000, 96000, 192000].map(wfFftLen), [8192, 16384, 16384, 32768, 32768]);
});
