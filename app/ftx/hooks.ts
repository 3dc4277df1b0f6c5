// What FT8/FT4 hands to later parts (clock estimate, spot bridge, sequencer); empty until they register.
import type { LogEntry } from "../log";
import type { Decode } from "./wasm";

export interface FtxHooks {
  clockFeedDt: (results: ReadonlyArray<Decode>) => void;
  clockCheck: () => void;
  bridgeSpots: (startMs: number, results: ReadonlyArray<Decode>) => void;
  qsoOnDecodes: (k: number, results: ReadonlyArray<Decode>) => void;
  txFromRow: (text: string, snr: number, k: number) => void;
  txAfterSend: (no: number) => void;
  qrzKey: () => boolean; // a QRZ logbook key is set
  qrzUpload: (e: LogEntry) => void; // immediate upload of a logged contact
  loggedCountries: () => ReadonlySet<string> | null; // countries already in the QSO log
}

export const hooks: Partial<FtxHooks> = {};

export function onFtx(h: Partial<FtxHooks>): void {
  Object.assign(hooks, h);
}
