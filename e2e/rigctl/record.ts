// Records hamlib's rigctl (its IC-7000 model) talking to the test set through a socat pty
// (socat joins the pty to a loopback socket of this script),
// checks that frequency, mode and PTT round-trip, and writes the exchange as a fixture that
// replay.test.ts plays back byte for byte. Needs rigctl and socat; not part of CI.
//   npx tsx e2e/rigctl/record.ts
import { execFile, execFileSync, spawn } from "node:child_process";
import { promisify } from "node:util";
import { existsSync, writeFileSync, rmSync } from "node:fs";
import { createServer, type Socket } from "node:net";
import { join } from "node:path";
import { Ic7000 } from "../ic7000";

const HERE = import.meta.dirname;
export const FIXTURE = join(HERE, "ic7000-transcript.json");
const RIG_SIDE = "/tmp/ravik-rigctl-app";
const MODEL = "3060"; // hamlib's IC-7000
const hex = (b: ArrayLike<number>) => Array.from(b, (x) => x.toString(16).toUpperCase().padStart(2, "0")).join(" ");

export interface Exchange {
  write: string; // one frame rigctl wrote
  replies: string[]; // what the set put back on the line, echo first
}

async function main(): Promise<void> {
  rmSync(RIG_SIDE, { force: true });
  const sim = new Ic7000();
  const exchanges: Exchange[] = [];
  const server = createServer((sock: Socket) => {
    let buf: number[] = [];
    sock.on("data", (chunk) => {
      for (const b of chunk) {
        buf.push(b);
        if (b !== 0xfd) continue;
        const frame = buf;
        buf = [];
        const replies = sim.reply(frame);
        exchanges.push({ write: hex(frame), replies: replies.map(hex) });
        for (const r of replies) sock.write(Uint8Array.from(r));
      }
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const port = (server.address() as { port: number }).port;
  const socat = spawn("socat", [`pty,raw,echo=0,link=${RIG_SIDE}`, `tcp:127.0.0.1:${port}`], { stdio: "inherit" });
  try {
    for (let i = 0; i < 50 && !existsSync(RIG_SIDE); i++) await new Promise((r) => setTimeout(r, 100));
    // Asynchronous: the set answers from this process's event loop.
    const { stdout: out } = await promisify(execFile)(
      "rigctl",
      ["-m", MODEL, "-r", RIG_SIDE, "-s", "19200", "-c", "0x88", "F", "7074000", "f", "M", "LSB", "0", "m", "T", "1", "t", "T", "0", "t"],
      { encoding: "utf8", timeout: 30_000 },
    );
    const lines = out.trim().split("\n").map((l) => l.trim());
    const want = ["7074000", "LSB", "1", "0"];
    const got = [lines[0], lines[1], lines[3], lines[4]];
    if (JSON.stringify(got) !== JSON.stringify(want)) throw new Error(`no round trip: rigctl printed\n${out}`);
    if (sim.freq !== 7074000 || sim.mode !== 0x00) throw new Error(`set left at ${sim.freq} Hz, mode ${sim.mode}`);
    if (JSON.stringify(sim.keys) !== JSON.stringify([{ on: true, what: "ptt" }, { on: false, what: "ptt" }]))
      throw new Error(`PTT history ${JSON.stringify(sim.keys)}`);
    const version = execFileSync("rigctl", ["--version"], { encoding: "utf8" }).trim();
    // One exchange a line keeps the fixture small and its diffs readable.
    const body = exchanges.map((e) => "  " + JSON.stringify(e)).join(",\n");
    writeFileSync(FIXTURE, `{"peer": ${JSON.stringify(version)}, "model": "${MODEL}", "exchanges": [\n${body}\n]}\n`);
    console.log(`${exchanges.length} frames recorded into ${FIXTURE}`);
  } finally {
    socat.kill();
    server.close();
  }
}

if (process.argv[1] && import.meta.filename === process.argv[1]) {
  main().catch((e: unknown) => {
    console.error(e instanceof Error ? e.message : e);
    process.exit(1);
  });
}
