// The clock in the top bar: UTC and local time, ticking just after each full second.
import { $ } from "./dom";

const two = (n: number) => String(n).padStart(2, "0");

function zoneName(d: Date): string {
  try {
    const part = new Intl.DateTimeFormat("de-DE", { timeZoneName: "short" }).formatToParts(d).find((p) => p.type === "timeZoneName");
    return part?.value || "LOK";
  } catch {
    return "LOK";
  }
}

function tick(): void {
  const d = new Date();
  $("utc").textContent = `${two(d.getUTCHours())}:${two(d.getUTCMinutes())}:${two(d.getUTCSeconds())} UTC`;
  $("loc").textContent = `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())} ${zoneName(d)}`;
  setTimeout(tick, 1000 - (Date.now() % 1000) + 5);
}

export const initClock = tick;
