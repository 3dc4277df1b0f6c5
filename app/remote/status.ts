// The status message `st` from a snapshot of the application, built without touching the page.
import { bandOf, MODES } from "../cat/bands";
import { gmDbm, gmFmtDbm, sReading } from "../cat/meter";

export const RAVIK_W = 20;

export interface Snapshot {
  view: string; // its name
  vw: string;
  bc: boolean;
  bcN: string;
  bandTxt: string;
  freq: number;
  mode: number;
  digital: boolean;
  tx: boolean; // the set transmits
  tunerOn: boolean;
  call: string;
  dev: string | null;
  conn: boolean;
  nr: boolean;
  txp: number; // power slider 5…100
  raw: number | null; // last S-meter reading
  lock: boolean;
  accent: string;
  phoneMic: boolean;
  mic: string;
  bcNow: string;
  con: {
    pre: boolean; att: boolean; nb: boolean; split: boolean; rit: boolean; tuner: boolean; sqlOn: boolean;
    agc: number; vfo: "A" | "B"; sql: number; nbl: number; txp: number; ritHz: number;
  };
}

export function modeText(mode: number, digital: boolean): string {
  if (digital) return mode === 0x00 ? "L-D" : mode === 0x01 ? "U-D" : "";
  return MODES.find((m) => m.code === mode)?.name ?? "";
}

export const watts = (txp: number): number => Math.max(1, Math.round((txp / 100) * RAVIK_W));

export function buildSt(s: Snapshot): Record<string, unknown> {
  const w = watts(s.txp);
  const r = s.raw === null ? null : sReading(s.raw);
  const band = bandOf(s.freq);
  return {
    t: "st",
    view: s.view,
    vw: s.vw,
    bc: s.bc,
    bcN: s.bcN,
    bandTxt: s.bandTxt,
    atu: s.tunerOn,
    f: s.freq,
    mode: modeText(s.mode, s.digital),
    band: band && !band.cb ? band.name : null,
    call: s.call.toUpperCase(),
    dev: s.dev,
    conn: s.conn,
    nr: s.nr,
    tx: s.tx,
    w,
    s: r ? r.text : "",
    pct: s.tx ? (w / RAVIK_W) * 100 : r ? r.pct : 0,
    lock: s.lock,
    dbm: s.tx || !r ? "" : gmFmtDbm(gmDbm(r)),
    accent: s.accent,
    ssb: s.mode === 0x00 || s.mode === 0x01,
    phoneMic: s.phoneMic,
    mic: s.mic || "Standard-Mikrofon",
    bcNow: s.bcNow,
    con: s.con,
  };
}
