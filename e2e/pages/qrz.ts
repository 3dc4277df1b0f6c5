// Module test page for the QRZ lookup: the settings it reads, the lookup and the parser on window.
import { qrz, qrzLookup, qrzParse, watchAccess } from "../../app/qrz";
import { secretSet } from "../../app/shell";

document.getElementById("root")!.innerHTML =
  `<input id="bridgePort"><input id="qrzUser" value="Q1TEST"><input id="qrzLookup" type="checkbox" checked>`;
watchAccess();

(window as unknown as Record<string, unknown>).q = {
  qrz,
  lookup: async (call: string) => {
    try {
      return await qrzLookup(call);
    } catch (e) {
      return { thrown: e instanceof Error ? e.message : String(e) };
    }
  },
  parse: (text: string) => {
    const p = qrzParse(text);
    return { ...p, data: p.data && { ...p.data }, proto: p.data ? Object.getPrototypeOf(p.data) === null : null };
  },
  setPort: (p: number) => ((document.getElementById("bridgePort") as HTMLInputElement).value = String(p)),
  setPass: (v: string) => secretSet("qrzPass", v),
};
