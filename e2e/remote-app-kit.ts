// The remote session's browser fixture: the real helper with its home-network server on a free port,
// the application on the fake set, and scripted phones on the helper's HTTPS origin.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium, type Browser, type BrowserContext, type BrowserServer, type Page } from "playwright-core";
import { APP_VERSION, bundlePage, ROOT } from "../scripts/pages/build";
import { CHROMIUM, guard, launch } from "./harness";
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

// ---- audio taps (test-only): burst onsets as performance.timeOrigin + performance.now(), peak level, peak frequency

export const TAP_JS = `(() => {
  if (globalThis.__tap) return;
  const WORKLET = \`class Onset extends AudioWorkletProcessor {
    constructor() { super(); this.quiet = 1e9; this.peak = 0; this.n = 0; this.e = 0; this.m = 0; }
    process(inputs) {
      const x = inputs[0] && inputs[0][0];
      if (!x) return true;
      for (let i = 0; i < x.length; i++) {
        const a = Math.abs(x[i]);
        // level: the loudest 10-ms block, as the peak of a sine with that RMS
        this.e += a * a;
        if (++this.m >= sampleRate / 100) { const l = Math.sqrt(2 * this.e / this.m); if (l > this.peak) this.peak = l; this.e = 0; this.m = 0; }
        if (a > 0.05) {
          if (this.quiet > sampleRate * 0.3) this.port.postMessage({ onset: currentTime + i / sampleRate });
          this.quiet = 0;
        } else this.quiet++;
      }
      if ((this.n += x.length) >= sampleRate / 20) { this.port.postMessage({ peak: this.peak }); this.peak = 0; this.n = 0; }
      return true;
    }
  }
  registerProcessor("onset", Onset);\`;
  const loaded = new WeakMap();
  globalThis.__tap = async (ctx, node) => {
    if (!loaded.has(ctx)) loaded.set(ctx, ctx.audioWorklet.addModule(URL.createObjectURL(new Blob([WORKLET], { type: "text/javascript" }))));
    await loaded.get(ctx);
    const w = new AudioWorkletNode(ctx, "onset");
    const an = ctx.createAnalyser();
    an.fftSize = 8192;
    node.connect(w);
    node.connect(an);
    const mute = ctx.createGain();
    mute.gain.value = 0;
    w.connect(mute).connect(ctx.destination);
    const h = { onsets: [], peak: 0, spec: new Float32Array(an.frequencyBinCount).fill(-300), rate: ctx.sampleRate };
    w.port.onmessage = (e) => {
      if (e.data.onset !== undefined) h.onsets.push(performance.timeOrigin + performance.now() - (ctx.currentTime - e.data.onset) * 1000);
      else h.peak = Math.max(h.peak, e.data.peak);
    };
    const buf = new Float32Array(an.frequencyBinCount);
    setInterval(() => {
      an.getFloatFrequencyData(buf);
      for (let i = 0; i < buf.length; i++) if (buf[i] > h.spec[i]) h.spec[i] = buf[i];
    }, 20);
    h.reset = () => { h.onsets = []; h.peak = 0; h.spec.fill(-300); };
    h.read = () => {
      let k = 1;
      for (let i = 1; i < h.spec.length; i++) if (h.spec[i] > h.spec[k]) k = i;
      return { onsets: h.onsets.slice(), peakDb: h.peak > 0 ? 20 * Math.log10(h.peak) : -200, hz: (k * h.rate) / an.fftSize, toneDb: h.spec[k] };
    };
    return h;
  };
})()`;

export interface TapRead {
  onsets: number[];
  peakDb: number;
  hz: number;
  toneDb: number; // the strongest spectral line, held over the window
}

// ---- the real phone page in its own chromium process

const IPHONE =
  "Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Mobile/15E148 Safari/604.1";
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// 50-ms bursts once a second: the receive card plays 1 kHz, the phone's microphone 700 Hz.
export function bursts(hz: number, seconds = 4, rate = 48000): Float32Array {
  const out = new Float32Array(seconds * rate);
  for (let s = 0; s < seconds; s++) {
    for (let i = 0; i < rate * 0.05; i++) out[s * rate + i] = 0.4 * Math.sin((2 * Math.PI * hz * i) / rate);
  }
  return out;
}

export interface PhoneProc {
  server: BrowserServer;
  browser: Browser;
  page: Page;
  pid: number;
  errors: string[];
}

