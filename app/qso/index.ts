// The QSO dialog for hand-logged contacts (SSB, CW, RTTY, SSTV) and the contest numbers.
export { buildEntry, dupCheck, readNr, parseMhz, defaultReport, lookable, CALL_RE, type QsoFields, type Own, type Built } from "./model";
