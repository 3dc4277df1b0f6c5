// Module test page: setView with a fake connected transceiver that records what it is asked to do.
import { onViewLeave, setRadio, setView, type ViewKey } from "../../app/shell/views";
import { initToast } from "../../app/shell/toast";
import { attachLogView, logLines } from "../../app/shell/log";

document.getElementById("root")!.innerHTML = `<div id="toast"></div><pre id="logBox"></pre>`;
initToast();
attachLogView(document.getElementById("logBox")!, () => true);

const calls: string[] = [];
const rig = { f: 7074000, m: 1, d: false };
setRadio({
  connected: () => true,
  tuning: () => ({ ...rig }),
  tune: (hz) => {
    calls.push(`tune ${hz}`);
    rig.f = hz;
  },
  setMode: (m, d) => {
    calls.push(`mode ${m} ${d}`);
    rig.m = m;
    rig.d = d;
  },
  readAll: () => calls.push("readAll"),
  stopTransmit: () => calls.push("stopTransmit"),
  setFilter: (v) => calls.push(`filter ${v}`),
  tuneStandardFtx: () => {
    calls.push("standardFtx");
    rig.f = 14074000;
  },
  enterBroadcast: (remembered) => calls.push(`broadcast ${remembered}`),
});
onViewLeave("ssb", () => calls.push("voice off"));

(window as unknown as { views: unknown }).views = {
  calls,
  rig,
  go: (v: ViewKey) => setView(v),
  toast: () => document.getElementById("toast")!.textContent,
  log: () => logLines().map((l) => l.replace(/^\[[^\]]*\] /, "")),
  take: () => calls.splice(0),
};
