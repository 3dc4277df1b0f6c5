// The radio state record every part reads; only the CAT parts write it.

export interface RadioState {
  freq: number;
  mode: number;
  digital: boolean;
  step: number;
  tx: boolean;
  split: boolean;
  splitTx: number | null;
  vfo: "A" | "B";
  otherFreq: number | null;
  nb: boolean;
  comp: boolean;
  dialLock: boolean;
  agc: number | null;
  attOn: boolean;
  preOn: boolean;
  preAtt: number;
  tunerOn: boolean;
  tunerNote: string;
  ritOn: boolean;
  ritHz: number;
  ritBlocked: boolean;
  lastTune: number;
  modeSetAt: number | null;
  lastRaw: number | null;
  sText: string;
  sPct: number;
  sTextT: number | null;
}

export function initialState(): RadioState {
  return {
    freq: 21_074_000,
    mode: 0x01,
    digital: false,
    step: 100,
    tx: false,
    split: false,
    splitTx: null,
    vfo: "A",
    otherFreq: null,
    nb: false,
    comp: false,
    dialLock: false,
    agc: null,
    attOn: false,
    preOn: false,
    preAtt: 0,
    tunerOn: false,
    tunerNote: "",
    ritOn: false,
    ritHz: 0,
    ritBlocked: false,
    lastTune: 0,
    modeSetAt: null,
    lastRaw: null,
    sText: "—",
    sPct: 0,
    sTextT: null,
  };
}

export const state: RadioState = initialState();

export function resetState(): void {
  Object.assign(state, initialState());
}

export function derivePreAtt(): void {
  state.preAtt = state.attOn ? 2 : state.preOn ? 1 : 0;
}
