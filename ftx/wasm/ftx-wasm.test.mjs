// The codec's WebAssembly module as the page loads it: its surface, decoding at the
// sound card's rate against the native tool, encoding against the peer's tones, and
// bad arguments. Needs the build (module, ftx tool) and sox.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL("../..", import.meta.url));
const cli = process.env.FTX_CLI ?? join(root, "build/ftx/ftx");
const recording = join(root, "../shared/ftx-samples/ft8/191111_110130.wav");

const EXPORTS = ["memory", "_initialize", "ftxw_alloc", "ftxw_free", "ftxw_decode", "ftxw_result",
  "ftxw_text", "ftxw_encode", "ftxw_tones"];
const IMPORTS = ["fd_close", "fd_seek", "fd_write", "proc_exit"];

function moduleBytes() {
  const ts = readFileSync(join(root, "app/ftx/wasm.generated.ts"), "utf8");
  const m = ts.match(/FTX_WASM_B64 = "([A-Za-z0-9+/=]+)"/);
  assert.ok(m, "FTX_WASM_B64 missing from app/ftx/wasm.generated.ts");
  return Buffer.from(m[1], "base64");
}

// The page's four imports.
function pageImports(getMemory) {
  return {
    wasi_snapshot_preview1: {
      fd_close: () => 0,
      fd_seek: () => 0,
      fd_write: (fd, iovs, count, written) => {
        const view = new DataView(getMemory().buffer);
        let sum = 0;
        for (let i = 0; i < count; i++) sum += view.getUint32(iovs + 8 * i + 4, true);
        view.setUint32(written, sum, true);
        return 0;
      },
      proc_exit: (code) => {
        throw new Error("Dekoder beendet: " + code);
      },
    },
  };
}

async function instantiate() {
  const mod = await WebAssembly.compile(moduleBytes());
  let exports;
  const instance = await WebAssembly.instantiate(mod, pageImports(() => exports.memory));
  exports = instance.exports;
  exports._initialize();
  return { mod, e: exports };
}

function readWav16(path) {
  const b = readFileSync(path);
  let pos = 12, rate = 0;
  while (pos + 8 <= b.length) {
    const id = b.toString("ascii", pos, pos + 4), size = b.readUInt32LE(pos + 4);
    if (id === "fmt ") rate = b.readUInt32LE(pos + 12);
    if (id === "data") {
      const x = new Float32Array(size / 2);
      for (let i = 0; i < x.length; i++) x[i] = b.readInt16LE(pos + 8 + 2 * i) / 32768;
      return { rate, x };
    }
    pos += 8 + size + (size & 1);
  }
  throw new Error("no data chunk in " + path);
}

function cString(e, addr, max) {
  const mem = new Uint8Array(e.memory.buffer, addr, max);
  const end = mem.indexOf(0);
  return new TextDecoder().decode(mem.subarray(0, end < 0 ? max : end));
}

// The application's parsing: lines, tab fields, three numbers and the text.
function parse(text) {
  return text.split("\n").filter((l) => l).map((l) => {
    const f = l.split("\t");
    return { snr: Number(f[0]), dt: Number(f[1]), hz: Number(f[2]), text: f.slice(3).join("\t") };
  });
}

function decode(e, x, rate, ft4 = 0) {
  const p = e.ftxw_alloc(x.length);
  assert.notEqual(p, 0);
  new Float32Array(e.memory.buffer, p, x.length).set(x);
  const n = e.ftxw_decode(p, x.length, rate, ft4);
  e.ftxw_free(p);
  const rows = parse(cString(e, e.ftxw_result(), 16384));
  assert.equal(rows.length, Math.max(n, 0));
  return rows;
}

test("exports exactly the nine names and imports only the page's four", async () => {
  const { mod } = await instantiate();
  assert.deepEqual(WebAssembly.Module.exports(mod).map((x) => x.name).sort(), [...EXPORTS].sort());
  for (const imp of WebAssembly.Module.imports(mod)) {
    assert.equal(imp.module, "wasi_snapshot_preview1");
    assert.ok(IMPORTS.includes(imp.name), imp.name);
  }
  assert.ok(moduleBytes().length < 150 * 1024, "module over 150 KB");
});

