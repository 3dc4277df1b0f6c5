// What FT8/FT4 hands to later parts (clock estimate, spot bridge, sequencer); empty until they register.
import type { Decode } from "./wasm";

export interface FtxHooks {
  clockFeedDt: (results: ReadonlyArray<Decode>) => void;
  clockCheck: () => void;
  bridgeSpots: (startMs: number, results: ReadonlyArray<Decode>) => void;
  qsoOnDecodes: (k: number, results: ReadonlyArray<Decode>) => void;
  txFromRow: (call: string, grid: string | null, snr: number | null) => void;
  txAfterSend: (no: number) => void;
  loggedCountries: () => ReadonlySet<string> | null; // countries already in the QSO log
}

export const hooks: Partial<FtxHooks> = {};

export function onFtx(h: Partial<FtxHooks>): void {
  Object.assign(hooks, h);
}
