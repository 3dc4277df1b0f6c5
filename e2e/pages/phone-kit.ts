// Node side of the phone page tests: the real helper with its home-network server switched on,
// a phone context (iPhone, touch, certificate warning accepted) and the scripted application page.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { bundlePage, ROOT } from "../../scripts/pages/build";
import { guard, launch } from "../harness";
import { freeTcpPort, freeUdpPort, HELPER_BIN } from "../helper";
import type { AnswerOptions, AppPeerApi, Received } from "./app-peer";

export const PIN = "246810";
export const IPHONE_UA =
  "Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Mobile/15E148 Safari/604.1";
export const PHONE_VIEWPORT = { width: 390, height: 844 };
const READY_MS = 15_000;

export class RemoteHelper {
  output = "";
  private constructor(
    readonly port: number,
    readonly remotePort: number,
    private readonly child: ChildProcess,
    private readonly config: string,
  ) {
    child.stdout?.on("data", (d: Buffer) => (this.output += d.toString()));
    child.stderr?.on("data", (d: Buffer) => (this.output += d.toString()));
  }

  get base(): string {
    return `http://127.0.0.1:${this.port}`;
  }
  get phoneBase(): string {
    return `https://127.0.0.1:${this.remotePort}`;
  }

  static async start(): Promise<RemoteHelper> {
    const [port, remotePort, gt, psk, ntp] = await Promise.all([freeTcpPort(), freeTcpPort(), freeUdpPort(), freeUdpPort(), freeUdpPort()]);
    const config = mkdtempSync(join(tmpdir(), "ravik-phone-"));
    const child = spawn(
      HELPER_BIN,
      [`--port=${port}`, `--remote-port=${remotePort}`, "--no-browser", "--gt-host=127.0.0.1", `--gt-port=${gt}`],
      {
        env: { ...process.env, XDG_CONFIG_HOME: config, RAVIK_PSK_ADDR: `127.0.0.1:${psk}`, RAVIK_NTP_SERVERS: `127.0.0.1:${ntp}` },
        stdio: ["pipe", "pipe", "pipe"],
      },
    );
    const h = new RemoteHelper(port, remotePort, child, config);
    const until = Date.now() + READY_MS;
    for (;;) {
      if (child.exitCode !== null) throw new Error(`helper ended early:\n${h.output}`);
      try {
        if ((await fetch(h.base + "/status", { signal: AbortSignal.timeout(1000) })).ok) break;
      } catch {
        // not listening yet
      }
      if (Date.now() > until) throw new Error(`helper not ready:\n${h.output}`);
      await new Promise((r) => setTimeout(r, 100));
    }
    await h.configure(true, PIN);
    return h;
  }

  async configure(on: boolean, pin: string): Promise<{ on: boolean; error?: string }> {
    const r = await fetch(this.base + "/remote/config", { method: "POST", body: JSON.stringify({ on, pin }) });
    return (await r.json()) as { on: boolean; error?: string };
  }

  stop(): void {
    this.child.kill("SIGKILL");
    rmSync(this.config, { recursive: true, force: true });
  }
}

// Fake microphone and loopback ICE, so two contexts of one browser connect on this machine.
export function launchPhoneBrowser(extra: string[] = []): Promise<Browser> {
  return launch([
    "--use-fake-device-for-media-stream",
    "--use-fake-ui-for-media-stream",
    "--allow-loopback-in-peer-connection",
    "--disable-features=WebRtcHideLocalIpsWithMdns",
    ...extra,
  ]);
}

export interface AppPeer {
  page: Page;
  answer(o?: AnswerOptions): Promise<{ from: string; ok: boolean }>;
  send(msg: unknown): Promise<void>;
  sendRaw(text: string): Promise<void>;
  received(): Promise<Array<Record<string, unknown>>>;
  timed(): Promise<Received[]>;
  clear(): Promise<void>;
  // Waits until the phone has sent a message that passes `pred`, and returns it.
  waitFor(pred: (m: Record<string, unknown>) => boolean, what: string, ms?: number): Promise<Record<string, unknown>>;
}

let peerHtml: Promise<string> | null = null;