test("a recording at 12000 Hz and its 48000-Hz copy give the native tool's messages", async () => {
  const native = spawnSync(cli, ["decode", recording], { encoding: "utf8" });
  assert.equal(native.status, 0, native.stderr);
  const want = parse(native.stdout);
  assert.equal(want.length, 5);
  const dir = mkdtempSync(join(tmpdir(), "ftx-wasm-"));
  try {
    const copy = join(dir, "48k.wav");
    const sox = spawnSync("sox", [recording, "-r", "48000", copy]);
    assert.equal(sox.status, 0, String(sox.stderr));
    const { e } = await instantiate();
    for (const path of [recording, copy]) {
      const { rate, x } = readWav16(path);
      const got = decode(e, x, rate);
      assert.deepEqual(got.map((r) => r.text).sort(), want.map((r) => r.text).sort(), path);
      for (const w of want) {
        const g = got.find((r) => r.text === w.text);
        assert.ok(Math.abs(g.snr - w.snr) <= 0.5, `${w.text}: SNR ${g.snr} vs ${w.snr} at ${rate} Hz`);
        assert.ok(Math.abs(g.hz - w.hz) <= 1, `${w.text}: ${g.hz} Hz vs ${w.hz} Hz at ${rate} Hz`);
        assert.ok(Math.abs(g.dt - w.dt) <= 0.02, `${w.text}: dt ${g.dt} vs ${w.dt} at ${rate} Hz`);
      }
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test("encoding reproduces the peer's tones and refuses what it cannot send unchanged", async () => {
  const { e } = await instantiate();
  for (const [file, ft4] of [["ft8_messages.tsv", 0], ["ft4_messages.tsv", 1]]) {
    const rows = readFileSync(join(root, "ftx/tests/fixtures", file), "utf8").split("\n")
      .filter((l) => l && !l.startsWith("#")).map((l) => l.split("\t"));
    assert.ok(rows.length > 20);
    for (const [mark, message, , , , , tones] of rows) {
      const buf = new Uint8Array(e.memory.buffer, e.ftxw_text(), 64);
      buf.fill(0);
      buf.set(new TextEncoder().encode(message).subarray(0, 63));
      const n = e.ftxw_encode(ft4);
      if (mark === "pack") {
        assert.equal(n, tones.length, message);
        const got = Array.from(new Uint8Array(e.memory.buffer, e.ftxw_tones(), n)).join("");
        assert.equal(got, tones, message);
      } else {
        assert.ok(n <= 0, `${message} should be refused`);
      }
    }
  }
});

test("bad arguments return -1 or 0 and never trap", async () => {
  const { e } = await instantiate();
  const n = 15 * 12000;
  const p = e.ftxw_alloc(n);
  assert.notEqual(p, 0);
  const x = new Float32Array(e.memory.buffer, p, n);
  x.fill(0);
  assert.equal(e.ftxw_decode(0, n, 12000, 0), -1);
  assert.equal(e.ftxw_decode(p, 0, 12000, 0), -1);
  assert.equal(e.ftxw_decode(p, -5, 12000, 0), -1);
  assert.equal(e.ftxw_decode(p, n, 7999, 0), -1);
  assert.equal(e.ftxw_decode(p, n, 96001, 1), -1);
  assert.equal(e.ftxw_decode(p, n, 12000, 2), -1);
  assert.equal(e.ftxw_decode(e.memory.buffer.byteLength - 100, 1000, 12000, 0), -1);
  assert.equal(cString(e, e.ftxw_result(), 16384), "");
  assert.equal(e.ftxw_decode(p, n, 12000, 0), 0);  // silence
  for (let i = 0; i < n; i++) x[i] = i % 3 ? NaN : Infinity;
  assert.equal(e.ftxw_decode(p, n, 12000, 0), 0);
  for (let i = 0; i < n; i++) x[i] = i % 2 ? 3e38 : -3e38;
  assert.ok(e.ftxw_decode(p, n, 12000, 1) >= 0);
  assert.ok(e.ftxw_decode(p, 100, 48000, 0) >= 0);  // a sliver of a cycle
  e.ftxw_free(p);
  assert.equal(e.ftxw_alloc(0), 0);
  assert.equal(e.ftxw_alloc(-1), 0);
  assert.equal(e.ftxw_alloc(2 ** 30), 0);
  const text = new Uint8Array(e.memory.buffer, e.ftxw_text(), 64);
  text.fill(65);  // no terminating NUL
  assert.ok(e.ftxw_encode(0) <= 0);
  text.fill(0);
  text.set(new TextEncoder().encode("CQ K1ABC FN42"));
  assert.ok(e.ftxw_encode(5) <= 0);
  assert.equal(e.ftxw_encode(0), 79);
});
