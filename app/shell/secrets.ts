// The QRZ password and logbook key: sealed with a non-extractable AES-GCM key in an IndexedDB
// database of their own, held in memory once loaded. Neither plain storage nor a backup carries them.
import { log } from "./log";
import { load, remove } from "./storage";

export const SECRETS_DB = "ravik-geheim";
const KEYS = "schluessel";
const VALUES = "werte";
const KEY_ID = "aes";
const DB_VERSION = 2; // version 1 kept everything in one store "kv"
export const UNPROTECTED_MSG =
  "QRZ-Zugangsdaten können in diesem Browser nicht geschützt gespeichert werden – sie gelten nur bis zum Neuladen.";

// control id → the plain key an earlier version (or an old backup) used
export const SECRET_KEYS: Readonly<Record<string, string>> = { qrzPass: "ravik-qrz-pass", qrzKey: "ravik-qrz-key" };

interface Sealed {
  iv: Uint8Array<ArrayBuffer>;
  ct: ArrayBuffer;
}

const values = new Map<string, string>();
let dbPromise: Promise<IDBDatabase> | null = null;
let keyPromise: Promise<CryptoKey> | null = null;
let broken = false; // protected storage failed once: memory only from now on
let loaded: Promise<void> | null = null;

function req<T>(r: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

function openDb(): Promise<IDBDatabase> {
  dbPromise ??= new Promise<IDBDatabase>((resolve, reject) => {
    const r = indexedDB.open(SECRETS_DB, DB_VERSION);
    r.onupgradeneeded = () => {
      const db = r.result;
      for (const name of Array.from(db.objectStoreNames)) if (name !== KEYS && name !== VALUES) db.deleteObjectStore(name);
      if (!db.objectStoreNames.contains(KEYS)) db.createObjectStore(KEYS);
      if (!db.objectStoreNames.contains(VALUES)) db.createObjectStore(VALUES);
    };
    r.onsuccess = () => {
      // A reset elsewhere deletes the database; this page lets go of it.
      r.result.onversionchange = () => {
        r.result.close();
        dbPromise = null;
      };
      resolve(r.result);
    };
    r.onerror = () => reject(r.error);
    r.onblocked = () => reject(new Error("Datenbank blockiert"));
  }).catch((e: unknown) => {
    dbPromise = null;
    throw e;
  });
  return dbPromise;
}

async function get<T>(store: string, id: string): Promise<T | undefined> {
  const db = await openDb();
  return req(db.transaction(store).objectStore(store).get(id)) as Promise<T | undefined>;
}

async function write(store: string, fn: (s: IDBObjectStore) => void): Promise<void> {
  const db = await openDb();
  const tx = db.transaction(store, "readwrite");
  fn(tx.objectStore(store));
  await new Promise<void>((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = tx.onabort = () => reject(tx.error ?? new Error("abgebrochen"));
  });
}

function cryptoKey(): Promise<CryptoKey> {
  keyPromise ??= (async () => {
    const stored = await get<CryptoKey>(KEYS, KEY_ID);
    if (stored) return stored;
    const key = await crypto.subtle.generateKey({ name: "AES-GCM", length: 256 }, false, ["encrypt", "decrypt"]);
    await write(KEYS, (s) => s.put(key, KEY_ID));
    return key;
  })().catch((e: unknown) => {
    keyPromise = null;
    throw e;
  });
  return keyPromise;
}

function available(): boolean {
  return typeof indexedDB !== "undefined" && typeof crypto !== "undefined" && !!crypto.subtle;
}

// Said once per page; the values stay in memory only.
function giveUp(): false {
  if (!broken) log(UNPROTECTED_MSG);
  broken = true;
  return false;
}

const listeners: Array<(id: string) => void> = [];
export function onSecretChange(fn: (id: string) => void): void {
  listeners.push(fn);
}

// Resolves to whether the value is now kept protected (false: for this page only). Empty deletes.
export async function secretSet(id: string, value: string): Promise<boolean> {
  const before = values.get(id) ?? "";
  if (value) values.set(id, value);
  else values.delete(id);
  if (before !== value) for (const fn of listeners) fn(id);
  if (broken || !available()) return giveUp();
  try {
    if (!value) {
      await write(VALUES, (s) => s.delete(id));
      return true;
    }
    const key = await cryptoKey();
    const iv = crypto.getRandomValues(new Uint8Array(12)); // fresh per write: GCM must never reuse one
    const ct = await crypto.subtle.encrypt({ name: "AES-GCM", iv }, key, new TextEncoder().encode(value));
    await write(VALUES, (s) => s.put({ iv, ct } satisfies Sealed, id));
    return true;
  } catch {
    return giveUp();
  }
}

// The value in memory; "" until loaded or when none is set.
export function secretNow(id: string): string {
  return values.get(id) ?? "";
}

// Loads the stored values once; later callers wait for the same load.
export function secretsLoaded(): Promise<void> {
  loaded ??= (async () => {
    if (!available()) return void giveUp();
    try {
      const key = await cryptoKey();
      for (const id of Object.keys(SECRET_KEYS)) {
        const sealed = await get<Sealed>(VALUES, id);
        if (!sealed || values.has(id)) continue; // a value set meanwhile wins
        const plain = await crypto.subtle.decrypt({ name: "AES-GCM", iv: sealed.iv }, key, sealed.ct);
        values.set(id, new TextDecoder().decode(plain));
      }
    } catch {
      giveUp();
    }
  })();
  return loaded;
}

export async function secretGet(id: string): Promise<string> {
  await secretsLoaded();
  return secretNow(id);
}

// Plain secrets of an old backup's storage members go into the store, never into plain storage:
// they are taken out of `ls`. Resolves to whether every one was stored protected.
export async function secretsAdoptPlain(ls: Record<string, unknown>): Promise<boolean> {
  let all = true;
  for (const [id, key] of Object.entries(SECRET_KEYS)) {
    if (!Object.hasOwn(ls, key)) continue;
    const v = ls[key];
    delete ls[key];
    if (typeof v === "string" && v !== "" && !(await secretSet(id, v))) all = false;
  }
  return all;
}

// A plain value from an earlier version moves into the store; the plain entry goes once the
// protected copy exists (so a browser without protected storage does not lose it).
export async function migratePlainSecrets(): Promise<void> {
  for (const [id, key] of Object.entries(SECRET_KEYS)) {
    const plain = load(key);
    if (plain === null) continue;
    if (plain === "" || (await secretSet(id, plain))) remove(key);
  }
}

export async function secretsReset(): Promise<void> {
  values.clear();
  keyPromise = null;
  loaded = Promise.resolve();
  if (typeof indexedDB === "undefined") return;
  const db = await dbPromise?.catch(() => null);
  db?.close();
  dbPromise = null;
  await new Promise<void>((resolve) => {
    const r = indexedDB.deleteDatabase(SECRETS_DB);
    r.onsuccess = r.onerror = r.onblocked = () => resolve();
  });
}

// --- masking in the message log and pop-ups

const MIN_MASK = 4; // shorter values would mask ordinary words
const maskSources: Array<() => string | null | undefined> = [() => values.get("qrzPass"), () => values.get("qrzKey")];
export function addMaskSource(fn: () => string | null | undefined): void {
  maskSources.push(fn);
}

export function maskSecrets(text: string): string {
  let out = text;
  for (const fn of maskSources) {
    const v = fn();
    if (v && v.length >= MIN_MASK) out = out.split(v).join("•••");
  }
  return out;
}

// --- the two password fields

// Fills the fields once loaded; every edit (also the assistant's) goes to the store only.
export async function bindSecretInputs(): Promise<void> {
  const inputs: Array<[string, HTMLInputElement]> = [];
  for (const id of Object.keys(SECRET_KEYS)) {
    const input = document.getElementById(id) as HTMLInputElement | null;
    if (!input) continue;
    input.type = "password";
    input.autocomplete = "off";
    input.setAttribute("autocomplete", "off");
    input.classList.add("secret");
    input.addEventListener("change", () => void secretSet(id, input.value));
    inputs.push([id, input]);
  }
  await secretsLoaded();
  await migratePlainSecrets();
  // A value typed while loading wins.
  for (const [id, input] of inputs) if (input.value === "") input.value = secretNow(id);
}
