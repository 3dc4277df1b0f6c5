// The PC clock check: NTP through the helper, the estimate from FT8 decodes, the badge and warning.
import { request } from "../client";
import { el, log, onStart, toast } from "../shell";
import { badge, feedDt, FIRST_MS, newClock, nextDelay, readReply, setValue, type ClockSource } from "./model";
import "./clock.css";

export type { ClockState, ClockSource } from "./model";

// Four silent servers cost the helper up to 16 s; the page must outwait them.
const CHECK_TIMEOUT_MS = 20_000;

export const clk = newClock();

let haveNtp = false;
let scheduled = 0;
let timer: ReturnType<typeof setTimeout> | undefined;

function badgeEl(): HTMLElement | null {
  let b = el("clkBadge");
  if (!b) {
    const view = el("view-ft8");
    if (!view) return null;
    const button = document.createElement("button");
    button.id = "clkBadge";
    button.type = "button";
    b = button;
    view.prepend(b);
  }
  if (!b.dataset.bound) {
    b.dataset.bound = "1";
    b.addEventListener("click", () => void clockCheck(true));
  }
  return b;
}

export function clockRender(): void {
  const b = badgeEl();
  if (!b) return;
  const m = badge(clk);
  b.className = "clkBadge" + (m.cls ? " " + m.cls : "");
  b.textContent = m.text;
  b.title = m.title;
}

function take(ahead: number, src: ClockSource): void {
  const warning = setValue(clk, ahead, src, Date.now());
  if (warning) {
    toast(warning.toast);
    log(warning.log);
  }
  clockRender();
}

// One check through the helper; a manual one reports the outcome.
export async function clockCheck(manual: boolean): Promise<void> {
  if (clk.busy) return;
  clk.busy = true;
  try {
    const outcome = readReply(await request("GET", "/time", undefined, CHECK_TIMEOUT_MS));
    // A warning this value raises replaces the manual report in the pop-up: it says more.
    if (manual) toast(outcome.text);
    if (outcome.ahead !== null) {
      haveNtp = true;
      take(outcome.ahead, "ntp");
    }
  } finally {
    clk.busy = false;
  }
}

// Called after each decoded FT8/FT4 cycle with its results.
export function clockFeedDt(results: ReadonlyArray<{ dt: unknown }>): void {
  const ahead = feedDt(clk, results, Date.now());
  if (ahead !== null) take(ahead, "ft8");
}

async function scheduledCheck(): Promise<void> {
  try {
    await clockCheck(false);
  } finally {
    scheduled++;
    timer = setTimeout(() => void scheduledCheck(), nextDelay(scheduled, haveNtp));
  }
}

export function registerClock(): void {
  onStart("subsystems", "Uhrzeit-Prüfung", () => {
    clockRender();
    clearTimeout(timer);
    timer = setTimeout(() => void scheduledCheck(), FIRST_MS);
  });
}
