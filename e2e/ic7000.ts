// An IC-7000-like set for tests: answers the catalogue from a state the test can change, on 88 and 70.
// Plain TypeScript: unit tests use it directly, the fake Web Serial port runs it inside the page.

const PRE = 0xfe;
const END = 0xfd;
const FB = 0xfb;
const FA = 0xfa;
const CTRL = 0xe0;

function bcd5(hz: number): number[] {
  const d = String(Math.round(hz)).padStart(10, "0");
  const out: number[] = [];
  for (let i = 0; i < 5; i++) out.push(((d.charCodeAt(8 - 2 * i) - 48) << 4) | (d.charCodeAt(9 - 2 * i) - 48));
  return out;
}
function unbcd5(b: number[]): number {
  let v = 0;
  for (let i = 4; i >= 0; i--) v = v * 100 + (b[i]! >> 4) * 10 + (b[i]! & 15);
  return v;
}

export interface KeyEvent {
  on: boolean;
  what: string; // "ptt", "tune"
}

export class Ic7000 {
  addrs = new Set([0x88, 0x70]);
  baud = 19200; // the set's CI-V rate
  off = false; // switched off: no answer at all
  echo = true; // single-wire CI-V: every frame comes back
  fa21 = false; // firmware without RIT
  ignoreSwap = false; // firmware that answers 07 B0 but does not exchange
  stuck = new Set<number>(); // 16 xx switches answered FB but left as they are
  freq = 14_074_000;
  other = 7_074_000;
  mode = 0x01;
  data = 0;
  levels = new Map<number, [number, number]>([
    [0x01, [0x01, 0x28]],
    [0x03, [0x00, 0x00]],
    [0x09, [0x01, 0x28]],
    [0x0a, [0x02, 0x55]],
    [0x0c, [0x00, 0x80]],
    [0x12, [0x01, 0x28]],
  ]);
  switches = new Map<number, number>([
    [0x02, 0],
    [0x12, 2],
    [0x22, 0],
    [0x44, 0],
    [0x50, 0],
  ]);
  att = 0;
  split = 0;
  tx = 0;
  tuner = 0;
  ritOn = 0;
  ritRaw: [number, number, number] = [0, 0, 0];
  smeter = [0x00, 0x62];
  po = [0x00, 0x00];
  id1d: [number, number] | null = [0x00, 0x90];
  id19: number | null = 0x70;
  readonly keys: KeyEvent[] = []; // what the set did with its transmitter

  private key(on: boolean, what: string): void {
    if ((this.tx === 1) !== on) this.keys.push({ on, what });
    this.tx = on ? 1 : 0;
  }

  // Every frame that goes back on the line for one written frame, echo first.
  reply(frame: ArrayLike<number>): number[][] {
    const f = Array.from(frame);
    if (this.off) return [];
    const out: number[][] = this.echo ? [f] : [];
    if (f.length < 5 || f[0] !== PRE || f[1] !== PRE || f.at(-1) !== END || f[3] !== CTRL) return out;
    const to = f[2]!;
    if (!this.addrs.has(to)) return out;
    const ans = this.answer(f.slice(4, -1));
    for (const a of ans) out.push([PRE, PRE, CTRL, to, ...a, END]);
    return out;
  }

  // The set's own report of a turned dial (transceive).
  transceive(): number[] {
    return [PRE, PRE, 0x00, 0x88, 0x00, ...bcd5(this.freq), END];
  }

  private answer(c: number[]): number[][] {
    const [cmd, sub] = c;
    const data = c.slice(2);
    const ok = [[FB]];
    switch (cmd) {
      case 0x03:
        return c.length === 1 ? [[0x03, ...bcd5(this.freq)]] : [[FA]];
      case 0x04:
        return [[0x04, this.mode, 0x01]];
      case 0x05:
        if (c.length !== 6) return [[FA]];
        this.freq = unbcd5(c.slice(1));
        return ok;
      case 0x06:
        if (sub === undefined) return [[FA]];
        this.mode = sub;
        this.data = 0;
        return ok;
      case 0x07:
        if (sub === 0xb0 && !this.ignoreSwap) [this.freq, this.other] = [this.other, this.freq];
        return ok;
      case 0x0f:
        if (sub === undefined) return [[0x0f, this.split]];
        this.split = sub ? 1 : 0;
        return ok;
      case 0x11:
        if (sub === undefined) return [[0x11, this.att]];
        this.att = this.att ? 0 : 0x20; // this set flips it, whatever the byte
        return ok;
      case 0x14: {
        const lv = this.levels.get(sub ?? -1);
        if (!lv) return [[FA]];
        if (data.length === 0) return [[0x14, sub!, ...lv]];
        if (data.length !== 2) return [[FA]];
        this.levels.set(sub!, [data[0]!, data[1]!]);
        return ok;
      }
      case 0x15:
        if (sub === 0x02) return [[0x15, 0x02, ...this.smeter]];
        if (sub === 0x11) return [[0x15, 0x11, ...this.po]];
        if (sub === 0x12) return [[0x15, 0x12, 0x02, 0x5f]];
        return [[FA]];
      case 0x16: {
        const v = this.switches.get(sub ?? -1);
        if (v === undefined) return [[FA]];
        if (data.length === 0) return [[0x16, sub!, v]];
        if (sub === 0x44) return [[FA]]; // the compressor cannot be switched over CAT
        if (!this.stuck.has(sub!)) this.switches.set(sub!, data[0]!);
        return ok;
      }
      case 0x19:
        return this.id19 === null ? [] : [[0x19, this.id19]];
      case 0x1c:
        if (sub === 0x00) {
          if (data.length === 0) return [[0x1c, 0x00, this.tx]];
          this.key(data[0] !== 0x00, "ptt");
          return ok;
        }
        if (sub === 0x01) {
          if (data.length === 0) return [[0x1c, 0x01, this.tuner]];
          this.tuner = data[0]!;
          if (data[0] === 0x02) this.keys.push({ on: true, what: "tune" });
          return ok;
        }
        return [[FA]];
      case 0x1d:
        return sub === 0x19 && this.id1d ? [[0x1d, 0x19, ...this.id1d]] : [];
      case 0x21:
        if (this.fa21) return [[FA]];
        if (sub === 0x00) {
          if (data.length === 0) return [[0x21, 0x00, ...this.ritRaw]];
          this.ritRaw = [data[0]!, data[1]!, data[2]!];
          return ok;
        }
        if (sub === 0x01) {
          if (data.length === 0) return [[0x21, 0x01, this.ritOn]];
          this.ritOn = data[0]!;
          return ok;
        }
        return [[FA]];
      case 0x25:
        return [[0x25, 0x00, ...bcd5(this.other)]]; // this set answers with 00 whatever was asked
      case 0x26:
        if (sub !== 0x00) return [[FA]];
        if (data.length === 0) return [[0x26, 0x00, this.mode, this.data, 0x01]];
        this.mode = data[0]!;
        this.data = data[1] ?? 0;
        return ok;
    }
    return [[FA]];
  }
}
