// QRZ: callsign lookup (XML service, directly or through the helper) and the logbook transfer.
import "./qrz.css";
import { el, onStart, secretsLoaded } from "../shell";
import { setLogbookRedraw, qrzDl, startAutoSync } from "./logbook";
import { qrzOn, qrzLookup, qrzStatus, setStatusRedraw, startQrzAuto } from "./lookup";
import { buildQrzUi, showUploadButton, wireQrzUi } from "./ui";

export { qrz, qrzFetch, qrzLogin, qrzLookup, qrzOn, qrzStatus, qrzTestAccess, watchAccess, QRZ_XML_URL } from "./lookup";
export { qrzUpload, qrzUploadPending, qrzBridgeFetch, qrzDownloadAll, qrzSync, qrzDl, logbookKey } from "./logbook";
export { qrzParse, type Parsed } from "./parse";
export { QRZ_CACHE_H, QRZ_DL_MAX } from "./texts";

// What the log panel and the QSO dialog ask of the lookup.
export const qrzSource = { on: qrzOn, lookup: qrzLookup };

export function qrzDownloadState(): { done: number; total: number } | null {
  return qrzDl.on ? { done: qrzDl.n, total: qrzDl.total } : null;
}

export function registerQrz(opts: { redrawStatus: () => void }): void {
  setStatusRedraw(opts.redrawStatus);
  setLogbookRedraw(opts.redrawStatus);
  onStart("basics", "QRZ-Bedienelemente", buildQrzUi);
  onStart("subsystems", "QRZ", () => {
    wireQrzUi();
    startQrzAuto();
    startAutoSync();
    void secretsLoaded().then(showUploadButton);
  });
}

// The QSO dialog's lookup: the fields it fills, or null when QRZ knows the call not.
export async function qrzHit(call: string): Promise<{ name: string; grid?: string; addr2?: string; country?: string } | null> {
  const d = (await qrzLookup(call)).data;
  return d && { name: [d.fname, d.name].filter(Boolean).join(" ") || d.nickname || "", grid: d.grid, addr2: d.addr2, country: d.country };
}

export const qrzAutoOn = (): boolean => el<HTMLInputElement>("qrzAuto")?.checked ?? false;
