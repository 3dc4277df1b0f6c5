// The QR encoder's reference table: symbols from an independent encoder, written by reference.py.
import { readFileSync } from "node:fs";

export interface QrReference {
  text: string;
  /** The text's bytes as the page encodes them, in hex. */
  utf8: string;
  /** Smallest version holding the text; null when none up to 6 does. */
  version: number | null;
  /** The mask the scoring picks. */
  mask?: number;
  /** Per mask, the rows in hex, most significant bit first, zero-filled to whole digits. */
  masks?: string[][];
}

export const REFERENCE: QrReference[] = JSON.parse(readFileSync(new URL("reference.json", import.meta.url), "utf8")).rows;
