// Guarded browser storage: every access may fail (blocked, full) and then falls back to the default.
import { errText } from "./dom";
import { log } from "./log";

export const PREFIX = "ravik-";

let backend: () => Storage = () => window.localStorage;
const failedKeys = new Set<string>();
// Set while a backup is restored: until the reload nothing may write over the restored entries.
let frozen = false;
export function freezeStorage(on: boolean): void {
  frozen = on;
}

// Tests hand in their own storage.
export function useStorage(get: () => Storage): void {
  backend = get;
  failedKeys.clear();
}

function checkKey(key: string): void {
  if (!key.startsWith(PREFIX)) throw new Error(`storage key without "${PREFIX}": ${key}`);
}

export function load(key: string): string | null {
  checkKey(key);
  try {
    return backend().getItem(key);
  } catch {
    return null;
  }
}

export function save(key: string, value: string): boolean {
  checkKey(key);
  if (frozen) return false;
  try {
    backend().setItem(key, value);
    failedKeys.delete(key);
    return true;
  } catch (e) {
    if (!failedKeys.has(key)) {
      failedKeys.add(key);
      log("Speichern im Browser fehlgeschlagen: " + key + " (" + errText(e) + ")");
    }
    return false;
  }
}

export function remove(key: string): boolean {
  checkKey(key);
  if (frozen) return false;
  try {
    backend().removeItem(key);
    return true;
  } catch {
    return false;
  }
}

// Corrupt JSON, or a value the check refuses, counts as missing.
export function loadJSON<T>(key: string, check: (v: unknown) => v is T): T | null {
  const text = load(key);
  if (text === null) return null;
  try {
    const v: unknown = JSON.parse(text);
    return check(v) ? v : null;
  } catch {
    return null;
  }
}

export function saveJSON(key: string, value: unknown): boolean {
  return save(key, JSON.stringify(value));
}

export function ownKeys(): string[] {
  try {
    const s = backend();
    const out: string[] = [];
    for (let i = 0; i < s.length; i++) {
      const k = s.key(i);
      if (k !== null && k.startsWith(PREFIX)) out.push(k);
    }
    return out;
  } catch {
    return [];
  }
}

export function removeAllOwn(): void {
  for (const k of ownKeys()) remove(k);
}

export const isStringArray = (v: unknown): v is string[] => Array.isArray(v) && v.every((x) => typeof x === "string");
export const isPlainObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === "object" && v !== null && !Array.isArray(v);
