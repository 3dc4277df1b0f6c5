// The QRZ password and logbook key: encrypted with a non-extractable key, both kept in an
// IndexedDB database of their own, so neither plain storage nor a backup ever carries them.
import { errText } from "./dom";
import { log } from "./log";
import { load, remove } from "./storage";

export const SECRETS_DB = "ravik-geheim";
const STORE = "kv";
const KEY_ID = "schluessel";

// control id → the key an earlier version kept the plain text under
export const SECRET_KEYS: Readonly<Record<string, string>> = { qrzPass: "ravik-qrz-pass", qrzKey: "ravik-qrz-key" };

interface Sealed {
  iv: Uint8Array<ArrayBuffer>;
  data: ArrayBuffer;
}

let dbPromise: Promise<IDBDatabase> | null = null;
const session = new Map<string, string>(); // used when there is no protected store

function req<T>(r: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

function openDb(): Promise<IDBDatabase> {
  dbPromise ??= new Promise<IDBDatabase>((resolve, reject) => {
    const r = indexedDB.open(SECRETS_DB, 1);
    r.onupgradeneeded = () => r.result.createObjectStore(STORE);
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
    r.onblocked = () => reject(new Error("Datenbank blockiert"));
  }).catch((e: unknown) => {
    dbPromise = null;
    throw e;
  });
  return dbPromise;
}

async function get<T>(id: string): Promise<T | undefined> {
  const db = await openDb();
  return req(db.transaction(STORE).objectStore(STORE).get(id)) as Promise<T | undefined>;
}

async function put(id: string, value: unknown): Promise<void> {
  const db = await openDb();
  const tx = db.transaction(STORE, "readwrite");
  tx.objectStore(STORE).put(value, id);
  await new Promise<void>((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = tx.onabort = () => reject(tx.error ?? new Error("abgebrochen"));
  });
}

export function protectedStoreAvailable(): boolean {
  return typeof crypto !== "undefined" && !!crypto.subtle && typeof indexedDB !== "undefined";
}

let keyPromise: Promise<CryptoKey> | null = null;
function cryptoKey(): Promise<CryptoKey> {
  keyPromise ??= (async () => {
    const stored = await get<CryptoKey>(KEY_ID);
    if (stored) return stored;
    const key = await crypto.subtle.generateKey({ name: "AES-GCM", length: 256 }, false, ["encrypt", "decrypt"]);
    await put(KEY_ID, key);
    return key;
  })().catch((e: unknown) => {
    keyPromise = null;
    throw e;
  });
  return keyPromise;
}

// Resolves to whether the value is now kept protected (false: for this session only).
export async function secretSet(id: string, value: string): Promise<boolean> {
  session.set(id, value);
  if (!protectedStoreAvailable()) return false;
  try {
    const key = await cryptoKey();
    const iv = crypto.getRandomValues(new Uint8Array(12));
    const data = await crypto.subtle.encrypt({ name: "AES-GCM", iv }, key, new TextEncoder().encode(value));
    await put(id, { iv, data } satisfies Sealed);
    return true;
  } catch (e) {
    log("Geschützter Speicher nicht verfügbar (" + errText(e) + ") – gilt nur für diese Sitzung.");
    return false;
  }
}

export async function secretGet(id: string): Promise<string> {
  if (session.has(id) || !protectedStoreAvailable()) return session.get(id) ?? "";
  try {
    const sealed = await get<Sealed>(id);
    if (!sealed) return "";
    const key = await cryptoKey();
    const plain = await crypto.subtle.decrypt({ name: "AES-GCM", iv: sealed.iv }, key, sealed.data);
    const text = new TextDecoder().decode(plain);
    session.set(id, text);
    return text;
  } catch {
    return "";
  }
}

// A plain value from an earlier version moves into the protected store; the plain entry
// goes only once the protected copy is stored.
export async function migratePlainSecrets(): Promise<void> {
  for (const [id, key] of Object.entries(SECRET_KEYS)) {
    const plain = load(key);
    if (plain === null) continue;
    if (await secretSet(id, plain)) remove(key);
  }
}

export async function secretsReset(): Promise<void> {
  session.clear();
  keyPromise = null;
  if (typeof indexedDB === "undefined") return;
  const db = await dbPromise?.catch(() => null);
  db?.close();
  dbPromise = null;
  await new Promise<void>((resolve) => {
    const r = indexedDB.deleteDatabase(SECRETS_DB);
    r.onsuccess = r.onerror = r.onblocked = () => resolve();
  });
}

// Fills the password fields and keeps every edit in the protected store only.
export async function bindSecretInputs(): Promise<void> {
  for (const id of Object.keys(SECRET_KEYS)) {
    const input = document.getElementById(id) as HTMLInputElement | null;
    if (!input) continue;
    input.addEventListener("change", () => void secretSet(id, input.value));
  }
  await migratePlainSecrets();
  for (const id of Object.keys(SECRET_KEYS)) {
    const input = document.getElementById(id) as HTMLInputElement | null;
    // A value typed while loading wins.
    if (input && input.value === "") input.value = await secretGet(id);
  }
}