export async function openAppPeer(context: BrowserContext, helper: RemoteHelper): Promise<AppPeer> {
  peerHtml ??= bundlePage({ entry: join(ROOT, "e2e/pages/app-peer.ts"), template: join(ROOT, "e2e/pages/module.html") });
  const html = await peerHtml;
  const url = `${helper.base}/__test/app-peer.html`;
  // A page fulfilled by the test counts as public and must be let through to loopback.
  await context.grantPermissions(["local-network-access"]);
  await context.route(url, (r) => r.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body: html }));
  const page = await context.newPage();
  await page.goto(url);
  type W = { peer: AppPeerApi };
  const received = () => page.evaluate(() => (globalThis as unknown as W).peer.received().map((r) => r.m));
  return {
    page,
    answer: (o) => page.evaluate((opt) => (globalThis as unknown as W).peer.answer(opt), o ?? {}),
    send: (msg) => page.evaluate((m) => void (globalThis as unknown as W).peer.send(m), msg),
    sendRaw: (text) => page.evaluate((t) => void (globalThis as unknown as W).peer.sendRaw(t), text),
    received,
    timed: () => page.evaluate(() => (globalThis as unknown as W).peer.received()),
    clear: () => page.evaluate(() => (globalThis as unknown as W).peer.clear()),
    waitFor: async (pred, what, ms = 5000) => {
      const until = Date.now() + ms;
      for (;;) {
        const hit = (await received()).find(pred);
        if (hit) return hit;
        if (Date.now() > until) throw new Error(`the phone sent no ${what}: ${JSON.stringify(await received())}`);
        await new Promise((r) => setTimeout(r, 30));
      }
    },
  };
}

export interface PhoneCtx {
  helper: RemoteHelper;
  browser: Browser;
  phone: Page;
  phoneContext: BrowserContext;
  appContext: BrowserContext;
  errors: string[];
  allowErrors: (re: RegExp) => void;
  // Opens the scripted application, logs the phone in with the PIN and waits for "verbunden".
  connect: (o?: AnswerOptions) => Promise<AppPeer>;
}

export interface PhoneOptions {
  viewport?: { width: number; height: number };
  hash?: string; // default "#pin=" + PIN
  init?: (context: BrowserContext) => Promise<unknown>;
}

export async function openPhone(browser: Browser, helper: RemoteHelper, o: PhoneOptions = {}): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({
    viewport: o.viewport ?? PHONE_VIEWPORT,
    userAgent: IPHONE_UA,
    hasTouch: true,
    isMobile: true,
    deviceScaleFactor: 2,
    ignoreHTTPSErrors: true,
  });
  await guard(context, { blocked: [], tiles: [] });
  await context.addInitScript("globalThis.__name = (f) => f;");
  await o.init?.(context);
  const page = await context.newPage();
  await page.goto(helper.phoneBase + "/" + (o.hash ?? `#pin=${PIN}`));
  return { context, page };
}

// One browser and one helper for the file; a fresh phone and application per test.
export function phoneSuite() {
  let browser: Browser;
  let helper: RemoteHelper;
  before(async () => {
    [browser, helper] = await Promise.all([launchPhoneBrowser(), RemoteHelper.start()]);
  });
  after(async () => {
    await browser?.close();
    helper?.stop();
  });

  function ptest(name: string, fn: (c: PhoneCtx) => Promise<void>, o: PhoneOptions = {}): void {
    test(name, async () => {
      const { context, page } = await openPhone(browser, helper, o);
      const appContext = await browser.newContext();
      await guard(appContext, { blocked: [], tiles: [] });
      await appContext.addInitScript("globalThis.__name = (f) => f;");
      const allowed: RegExp[] = [];
      const errors: string[] = [];
      page.on("pageerror", (e) => errors.push("pageerror: " + e.message));
      page.on("console", (m) => {
        if (m.type() === "error") errors.push("console: " + m.text());
      });
      const ctx: PhoneCtx = {
        helper,
        browser,
        phone: page,
        phoneContext: context,
        appContext,
        errors,
        allowErrors: (re) => allowed.push(re),
        connect: async (ao) => {
          const app = await openAppPeer(appContext, helper);
          const answered = app.answer(ao);
          await page.click("#connect");
          const a = await answered;
          if (!a.ok) throw new Error("the application got no offer");
          await page.waitForFunction(() => document.getElementById("connText")?.textContent === "verbunden", null, { timeout: 8000 });
          await app.waitFor((m) => m.t === "wfq", "wfq after opening");
          return app;
        },
      };
      try {
        await fn(ctx);
        const left = errors.filter((e) => !allowed.some((re) => re.test(e)));
        if (left.length) throw new Error("page errors:\n" + left.join("\n"));
      } catch (e) {
        if (e instanceof Error) e.message += `\n--- helper output ---\n${helper.output.split("\n").slice(-20).join("\n")}`;
        throw e;
      } finally {
        await context.close();
        await appContext.close();
      }
    });
  }
  return { test: ptest, helper: () => helper, browser: () => browser };
}
