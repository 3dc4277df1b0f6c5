// Starts the real Linux helper for a test file on free loopback ports and stops it again.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { createServer } from "node:net";
import { createSocket } from "node:dgram";
import { join } from "node:path";
import { ROOT } from "../scripts/pages/build";

export const HELPER_BIN = process.env.RAVIK_HELPER_BIN ?? join(ROOT, "build/helper/ravik");
const READY_MS = 15_000;
const STOP_MS = 5_000;

export async function freeTcpPort(): Promise<number> {
  const srv = createServer();
  await new Promise<void>((resolve) => srv.listen(0, "127.0.0.1", resolve));
  const port = (srv.address() as { port: number }).port;
  await new Promise((resolve) => srv.close(resolve));
  return port;
}

export async function freeUdpPort(): Promise<number> {
  const s = createSocket("udp4");
  await new Promise<void>((resolve) => s.bind(0, "127.0.0.1", resolve));
  const port = s.address().port;
  await new Promise<void>((resolve) => s.close(resolve));
  return port;
}

export class Helper {
  output = "";
  private exited: Promise<number | null>;

  private constructor(
    readonly port: number,
    private readonly child: ChildProcess,
  ) {
    child.stdout?.on("data", (d: Buffer) => (this.output += d.toString()));
    child.stderr?.on("data", (d: Buffer) => (this.output += d.toString()));
    this.exited = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
  }

  get base(): string {
    return `http://127.0.0.1:${this.port}`;
  }

  // `env` adds to the test's environment; the clock check goes to a refused loopback port unless set.
  static async start(env: Record<string, string> = {}): Promise<Helper> {
    if (!existsSync(HELPER_BIN)) throw new Error(`helper binary missing: ${HELPER_BIN} (set RAVIK_HELPER_BIN or build it)`);
    const port = await freeTcpPort();
    const gtPort = await freeUdpPort();
    const pskPort = await freeUdpPort();
    const ntpPort = await freeUdpPort();
    const child = spawn(HELPER_BIN, [`--port=${port}`, "--no-browser", `--gt-host=127.0.0.1`, `--gt-port=${gtPort}`], {
      env: { ...process.env, RAVIK_PSK_ADDR: `127.0.0.1:${pskPort}`, RAVIK_NTP_SERVERS: `127.0.0.1:${ntpPort}`, ...env },
      stdio: ["pipe", "pipe", "pipe"],
    });
    const h = new Helper(port, child);
    const until = Date.now() + READY_MS;
    for (;;) {
      if (child.exitCode !== null) throw new Error(`helper ended early (${child.exitCode}):\n${h.output}`);
      try {
        const r = await fetch(h.base + "/status", { signal: AbortSignal.timeout(1000) });
        if (r.status === 200) return h;
      } catch {
        // not listening yet
      }
      if (Date.now() > until) {
        child.kill("SIGKILL");
        throw new Error(`helper not ready after ${READY_MS} ms:\n${h.output}`);
      }
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  async stop(): Promise<void> {
    if (this.child.exitCode !== null) return;
    try {
      await fetch(this.base + "/shutdown", { method: "POST", body: "{}", signal: AbortSignal.timeout(2000) });
    } catch {
      // it may already be on its way out
    }
    const timer = setTimeout(() => this.child.kill("SIGKILL"), STOP_MS);
    await this.exited;
    clearTimeout(timer);
  }
}
