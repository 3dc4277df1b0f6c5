// When the backup reminder is due.

const DAY = 86_400_000;
export const REMIND = {
  FIRST_MS: 6000,
  EVERY_CHECK_MS: 6 * 3600_000,
  BUSY_RETRY_MS: 60_000,
  EVERY_MS: 14 * DAY,
  LATER_MS: 2 * DAY,
} as const;

const num = (v: string | null): number | null => {
  if (v === null || v.trim() === "") return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
};

// A next time more than 14 days ahead was set while the clock ran ahead; it counts as due.
export function reminderDue(next: string | null, last: string | null, firstRun: string | null, now: number): boolean {
  const n = num(next);
  if (n !== null) return n <= now || n > now + REMIND.EVERY_MS;
  const lastMs = last === null ? NaN : Date.parse(last);
  const from = Number.isFinite(lastMs) ? lastMs : num(firstRun) ?? now;
  return now - from >= REMIND.EVERY_MS;
}
