// A fake Web Serial inside the page: granted ports with USB ids, opened with recorded options and
// signals, every written frame recorded with its time, answered by an IC-7000-like set.
import { Ic7000 } from "./ic7000";

export interface PortSetup {
  v?: number; // USB vendor id
  p?: number; // USB product id
  sim?: boolean; // a set answers behind it (default true)
  open?: boolean; // already opened by someone else
}

export interface WriteRec {
  t: number;
  hex: string;
}

const hex = (b: ArrayLike<number>) => Array.from(b, (x) => x.toString(16).toUpperCase().padStart(2, "0")).join(" ");

export class FakePort extends EventTarget {
  readable: ReadableStream<Uint8Array> | null = null;
  writable: WritableStream<Uint8Array> | null = null;
  readonly opens: object[] = [];
  readonly signals: object[] = [];
  readonly writes: WriteRec[] = [];
  refuseSignals = false;
  openError: string | null = null; // e.g. the port is in use by another program
  stall = false; // writes never finish
  splitAt: number[] = []; // deliver each reply in pieces cut at these offsets
  private baud = 0; // the rate the port was opened with
  private ctrl: ReadableStreamDefaultController<Uint8Array> | null = null;

  constructor(
    private readonly serial: FakeSerial,
    readonly info: { usbVendorId?: number; usbProductId?: number },
    readonly sim: Ic7000 | null,
  ) {
    super();
  }

  getInfo() {
    return { ...this.info };
  }

  async open(o: object): Promise<void> {
    if (this.readable) throw new DOMException("The port is already open.", "InvalidStateError");
    if (!this.serial.granted.includes(this)) throw new DOMException("The device has been lost.", "NetworkError");
    if (this.openError) throw new DOMException(this.openError, "NetworkError");
    this.opens.push(o);
    this.baud = (o as { baudRate?: number }).baudRate ?? 0;
    this.readable = new ReadableStream<Uint8Array>({ start: (c) => void (this.ctrl = c) });
    this.writable = new WritableStream<Uint8Array>({ write: (chunk) => this.written(chunk) });
  }

  async setSignals(s: object): Promise<void> {
    if (this.refuseSignals) throw new DOMException("Failed to set control signals.", "NetworkError");
    this.signals.push(s);
  }

  async close(): Promise<void> {
    try {
      this.ctrl?.close();
    } catch {
      // already errored
    }
    this.ctrl = null;
    this.readable = null;
    this.writable = null;
  }

  private written(chunk: Uint8Array): Promise<void> {
    this.writes.push({ t: Date.now(), hex: hex(chunk) });
    if (this.stall) return new Promise(() => {});
    // At another rate than the set's, neither side reads the other's bytes: silence.
    const replies = this.sim && this.baud === this.sim.baud ? this.sim.reply(chunk) : [];
    // The set answers after the write has finished.
    void Promise.resolve().then(() => replies.forEach((r) => this.deliver(r)));
    return Promise.resolve();
  }

  deliver(bytes: number[]): void {
    if (!this.ctrl) return;
    let from = 0;
    for (const cut of [...this.splitAt, bytes.length]) {
      if (cut <= from || cut > bytes.length) continue;
      this.ctrl.enqueue(Uint8Array.from(bytes.slice(from, cut)));
      from = cut;
    }
  }

  // The cable is pulled: the stream errors, the port leaves the granted list, "disconnect" fires.
  unplug(): void {
    try {
      this.ctrl?.error(new DOMException("The device has been lost.", "NetworkError"));
    } catch {
      // closed already
    }
    this.ctrl = null;
    this.readable = null;
    this.writable = null;
    this.serial.granted = this.serial.granted.filter((p) => p !== this);
    this.serial.fire("disconnect", this);
  }
}

export class FakeSerial extends EventTarget {
  granted: FakePort[] = [];
  chooser: FakePort | "cancel" | null = null; // what the next requestPort returns

  add(setup: PortSetup, sim: Ic7000 | null): FakePort {
    const port = new FakePort(this, { usbVendorId: setup.v, usbProductId: setup.p }, sim);
    this.granted.push(port);
    if (setup.open) void port.open({ baudRate: 9600 });
    return port;
  }

  // A device is plugged (back) in: a fresh port object for the same device, like the browser's.
  plug(setup: PortSetup, sim: Ic7000 | null): FakePort {
    const port = this.add(setup, sim);
    this.fire("connect", port);
    return port;
  }

  fire(type: string, port: FakePort): void {
    const e = new Event(type);
    Object.defineProperty(e, "target", { value: port }); // the real event bubbles from the port
    this.dispatchEvent(e);
  }

  async requestPort(): Promise<FakePort> {
    const c = this.chooser ?? this.granted[0];
    if (!c || c === "cancel") throw new DOMException("No port selected by the user.", "NotFoundError");
    if (!this.granted.includes(c)) this.granted.push(c);
    return c;
  }

  async getPorts(): Promise<FakePort[]> {
    return [...this.granted];
  }
}

// Installs the fake before the application runs; the ports come from globalThis.__serialSetup.
export function installFakeSerial(): { serial: FakeSerial; sim: Ic7000 } {
  const sim = new Ic7000();
  const serial = new FakeSerial();
  const setup = (globalThis as { __serialSetup?: PortSetup[] }).__serialSetup ?? [{ v: 0x1a86, p: 0x7523 }];
  for (const s of setup) serial.add(s, s.sim === false ? null : sim);
  Object.defineProperty(Navigator.prototype, "serial", { configurable: true, get: () => serial });
  return { serial, sim };
}
