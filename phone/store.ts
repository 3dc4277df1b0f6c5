// Guarded phone storage: private browsing or a full store must never break the page.
export const STEPS: readonly number[] = [10, 100, 500, 1000, 5000, 10000];

export function load(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function save(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // a refused write only loses the memory of this setting
  }
}

export function storedVol(): number {
  const v = load("ravikr-vol2");
  const n = v !== null && /^\d{1,3}$/.test(v) ? Number(v) : NaN;
  return n >= 0 && n <= 100 ? n : 50;
}

export function storedStep(): number {
  const v = load("ravikr-step");
  const n = v !== null && /^\d+$/.test(v) ? Number(v) : NaN;
  return STEPS.includes(n) ? n : 100;
}

export function storedWfHi(): boolean {
  return load("ravikr-wfhi") === "1";
}
