// Shared page state: the last status values, the application's configuration, and hooks for the lower half.
import { channelOpen } from "./channel";

export type Layout = "ssb" | "am" | "psk" | "con";

export interface BcBand {
  n: string;
  l: string;
  lo: number;
  hi: number;
}
export interface PlanBand {
  n: string;
  lo: number;
  hi: number;
  p: Array<[number, number, string]>;
}

export const DEFAULT_BANDS = ["160", "80", "60", "40", "30", "20", "17", "15", "12", "10"];
export const DEFAULT_MODES = ["LSB", "USB", "L-D", "U-D", "CW", "CW-R", "AM", "FM"];

// Radio values of the last status.
export const CUR = {
  f: 0,
  mode: "",
  band: "",
  vw: "",
  bc: false,
  bcN: "",
  layout: "ssb" as Layout,
  bcNow: "",
  conn: false,
  tx: false,
  lock: false,
  ssb: false,
};

export const CFG = {
  views: [] as Array<{ v: string; n: string }>,
  bcBands: [] as BcBand[],
  plan: [] as PlanBand[],
  bands: DEFAULT_BANDS,
  modes: DEFAULT_MODES,
};

export function resetStatus(): void {
  CUR.conn = CUR.tx = CUR.lock = CUR.ssb = false;
}

export const tuningAllowed = (): boolean => channelOpen() && CUR.conn && !CUR.tx;

export function layoutOf(vw: unknown): Layout {
  return vw === "am" ? "am" : vw === "ssb" ? "ssb" : vw === "psk" ? "psk" : "con";
}

// The lower half (waterfall, lists) registers here.
type Hook = () => void;
const layoutHooks: Hook[] = [];
const planHooks: Hook[] = [];
export const onLayout = (fn: Hook): void => void layoutHooks.push(fn);
export const onPlanLine = (fn: Hook): void => void planHooks.push(fn);
export const layoutChanged = (): void => layoutHooks.forEach((f) => f());
export const planLineChanged = (): void => planHooks.forEach((f) => f());
