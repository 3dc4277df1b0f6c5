// The QSO sequencer: reads the messages addressed to us after each decoded cycle, moves the contact
// through the standard exchange, logs it once, and calls a station picked from the list. Everything it
// touches outside the transmit state comes in through SeqEnv, so tests drive it without audio.
import { fmtReport, ftxParse, isCall, isLocator } from "./messages";
import { TX_MAX_TRIES } from "./timing";

// The part of the page's transmit state the sequencer reads and writes.
export interface SeqState {
  enabled: boolean;
  autoCq: boolean;
  period: number;
  hz: number;
  dx: string;
  dxGrid: string;
  rpt: number;
  rptRcvd: number | null;
  next: number;
  tries: number;
  logged: boolean;
  scheduled: number | null;
  slotTx: number | null;
  sending: boolean;
  text: string;
  lastDx: string;
  lastDxGrid: string;
}

export interface SeqEntry {
  t: string;
  call: string;
  grid: string;
  freq: number;
  mode: string;
  sent: string;
  rcvd: string;
  my: string;
  myGrid: string;
  qrz?: string;
}

export interface SeqDecode {
  snr: number;
  text: string;
}

export interface SeqEnv {
  tx: SeqState;
  myCall: () => string;
  myGrid: () => string; // as entered
  mode: () => string; // "FT8" / "FT4"
  dial: () => number; // Hz
  now: () => number;
  slotNow: () => number; // index of the running cycle
  message: (no: number) => string; // text of message no, "" when it cannot be built
  arm: () => Promise<boolean>;
  disarm: () => void;
  decoding: () => boolean;
  halt: (keepPtt: boolean) => void;
  schedule: (k: number) => void; // plan cycle k now; inside it the late-start rule applies
  runScheduler: () => void;
  audioBegun: () => boolean; // the running transmission's audio has started
  refresh: () => void; // swap the text of a keyed transmission whose audio has not begun
  radioTx: () => boolean;
  pttOff: () => void;
  logAdd: (e: SeqEntry) => boolean;
  qrzKey: () => boolean;
  qrzAuto: () => boolean;
  qrzUpload: (e: SeqEntry) => void;
  show: (info: { call: string; grid?: string; snr?: number; text?: string; slot?: number }) => void;
  savePeriod: (p: number) => void;
  userAction: () => void;
  render: () => void; // station fields and transmit status
  log: (t: string) => void;
  toast: (t: string) => void;
}

export interface Msg {
  to: string;
  from: string;
  ex: string;
  snr: number;
}

const REPORT = /^[+-]\d{2}$/;
const R_REPORT = /^R[+-]\d{2}$/;
const norm = (s: string): string => s.replace(/[<>]/g, "").trim().toUpperCase();

// to/from/ex of a message addressed to someone, or null for anything shorter or not of that shape.
export function splitMsg(text: string, snr: number): Msg | null {
  const w = norm(text).split(/\s+/).filter(Boolean);
  if (w.length < 3) return null;
  return { to: w[0]!, from: w[1]!, ex: w[2]!, snr };
}

export type Sequencer = ReturnType<typeof makeSequencer>;

