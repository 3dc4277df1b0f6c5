// The page's side of the spot bridge: tells the helper the station, hands it the decodes, shows both paths.
import { connected, state } from "../cat";
import { bridge, bridgeBase, request } from "../client";
import { ftx, type Decode } from "../ftx";
import { el, onStart } from "../shell";
import { bridgePayload, POST_TIMEOUT_MS, REPEAT_MS, renderTexts, spotObjects, type BridgePayload, type Station } from "./model";

export { bridgePayload, spotObjects, fmtNext, renderTexts } from "./model";

const WATCHED = ["gtOn", "pskOn", "bridgePort", "myCall", "myGrid"];

let wasWanted = false;

function station(): Station {
  const input = (id: string): HTMLInputElement | null => el(id) as HTMLInputElement | null;
  return {
    call: input("myCall")?.value ?? "",
    grid: input("myGrid")?.value ?? "",
    dial: state.freq,
    mode: ftx.mode === "ft4" ? "FT4" : "FT8",
    decoding: ftx.on,
    gtOn: input("gtOn")?.checked ?? false,
    pskOn: input("pskOn")?.checked ?? false,
    cat: connected(),
  };
}

// The settings line under the two switches, made on first use.
function box(): { badge: HTMLElement; line: HTMLElement } | null {
  let line = el("bridgeLine");
  if (!line) {
    const row = el("pskOn")?.closest("label");
    if (!row) return null;
    const p = document.createElement("p");
    p.id = "bridgeInfo";
    const badge = document.createElement("span");
    badge.id = "bridgeBadge";
    line = document.createElement("span");
    line.id = "bridgeLine";
    p.append(badge, " ", line);
    row.after(p);
  }
  const badge = el("bridgeBadge");
  return badge ? { badge, line } : null;
}

export function renderBridge(): void {
  const b = box();
  if (!b) return;
  const shown = renderTexts(station(), bridge.ok, bridge.info, bridgeBase());
  b.badge.textContent = shown.badge;
  b.badge.hidden = shown.badge === "";
  b.line.textContent = shown.line;
}

export async function bridgePost(path: "/status" | "/spots", extra: Partial<BridgePayload> & { spots?: unknown } = {}): Promise<void> {
  const reply = await request("POST", path, { ...bridgePayload(station()), ...extra }, POST_TIMEOUT_MS);
  bridge.ok = typeof reply !== "string";
  bridge.info = typeof reply === "string" ? null : reply;
  renderBridge();
}

// Posts at once and every 5 s while either path is wanted; restarted by every watched change.
export function bridgeStart(): void {
  if (bridge.timer) clearInterval(bridge.timer);
  bridge.timer = null;
  bridge.ok = null;
  bridge.info = null;
  const s = station();
  if (!s.gtOn && !s.pskOn) {
    // Else the helper would go on sending heartbeats to GridTracker.
    if (wasWanted) void bridgePost("/status", { gt: false, psk: false });
    wasWanted = false;
    renderBridge();
    return;
  }
  wasWanted = true;
  renderBridge();
  void bridgePost("/status");
  bridge.timer = setInterval(() => void bridgePost("/status"), REPEAT_MS);
}

// After each decoded FT8/FT4 cycle that produced messages.
export function bridgeSpots(cycleStartMs: number, results: ReadonlyArray<Decode>): void {
  const s = station();
  if ((!s.gtOn && !s.pskOn) || results.length === 0) return;
  void bridgePost("/spots", { spots: spotObjects(cycleStartMs, results) });
}

export function registerBridge(): void {
  onStart("subsystems", "Weitergabe an GridTracker und PSKReporter", () => {
    for (const id of WATCHED) el(id)?.addEventListener("change", bridgeStart);
    bridgeStart();
  });
}
