// The voice keyer's sending machine: one series at a time, keyed through the talk-key path.
export const RS_MAX_REC = 30;
export const RS_LOOP_MAX_MIN = 10;
export const RS_PLAY_DELAY_MS = 80; // the gate is open by then
export const RS_UNMUTE_MS = 50;
const TICK_MS = 250;
const LOST_END_MS = 1000; // a missed `ended` still releases

export interface Slot {
  name: string;
  rate: number;
  data: Float32Array;
}

export interface KeyerDeps {
  now(): number;
  setTimer(fn: () => void, ms: number): unknown;
  clearTimer(h: unknown): void;
  voiceOn(): boolean;
  linked(): boolean;
  talkHeld(): boolean;
  press(): Promise<boolean>; // the talk key's keyer variant: true only when keyed and still held
  release(): void;
  play(slot: Slot, ended: () => void): () => void; // returns its stop
  muteMic(on: boolean): void;
  status(text: string): void;
  toast(text: string): void;
  log(text: string): void;
}

export const NO_LINK_MSG = "Zum Senden erst mit dem Ravik verbinden, die PTT läuft über CAT.";
export const TALK_KEY_STOP = "Wiederholung durch die Sprechtaste beendet.";
export const ESC_STOP = "Rufspeicher mit Esc gestoppt.";
const secs = (s: Slot) => (s.data.length / s.rate).toFixed(1);

export class Keyer {
  slots: Array<Slot | null> = [null, null, null, null];
  loop = false;
  pauseS = 6;
  playing = -1;
  waiting = -1;
  private gen = 0;
  private keyed = false;
  private loopStart = 0;
  private timers: unknown[] = [];
  private stopPlay: (() => void) | null = null;

  constructor(private readonly d: KeyerDeps) {}

  busy(): boolean {
    return this.playing >= 0 || this.waiting >= 0;
  }

  private later(fn: () => void, ms: number): void {
    const h = this.d.setTimer(fn, ms);
    this.timers.push(h);
  }

  private clearTimers(): void {
    for (const h of this.timers) this.d.clearTimer(h);
    this.timers = [];
  }

  async send(i: number): Promise<void> {
    const n = i + 1;
    const slot = this.slots[i];
    const again = this.playing === i || this.waiting === i; // its own slot button only stops
    // Any running series ends first, so two never interleave.
    if (this.busy()) this.stop();
    if (again) return;
    if (!slot) return this.d.status("Speicher " + n + " ist leer. Erst mit „●“ aufnehmen.");
    if (!this.d.voiceOn()) return this.d.status("Zum Senden erst „Sprachbetrieb“ einschalten.");
    if (!this.d.linked()) return this.d.status(NO_LINK_MSG);
    if (this.d.talkHeld()) return this.d.status("Die Sprechtaste ist gerade gedrückt.");
    this.loopStart = this.d.now();
    await this.once(i, ++this.gen);
  }

  private async once(i: number, gen: number): Promise<void> {
    const slot = this.slots[i];
    if (!slot) return;
    const n = i + 1;
    this.playing = i;
    this.waiting = -1;
    this.d.muteMic(true);
    const ok = await this.d.press();
    if (gen !== this.gen) {
      if (ok) this.d.release(); // stopped while the key went on: it must come off again
      return;
    }
    if (!ok) {
      this.playing = -1;
      this.d.muteMic(false);
      return;
    }
    this.keyed = true;
    this.d.status("Sendet Speicher " + n + " „" + slot.name + "“ …");
    this.d.log("Rufspeicher " + n + " gesendet (" + secs(slot) + " s).");
    const lenMs = (slot.data.length / slot.rate) * 1000;
    this.later(() => {
      if (gen !== this.gen) return;
      let done = false;
      const end = () => {
        if (done || gen !== this.gen) return;
        done = true;
        this.ended(i, gen);
      };
      this.stopPlay = this.d.play(slot, end);
      this.later(end, lenMs + LOST_END_MS);
    }, RS_PLAY_DELAY_MS);
  }

  private unkey(): void {
    this.stopPlay?.();
    this.stopPlay = null;
    if (this.keyed) {
      this.keyed = false;
      this.d.release();
    }
    this.later(() => this.d.muteMic(false), RS_UNMUTE_MS);
  }

  private ended(i: number, gen: number): void {
    const n = i + 1;
    this.clearTimers();
    this.unkey();
    this.playing = -1;
    if (!this.loop) {
      this.d.status("Speicher " + n + " gesendet.");
      return;
    }
    if (this.d.now() - this.loopStart >= RS_LOOP_MAX_MIN * 60_000) {
      this.stop("Sicherheitsabschaltung: Wiederholung nach " + RS_LOOP_MAX_MIN + " Minuten beendet.");
      this.d.toast("Rufspeicher: nach " + RS_LOOP_MAX_MIN + " Minuten automatisch beendet.");
      return;
    }
    this.waiting = i;
    const until = this.d.now() + this.pauseS * 1000;
    const tick = () => {
      if (gen !== this.gen) return;
      const left = until - this.d.now();
      if (left <= 0) {
        void this.once(i, gen);
        return;
      }
      this.d.status(
        "Hört zu … nächster Ruf in " + Math.ceil(left / 1000) + " s (Speicher " + n +
          "). Antwort? Sprechtaste drücken – das beendet die Wiederholung.",
      );
      this.later(tick, Math.min(TICK_MS, left));
    };
    tick();
  }

  // Ends playback or the repeat wait; the PTT is released once, by this path.
  stop(msg?: string): void {
    const was = this.busy();
    this.gen++;
    this.clearTimers();
    if (this.playing >= 0 || this.keyed) this.unkey();
    this.playing = -1;
    this.waiting = -1;
    if (!was && !msg) return;
    const text = msg ?? "Rufspeicher gestoppt.";
    this.d.status(text);
    if (was) this.d.toast(text);
  }
}

// A stored or loaded slot must be {name, rate 8000–192000, finite samples}; longer than 30 s is cut.
export function checkSlot(v: unknown): Slot | null {
  if (!v || typeof v !== "object") return null;
  const o = v as { name?: unknown; rate?: unknown; data?: unknown };
  const rate = o.rate;
  if (typeof o.name !== "string" || typeof rate !== "number" || !Number.isInteger(rate) || rate < 8000 || rate > 192000) return null;
  let data: Float32Array;
  if (o.data instanceof Float32Array) data = o.data;
  else if (Array.isArray(o.data) && o.data.every((x) => typeof x === "number")) data = Float32Array.from(o.data);
  else return null;
  for (const x of data) if (!Number.isFinite(x)) return null;
  const max = RS_MAX_REC * rate;
  return { name: o.name.slice(0, 20), rate, data: data.length > max ? data.slice(0, max) : data };
}