export function makeSequencer(env: SeqEnv) {
  const tx = env.tx;
  let lastLogged = false; // whether the previous contact reached the log
  const me = () => norm(env.myCall());
  const current = () => (tx.enabled ? env.message(tx.next).toUpperCase() : "");

  function txLogQso(): void {
    if (!tx.dx || tx.logged) return;
    tx.logged = true; // even when storing fails, so no repeat adds a second entry
    const e: SeqEntry = {
      t: new Date(env.now()).toISOString(),
      call: tx.dx,
      grid: tx.dxGrid,
      freq: env.dial() + tx.hz,
      mode: env.mode(),
      sent: fmtReport(tx.rpt),
      rcvd: tx.rptRcvd === null ? "" : fmtReport(tx.rptRcvd),
      my: me(),
      myGrid: env.myGrid(),
    };
    const key = env.qrzKey();
    if (key) e.qrz = "offen";
    env.logAdd(e);
    if (key && env.qrzAuto()) {
      try {
        env.qrzUpload(e);
      } catch (err) {
        env.log("QRZ-Logbuch: " + (err instanceof Error ? err.message : String(err)));
      }
    }
    env.log(
      "QSO geloggt: " + e.call + " " + e.grid + " " + e.mode + " " + (e.freq / 1e6).toFixed(6) + " MHz, gesendet " + e.sent + ", erhalten " + e.rcvd,
    );
    env.toast("QSO mit " + e.call + " geloggt.");
  }

  function txQsoDone(): void {
    tx.lastDx = tx.dx;
    tx.lastDxGrid = tx.dxGrid;
    lastLogged = tx.logged;
    tx.dx = tx.dxGrid = "";
    tx.rptRcvd = null;
    tx.tries = 0;
    tx.logged = false;
    tx.next = 6;
    if (!tx.autoCq) {
      env.disarm();
      env.log("QSO-Abfolge beendet, Senden ausgeschaltet.");
    }
    env.render();
  }

  // RR73 first: it also has the shape of a locator.
  function txHandleReply(ex: string, snr: number): boolean {
    if (ex === "RR73" || ex === "RRR") {
      txLogQso();
      tx.next = 5;
    } else if (ex === "73") {
      txLogQso();
      tx.tries = 0;
      txQsoDone();
      return true;
    } else if (R_REPORT.test(ex)) {
      tx.rptRcvd = Number(ex.slice(1));
      txLogQso();
      tx.next = 4;
    } else if (REPORT.test(ex)) {
      if (tx.next <= 1 || tx.next === 6) tx.rpt = Math.round(snr);
      tx.rptRcvd = Number(ex);
      tx.next = 3;
    } else if (isLocator(ex)) {
      tx.dxGrid = ex;
      tx.rpt = Math.round(snr);
      tx.next = 2;
    } else return false;
    tx.tries = 0;
    return true;
  }

  // The decodes of cycle k arrive after the next cycle was planned: a different text for it replaces
  // the planned one there and then.
  function replan(k: number): void {
    const slot = k + 1;
    if ((((slot % 2) + 2) % 2) !== tx.period) return;
    const text = current();
    if (tx.sending && tx.slotTx === slot) {
      if (text === tx.text) return;
      if (!text) return env.halt(false);
      if (!env.audioBegun()) return env.refresh();
      env.halt(true);
      env.schedule(slot);
    } else if (tx.scheduled === slot && !text) env.halt(false);
  }

  function qsoOnDecodes(k: number, results: ReadonlyArray<SeqDecode>): void {
    const own = me();
    if (!own || !tx.enabled) return;
    const msgs = results.flatMap((r) => {
      const m = splitMsg(r.text, r.snr);
      return m && m.to === own && m.from !== own && isCall(m.from) ? [m] : [];
    });
    const before = current();
    if (tx.dx) {
      const m = msgs.find((x) => x.from === tx.dx);
      if (m) txHandleReply(m.ex, m.snr);
    } else if (tx.next === 6) {
      const back = tx.lastDx ? msgs.find((x) => x.from === tx.lastDx && R_REPORT.test(x.ex)) : undefined;
      if (back) {
        tx.dx = tx.lastDx;
        tx.dxGrid = tx.lastDxGrid;
        tx.logged = lastLogged;
        tx.tries = 0;
        txHandleReply(back.ex, back.snr); // logs it now if the contact never got there
        tx.next = 4;
      } else {
        const callers = msgs.filter((x) => isLocator(x.ex) || REPORT.test(x.ex) || R_REPORT.test(x.ex));
        const best = callers.reduce<Msg | null>((a, b) => (!a || b.snr > a.snr ? b : a), null);
        if (best) {
          tx.dx = best.from;
          tx.dxGrid = isLocator(best.ex) ? best.ex : "";
          tx.rpt = Math.round(best.snr);
          tx.rptRcvd = null;
          tx.logged = false;
          tx.tries = 0;
          env.log("Anruf von " + best.from + " (" + Math.round(best.snr) + " dB) – antworte.");
          env.show({ call: best.from, grid: tx.dxGrid || undefined, snr: best.snr });
          txHandleReply(best.ex, best.snr);
        }
      }
    }
    env.render();
    if (current() !== before) replan(k);
  }

  function txAfterSend(no: number): void {
    tx.tries += 1;
    if (no === 4 || no === 5) return txQsoDone();
    if (no !== 6 && tx.tries >= TX_MAX_TRIES && tx.dx) {
      env.toast(tx.dx + " antwortet nicht – Anruf beendet.");
      env.log("Keine Antwort von " + tx.dx + ", Anruf beendet.");
      txQsoDone();
    }
  }

  async function txFromRow(text: string, snr: number, k: number): Promise<void> {
    const own = me();
    const w = norm(text).split(/\s+/).filter(Boolean);
    const toMe = !!own && w[0] === own;
    const sender = toMe ? (w[1] ?? null) : ftxParse(norm(text)).sender;
    if (!sender || sender === own || !isCall(sender)) return;
    env.userAction();
    tx.dx = sender;
    tx.dxGrid = ftxParse(norm(text)).grid ?? "";
    tx.rpt = Math.round(Number.isFinite(snr) ? snr : -10);
    tx.rptRcvd = null;
    tx.tries = 0;
    tx.logged = false;
    tx.period = (((k + 1) % 2) + 2) % 2;
    env.savePeriod(tx.period);
    tx.next = 1;
    if (toMe && w[2]) txHandleReply(w[2], snr);
    env.show({ call: sender, grid: tx.dxGrid || undefined, snr, text, slot: k });
    const running = tx.sending;
    const keep = running && env.radioTx() && ((env.slotNow() % 2) + 2) % 2 === tx.period;
    if (running || tx.scheduled !== null) env.halt(keep);
    if (!tx.enabled) await env.arm();
    if (tx.enabled && env.decoding()) {
      if (keep) env.schedule(env.slotNow());
      else env.runScheduler();
    }
    if (keep && tx.scheduled === null && !tx.sending) env.pttOff();
    env.render();
  }

  async function toggleAutoCq(): Promise<void> {
    env.userAction();
    if (tx.autoCq) {
      tx.autoCq = false;
      env.log("Auto-CQ aus.");
      return env.render();
    }
    if (!tx.dx) tx.next = 6;
    if (!tx.enabled && !(await env.arm())) return env.render();
    tx.autoCq = true;
    env.log("Auto-CQ ein.");
    env.render();
  }

  // The station field: a new call starts from Tx1, an empty one goes back to CQ.
  function setDx(v: string): void {
    tx.dx = v.trim().toUpperCase();
    tx.logged = false;
    tx.tries = 0;
    if (!tx.dx) tx.next = 6;
    else if (tx.next === 6) tx.next = 1;
  }

  return { qsoOnDecodes, txHandleReply, txAfterSend, txQsoDone, txLogQso, txFromRow, toggleAutoCq, setDx };
}
