// The transmit coordinator: one holder of the transmitter at a time, and every unkey from outside the
// holder stops the holder first, so its audio and gates close with the key.
import { errText } from "../shell/dom";
import { env } from "./env";
import { setCutOffHandler, setTx } from "./keying";
import { connected } from "./queue";
import { setPtt } from "./radio";
import { state } from "./state";

export const CUTOFF_MSG = "Nach 3 Minuten automatisch auf Empfang geschaltet.";

export interface TxPath {
  name: string; // "ptt", "tune", "ftx", "voice", "cw", "rtty", "sstv", …
  label: string; // named in the refusal
  stop: (reason: string) => void; // closes the path's audio and gates; must not key or unkey itself
  busy?: string; // the path's own refusal text for others
}

let holder: TxPath | null = null;
// A path that sends on its own schedule (FT8/FT4) holds no claim between its transmissions; while
// it is armed the others are refused as if it held one.
let scheduled: { path: TxPath; armed: () => boolean } | null = null;
const armedPath = (): TxPath | null => (scheduled?.armed() ? scheduled.path : null);

export const txHolder = (): TxPath | null => holder;

export function scheduledTx(path: TxPath, armed: () => boolean): void {
  scheduled = { path, armed };
}

// Another path asking while one holds or is armed is refused with a message naming it.
export function claimTx(path: TxPath): boolean {
  const a = armedPath();
  const other = holder && holder.name !== path.name ? holder : a && a.name !== path.name ? a : null;
  if (other) {
    env.toast(other.busy ?? "Senden nicht möglich: " + other.label + " sendet gerade.");
    return false;
  }
  holder = path;
  return true;
}

// Arming takes the transmitter from a path that holds it now: the operator's latest choice wins.
export function takeTx(path: TxPath): void {
  if (holder && holder.name !== path.name) void forceReceive(path.label + " übernimmt das Senden.");
}

export function releaseTx(name: string): void {
  if (holder?.name === name) holder = null;
}

// Claims and keys; a refused or unwritten key frees the claim again.
export async function keyTx(path: TxPath): Promise<boolean> {
  if (!claimTx(path)) return false;
  const ok = await setPtt(true);
  if (!ok && holder === path) holder = null;
  return ok;
}

export async function unkeyTx(name: string): Promise<boolean> {
  if (holder && holder.name !== name) return false;
  const ok = await setPtt(false);
  releaseTx(name);
  return ok;
}

// Stop hooks of transmitting functions that are not (yet) on the coordinator, by name.
const stopHooks: Array<[string, (reason: string) => void]> = [];

export function onTxStop(name: string, fn: (reason: string) => void): void {
  stopHooks.push([name, fn]);
}

// The holder's and the armed path's stop once, then every registered stop; each failure stays with
// its own path.
function stopAll(reason: string): void {
  const a = armedPath();
  const paths = [holder, a && a.name !== holder?.name ? a : null].filter((p): p is TxPath => p !== null);
  holder = null;
  const calls: Array<[string, (r: string) => void]> = [...paths.map((p): [string, (r: string) => void] => [p.name, p.stop]), ...stopHooks];
  for (const [name, fn] of calls) {
    try {
      fn(reason);
    } catch (e) {
      env.log("Senden stoppen (" + name + "): " + errText(e));
    }
  }
}

// Forced receive with the link up: stops, then PTT off through the queue ahead of queued polls.
export async function forceReceive(reason: string): Promise<boolean> {
  stopAll(reason);
  return setPtt(false);
}

// USB loss: nothing can be written any more; stop everything and show receive.
export function reStopTx(reason: string): void {
  stopAll(reason);
  setTx(false);
}

// Broadcast and NanoVNA views. The view switch asks for receive before it sets the view's mode, so
// the PTT-off is queued ahead of the mode command; the paths are stopped once the view is shown.
let viewUnkey: Promise<boolean> | null = null;

export function viewUnkeyFirst(): void {
  if (state.tx && connected()) viewUnkey = setPtt(false);
}

export async function viewStop(reason: string): Promise<void> {
  const early = viewUnkey;
  viewUnkey = null;
  stopAll(reason);
  if (early) await early;
  else if (state.tx && connected()) await setPtt(false);
  else setTx(false);
}

setCutOffHandler(() => {
  void forceReceive(CUTOFF_MSG);
  env.toast(CUTOFF_MSG);
});

// The PTT button's path.
export const PTT_PATH: TxPath = { name: "ptt", label: "die PTT-Taste", stop: () => {} };

// Pressed while transmitting, or while another path holds, it forces receive.
export async function pttButton(): Promise<void> {
  if (!connected()) {
    env.toast("Erst mit dem Ravik verbinden.");
    return;
  }
  if (state.tx || (holder && holder.name !== PTT_PATH.name)) {
    await forceReceive("PTT-Taste");
    return;
  }
  await keyTx(PTT_PATH);
}

// Test seam.
export function resetTx(): void {
  holder = null;
  scheduled = null;
}
