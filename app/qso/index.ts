// The QSO dialog for hand-logged contacts (SSB, CW, RTTY, SSTV) and the contest numbers.
import { onStart } from "../shell";
import { buildQso } from "./dialog";

export { buildEntry, dupCheck, readNr, parseMhz, defaultReport, lookable, CALL_RE, type QsoFields, type Own, type Built } from "./model";
export { qsoOpen, qsoClose, qsoSave, qsoIsOpen, onQso, ct, type QsoOpen, type QrzHit, type QsoHooks } from "./dialog";

export function registerQso(): void {
  onStart("basics", "QSO-Dialog", buildQso);
}
