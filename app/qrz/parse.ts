// Reads a QRZ XML answer: session texts and the Callsign record, by local name in any namespace.
import type { QrzData } from "../log";

export interface Parsed {
  key: string;
  error: string;
  message: string;
  subExp: string;
  data: QrzData | null;
}

const EMPTY: Parsed = { key: "", error: "", message: "", subExp: "", data: null };

// No document type is ever read, so no entity is ever expanded.
const DTD = /<!DOCTYPE|<!ENTITY/i;

const first = (root: Document | Element, name: string): Element | undefined => root.getElementsByTagNameNS("*", name)[0];

export function qrzParse(text: string): Parsed {
  if (!text.trim() || DTD.test(text)) return { ...EMPTY };
  let doc: Document;
  try {
    doc = new DOMParser().parseFromString(text, "text/xml");
  } catch {
    return { ...EMPTY };
  }
  if (doc.getElementsByTagNameNS("*", "parsererror").length > 0) return { ...EMPTY };
  const session = first(doc, "Session");
  const inSession = (name: string) => (session ? (first(session, name)?.textContent ?? "").trim() : "");
  const call = first(doc, "Callsign");
  let data: QrzData | null = null;
  if (call) {
    data = Object.create(null) as QrzData;
    for (const c of Array.from(call.children)) data[c.localName] = (c.textContent ?? "").trim();
  }
  return { key: inSession("Key"), error: inSession("Error"), message: inSession("Message"), subExp: inSession("SubExp"), data };
}