// The phone's chromium runs as its own process group, so a test can kill or stop all of it.
export async function startPhone(h: RemoteHelper, micWav: string): Promise<PhoneProc> {
  const server = await chromium.launchServer({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--autoplay-policy=no-user-gesture-required",
      "--use-fake-device-for-media-stream",
      "--use-fake-ui-for-media-stream",
      `--use-file-for-fake-audio-capture=${micWav}`,
      "--allow-loopback-in-peer-connection",
    ],
  });
  const browser = await chromium.connect(server.wsEndpoint());
  const context = await browser.newContext({
    ignoreHTTPSErrors: true, viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, userAgent: IPHONE,
  });
  await guard(context, { blocked: [], tiles: [] });
  // The phone's own microphone stream, for its burst onsets.
  await context.addInitScript(() => {
    const add = RTCPeerConnection.prototype.addTrack;
    RTCPeerConnection.prototype.addTrack = function (this: RTCPeerConnection, t: MediaStreamTrack, ...s: MediaStream[]) {
      (globalThis as any).__mic = s[0];
      return add.call(this, t, ...s);
    };
  });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(`${h.lan}/#pin=${PIN}`);
  return { server, browser, page, pid: server.process().pid!, errors };
}

export async function connectReal(p: PhoneProc): Promise<number> {
  const t0 = Date.now();
  await p.page.click("#connect");
  await p.page.waitForFunction(() => document.getElementById("connText")?.textContent === "verbunden", undefined, { timeout: 15_000 });
  return Date.now() - t0;
}

export async function holdPtt(app: Page, p: PhoneProc): Promise<void> {
  await p.page.waitForFunction(() => !(document.getElementById("ptt") as HTMLButtonElement).disabled);
  const b = (await p.page.locator("#ptt").boundingBox())!;
  await p.page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
  await p.page.mouse.down();
  await app.waitForFunction(() => (window as any).fake.sim.tx === 1, undefined, { timeout: 15_000 });
}

// Milliseconds from `t` to the first key-up written after it (waits up to `ms`).
export async function keyUpAfter(app: Page, t: number, ms: number): Promise<number> {
  await app.waitForFunction(() => (window as any).fake.sim.tx === 0, undefined, { timeout: ms + 3000 });
  const up = (await pttFrames(app)).find((f) => !f.on && f.t >= t - 50);
  if (!up) throw new Error("no key-up written");
  return up.t - t;
}


// Taps: the phone's received audio, its microphone, the session's receive path and the chain output.
export async function tapPhone(p: Page, what: "rx" | "mic"): Promise<void> {
  await p.evaluate(TAP_JS);
  await p.evaluate(async (what) => {
    const g = globalThis as any;
    const stream = what === "rx" ? (document.getElementById("audio") as HTMLAudioElement).srcObject : g.__mic;
    const ctx = new AudioContext();
    await ctx.resume();
    g.__taps = { ...(g.__taps ?? {}), [what]: await g.__tap(ctx, ctx.createMediaStreamSource(stream)) };
  }, what);
}

export async function tapApp(app: Page, what: "rx" | "chain"): Promise<void> {
  await app.evaluate(TAP_JS);
  await app.evaluate(async (what) => {
    const g = globalThis as any;
    const node: AudioNode = what === "rx" ? g.kit.remote.remote.cur.radG : g.kit.voice.voice.nodes.gate;
    g.__taps = { ...(g.__taps ?? {}), [what]: await g.__tap(node.context, node) };
  }, what);
}

export const reset = (page: Page, what: string) => page.evaluate((w) => (globalThis as any).__taps[w].reset(), what);
export const read = (page: Page, what: string) => page.evaluate((w) => (globalThis as any).__taps[w].read(), what) as Promise<TapRead>;

export async function listen(page: Page, what: string, ms: number): Promise<TapRead> {
  await reset(page, what);
  await sleep(ms);
  return read(page, what);
}

export async function setVol(p: Page, pos: number): Promise<void> {
  await p.$eval("#vol", (e, pos) => {
    (e as HTMLInputElement).value = String(pos);
    e.dispatchEvent(new Event("input", { bubbles: true }));
  }, pos);
  await sleep(400);
}

// Delays from each sent onset to the first received one after it (at most 800 ms, else Infinity).
export function delays(sent: number[], got: number[]): number[] {
  return sent.map((s) => {
    const r = got.find((g) => g > s && g < s + 800);
    return r === undefined ? Infinity : r - s;
  });
}
export const median = (x: number[]) => [...x].sort((a, b) => a - b)[Math.floor(x.length / 2)]!;

