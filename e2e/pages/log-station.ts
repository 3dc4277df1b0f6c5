// Module test page for the station information panel: a QRZ source the test answers by hand.
import { qrzShow, setQrzSource, setStationEnv, type QrzAnswer } from "../../app/log/station";

document.getElementById("root")!.innerHTML = `<div id="logQrzPanel"></div>`;

const waiting = new Map<string, (a: QrzAnswer) => void>();
let on = true;
setStationEnv(() => "JO62qm");
setQrzSource({ on: () => on, lookup: (call) => new Promise((resolve) => waiting.set(call, resolve)) });

const w = window as unknown as Record<string, unknown>;
w.panel = {
  setOn: (v: boolean) => (on = v),
  show: (call: string, grid?: string) => {
    w.lastResult = "pending";
    void qrzShow({ call, grid }, "logQrz").then((d) => (w.lastResult = d ? d.call ?? "data" : null));
  },
  answer: (call: string, a: QrzAnswer) => waiting.get(call)?.(a),
  html: () => document.getElementById("logQrzPanel")!.innerHTML,
};
