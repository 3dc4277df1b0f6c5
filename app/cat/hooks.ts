// Registered callbacks through which later parts draw the radio state and stop their transmissions.
import { errText } from "../shell/dom";
import { env } from "./env";

export interface CatHooks {
  renderFreq: () => void;
  renderMode: () => void;
  renderTx: () => void;
  renderSplit: () => void;
  renderOther: () => void;
  renderTuner: (note: string) => void;
  renderRit: () => void;
  renderPreAtt: () => void;
  renderAgc: () => void;
  renderDevice: () => void;
  renderSmeter: (raw: number) => void;
  power: (raw: number, data: number[]) => void; // 15 11 output power and its data bytes
  txMeterReport: () => void; // on return to receive
  level: (sub: number, pct: number) => void; // 14 xx sliders
  switchCheck: (sub: number, value: number) => void; // 16 xx before it is applied
  bandMemory: () => void;
  monInFlight: (on: boolean) => void; // PTT-on on its way: mute the PC monitor
  monHold: () => void; // 300 ms hold after unkeying
  monApply: () => void;
  connection: (on: boolean) => void; // status line
  tuneCall: () => void; // setFreq, setMode or setDigital was called: a running voice keyer series ends
  tuneStandardFtx: () => void; // the FT8/FT4 view asks for the band's standard frequency
}

type Name = keyof CatHooks;
const hooks = new Map<Name, Array<(...a: never[]) => void>>();

export function onCat<K extends Name>(name: K, fn: CatHooks[K]): void {
  hooks.set(name, [...(hooks.get(name) ?? []), fn as (...a: never[]) => void]);
}

// Each callback on its own: one failing must not keep the others (or the caller) from running.
export function emit<K extends Name>(name: K, ...args: Parameters<CatHooks[K]>): void {
  for (const fn of hooks.get(name) ?? []) {
    try {
      (fn as (...a: Parameters<CatHooks[K]>) => void)(...args);
    } catch (e) {
      env.log("Fehler in " + name + ": " + errText(e));
    }
  }
}
