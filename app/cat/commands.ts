// The set commands the operating controls send, in one place so they can be checked against a reference.
import { freqToBcd, ritBytes, txpToRaw } from "./civ";

export const LEVEL = { af: 0x01, sql: 0x03, cwPitch: 0x09, power: 0x0a, cwSpeed: 0x0c, nb: 0x12 } as const;
export const SW = { pre: 0x02, agc: 0x12, nb: 0x22, comp: 0x44, lock: 0x50 } as const;

const onOff = (on: boolean) => (on ? 0x01 : 0x00);

export const CMD = {
  freq: (hz: number): number[] | null => {
    const b = freqToBcd(hz);
    return b ? [0x05, ...b] : null;
  },
  mode: (code: number): number[] => [0x06, code, 0x01],
  data: (sb: number): number[] => [0x26, 0x00, sb, 0x01, 0x01],
  level: (sub: number, pct: number): number[] | null => {
    const b = txpToRaw(pct);
    return b ? [0x14, sub, ...b] : null;
  },
  switch: (sub: number, on: boolean): number[] => [0x16, sub, onOff(on)],
  agc: (code: number): number[] => [0x16, SW.agc, code],
  att: (): number[] => [0x11, 0x00], // flips the attenuator on this set, whatever the byte
  vfo: (v: "A" | "B"): number[] => [0x07, v === "A" ? 0x00 : 0x01],
  swap: (): number[] => [0x07, 0xb0],
  split: (on: boolean): number[] => [0x0f, onOff(on)],
  tuner: (on: boolean): number[] => [0x1c, 0x01, onOff(on)],
  tuneRun: (): number[] => [0x1c, 0x01, 0x02],
  rit: (on: boolean): number[] => [0x21, 0x01, onOff(on)],
  ritHz: (hz: number): number[] | null => {
    const b = ritBytes(hz);
    return b ? [0x21, 0x00, ...b] : null;
  },
};
