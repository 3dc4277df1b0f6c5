// The talk key: claims the transmitter, opens the gate, keys over CAT and holds through the 80-ms tail.
export const TAIL_MS = 80;
export const CUTOFF_MSG = "Nach 3 Minuten automatisch auf Empfang geschaltet.";
export const NO_LINK_MSG = "Zum Senden erst mit dem Ravik verbinden, die PTT läuft über CAT.";
export const TALK_KEY_STOP = "Wiederholung durch die Sprechtaste beendet.";

export interface TalkPath {
  name: string;
  label: string;
  stop: (reason: string) => void;
  busy?: string;
}

export interface TalkDeps {
  now(): number;
  setTimer(fn: () => void, ms: number): unknown;
  clearTimer(h: unknown): void;
  on(): boolean; // voice operation enabled
  linked(): boolean;
  claim(path: TalkPath): boolean; // refusals show the holder's text
  release(name: string): void;
  setPtt(on: boolean): Promise<boolean>;
  forceReceive(reason: string): void;
  gateOpen(): void;
  gateClose(): void;
  gateShut(): void;
  keyerBusy(): boolean;
  keyerStop(msg?: string): void;
  changed(): void; // re-render and monitor muting
  toast(text: string): void;
}

export class TalkKey {
  ptt = false;
  private held = false; // our claim, from before PTT-on until our PTT-off is written
  private gen = 0;
  private tail: unknown = null;
  private safety: unknown = null;
  readonly path: TalkPath;

  constructor(private readonly d: TalkDeps, readonly maxMs = 180_000) {
    this.path = {
      name: "voice",
      label: "der Sprechbetrieb",
      busy: "Es wird gerade gesprochen (Sprechtaste).",
      stop: () => this.stop(),
    };
  }

  // True only when PTT-on was written and the key is still held.
  async press(fromKeyer = false): Promise<boolean> {
    const d = this.d;
    if (!d.on() || this.ptt) return false;
    if (!d.linked()) {
      d.toast(NO_LINK_MSG);
      return false;
    }
    if (!fromKeyer && d.keyerBusy()) d.keyerStop(TALK_KEY_STOP);
    if (this.tail !== null) {
      // Pressed again within the tail: the set never went to receive, so nothing is written.
      d.clearTimer(this.tail);
      this.tail = null;
      this.ptt = true;
      d.gateOpen();
      d.changed();
      return true;
    }
    if (!d.claim(this.path)) return false;
    this.held = true;
    const gen = ++this.gen;
    this.ptt = true;
    d.changed();
    d.gateOpen(); // the set takes audio as soon as it is on transmit
    const ok = await d.setPtt(true);
    if (gen !== this.gen) return false; // stopped or refused meanwhile
    if (!ok) {
      this.ptt = false;
      this.held = false;
      d.gateShut();
      if (this.tail !== null) d.clearTimer(this.tail);
      this.tail = null;
      d.release(this.path.name);
      d.changed();
      return false;
    }
    if (this.safety === null) {
      // From the key-down the set saw; a re-press within the tail keeps it.
      this.safety = d.setTimer(() => {
        this.safety = null;
        d.toast(CUTOFF_MSG);
        d.forceReceive(CUTOFF_MSG);
      }, this.maxMs);
    }
    return this.ptt;
  }

  release(): void {
    const d = this.d;
    if (!this.ptt) return;
    this.ptt = false;
    d.gateClose();
    d.changed();
    const gen = this.gen;
    this.tail = d.setTimer(() => {
      this.tail = null;
      if (gen !== this.gen || !this.held) return;
      void d.setPtt(false).then(() => {
        if (gen !== this.gen || this.ptt || this.tail !== null) return;
        this.free();
      });
    }, TAIL_MS);
  }

  private free(): void {
    if (this.safety !== null) this.d.clearTimer(this.safety);
    this.safety = null;
    if (this.held) this.d.release(this.path.name);
    this.held = false;
  }

  // Forced receive by the coordinator: gate shut at once, nothing written by us.
  stop(): void {
    const d = this.d;
    this.gen++;
    if (this.tail !== null) d.clearTimer(this.tail);
    this.tail = null;
    if (this.safety !== null) d.clearTimer(this.safety);
    this.safety = null;
    this.held = false;
    this.ptt = false;
    d.gateShut();
    if (d.keyerBusy()) d.keyerStop();
    d.changed();
  }
}

// The data sideband voice switches to: LSB and USB keep their side, other modes go by the band.
export function dataSideband(mode: number, hz: number): "L-D" | "U-D" {
  if (mode === 0x00) return "L-D";
  if (mode === 0x01) return "U-D";
  return hz < 10_000_000 ? "L-D" : "U-D";
}
