// The remote session's browser fixture: the real helper with its home-network server on a free port,
// the application on the fake set, and scripted phones on the helper's HTTPS origin.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { APP_VERSION, bundlePage, ROOT } from "../scripts/pages/build";
import { guard, launch } from "./harness";
import { freeTcpPort, freeUdpPort, HELPER_BIN } from "./helper";
import type { KeyEvent } from "./ic7000";
import type { PhonePeer } from "./pages/phone-peer";

export const PIN = "482916";

export class RemoteHelper {
  output = "";
  private constructor(
    readonly port: number,
    readonly remotePort: number,
    private readonly child: ChildProcess,
    private readonly dir: string,
  ) {
    child.stdout?.on("data", (d: Buffer) => (this.output += d.toString()));
    child.stderr?.on("data", (d: Buffer) => (this.output += d.toString()));
  }

  get base(): string {
    return `http://127.0.0.1:${this.port}`;
  }
  get lan(): string {
    return `https://127.0.0.1:${this.remotePort}`;
  }

  static async start(): Promise<RemoteHelper> {
    const dir = mkdtempSync(join(tmpdir(), "ravik-remote-app-"));
    const [port, remotePort, gt, psk, ntp] = [await freeTcpPort(), await freeTcpPort(), await freeUdpPort(), await freeUdpPort(), await freeUdpPort()];
    const child = spawn(HELPER_BIN, [`--port=${port}`, `--remote-port=${remotePort}`, "--no-browser", "--gt-host=127.0.0.1", `--gt-port=${gt}`], {
      env: { ...process.env, XDG_CONFIG_HOME: dir, RAVIK_PSK_ADDR: `127.0.0.1:${psk}`, RAVIK_NTP_SERVERS: `127.0.0.1:${ntp}` },
      stdio: ["pipe", "pipe", "pipe"],
    });
    const h = new RemoteHelper(port, remotePort, child, dir);
    const until = Date.now() + 15_000;
    for (;;) {
      if (child.exitCode !== null) throw new Error(`helper ended early:\n${h.output}`);
      try {
        if ((await fetch(h.base + "/status", { signal: AbortSignal.timeout(1000) })).status === 200) return h;
      } catch {
        // not listening yet
      }
      if (Date.now() > until) throw new Error(`helper not ready:\n${h.output}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  stop(): void {
    this.child.kill("SIGKILL");
    rmSync(this.dir, { recursive: true, force: true });
  }
}

export function launchRemote(wav: string): Promise<Browser> {
  return launch([
    "--use-fake-device-for-media-stream",
    "--use-fake-ui-for-media-stream",
    `--use-file-for-fake-audio-capture=${wav}`,
    "--allow-loopback-in-peer-connection",
  ]);
}

let appHtml: Promise<string> | null = null;
let phoneHtml: Promise<string> | null = null;

export interface Opened {
  context: BrowserContext;
  page: Page;
  errors: string[];
  blocked: string[];
}

async function opened(browser: Browser, opts: Parameters<Browser["newContext"]>[0]): Promise<Opened> {
  const context = await browser.newContext(opts);
  const o: Opened = { context, page: undefined as unknown as Page, errors: [], blocked: [] };
  await guard(context, { blocked: o.blocked, tiles: [] });
  // Pages fulfilled by the test count as public; they reach loopback only with this permission.
  await context.grantPermissions(["local-network-access"]);
  await context.addInitScript("globalThis.__name = (f) => f;");
  return o;
}

function watch(o: Opened): void {
  o.page.on("pageerror", (e) => o.errors.push("pageerror: " + e.message));
  o.page.on("console", (m) => {
    if (m.type() === "error") o.errors.push("console: " + m.text());
  });
}

// The application with the remote control switched on and the known PIN, connected to the fake set.
export interface AppOptions {
  storage?: Record<string, string>;
  connect?: boolean; // to the fake set (default true)
  clock?: boolean; // Playwright's clock installed before the page loads
  waitPoll?: boolean; // until the poll loop runs (default true)
}

export async function openApp(browser: Browser, h: { base: string; port: number }, opts: AppOptions = {}): Promise<Opened> {
  const { storage = {}, connect = true, clock = false, waitPoll = true } = opts;
  appHtml ??= bundlePage({ entry: join(ROOT, "e2e/pages/remote-app.ts"), template: join(ROOT, "app/index.html") });
  const body = await appHtml;
  const o = await opened(browser, { viewport: { width: 1600, height: 900 } });
  const url = `${h.base}/__test/remote-app.html`;
  await o.context.route(url, (r) => r.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body }));
  await o.context.addInitScript(
    ([port, ver, seed]) => {
      (globalThis as { __serialSetup?: unknown }).__serialSetup = [{ v: 0x1a86, p: 0x7523 }];
      if (sessionStorage.getItem("remote-seeded")) return;
      const all: Record<string, string> = {
        "ravik-bridge-port": String(port), "ravik-setup-done": "1", "ravik-seen-ver": ver, "ravik-gpu-hint": "1",
        "ravik-remote-on": "1", "ravik-remote-pin": "482916", "ravik-auto-conn": "0", ...seed,
      };
      for (const [k, v] of Object.entries(all)) localStorage.setItem(k, v);
      sessionStorage.setItem("remote-seeded", "1");
    },
    [h.port, APP_VERSION, storage] as const,
  );
  o.page = await o.context.newPage();
  watch(o);
  if (clock) await o.page.clock.install();
  await o.page.goto(url);
  if (connect) {
    await o.page.click("#connectTab");
    await o.page.waitForFunction(() => (window as any).kit.connected());
  }
  if (waitPoll) await o.page.waitForFunction(() => (window as any).kit.remote.remote.polling, undefined, { timeout: 10_000 });
  return o;
}

export async function openPhone(browser: Browser, h: RemoteHelper): Promise<Opened> {
  phoneHtml ??= bundlePage({ entry: join(ROOT, "e2e/pages/phone-peer.ts"), template: join(ROOT, "e2e/pages/module.html") });
  const body = await phoneHtml;
  const o = await opened(browser, { ignoreHTTPSErrors: true, viewport: { width: 390, height: 844 } });
  const url = `${h.lan}/__test/phone-peer.html`;
  await o.context.route(url, (r) => r.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body }));
  o.page = await o.context.newPage();
  watch(o);
  await o.page.goto(url);
  return o;
}

// ---- reading both sides

type Msg = Record<string, unknown>;

export const connectPhone = (phone: Page, pin = PIN, opts: { mic?: boolean; labels?: string[]; after?: string[] } = {}) =>
  phone.evaluate(([pin, opts]) => (globalThis as unknown as { peer: PhonePeer }).peer.connect(pin, opts), [pin, opts] as const);

export const send = (phone: Page, m: unknown) => phone.evaluate((m) => (globalThis as unknown as { peer: PhonePeer }).peer.send(m), m);

export const received = (phone: Page, t: string) =>
  phone.evaluate((t) => (globalThis as unknown as { peer: PhonePeer }).peer.of(t), t) as Promise<Msg[]>;

export const receivedAt = (phone: Page, t: string) =>
  phone.evaluate((t) => (globalThis as unknown as { peer: PhonePeer }).peer.got.filter((g) => g.msg?.t === t).map((g) => ({ at: g.at, msg: g.msg! })), t);

export async function waitFor(phone: Page, t: string, pred: (m: Msg) => boolean = () => true, ms = 5000): Promise<Msg> {
  const until = Date.now() + ms;
  for (;;) {
    const m = (await received(phone, t)).find(pred);
    if (m) return m;
    if (Date.now() > until) throw new Error(`no ${t} message within ${ms} ms; got ${JSON.stringify((await received(phone, t)).slice(-3))}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

export const keys = (app: Page) => app.evaluate(() => [...(window as any).fake.sim.keys]) as Promise<KeyEvent[]>;
export const writes = (app: Page) =>
  app.evaluate(() => [...((window as any).fake.serial.granted[0]?.writes ?? [])]) as Promise<Array<{ t: number; hex: string }>>;

// PTT frames (1C 00 01 on, 1C 00 00 off) with their page-clock times.
export async function pttFrames(app: Page): Promise<Array<{ t: number; on: boolean }>> {
  return (await writes(app))
    .filter((w) => / 1C 00 0[01] FD$/.test(w.hex))
    .map((w) => ({ t: w.t, on: w.hex.endsWith("01 FD") }));
}

export const peerCall = <T>(phone: Page, fn: string, ...args: unknown[]) =>
  phone.evaluate(([fn, args]) => ((globalThis as any).peer[fn] as (...a: unknown[]) => unknown)(...args), [fn, args] as const) as Promise<T>;

export const voiceState = (app: Page) =>
  app.evaluate(() => {
    const t = (window as any).kit.voice.voTest;
    return { gate: t.gate() as number | null, ptt: t.ptt() as boolean, on: (window as any).kit.voice.voice.on as boolean };
  });

export const logLines = (app: Page) => app.evaluate(() => [...(window as any).kit.logLines()]) as Promise<string[]>;
