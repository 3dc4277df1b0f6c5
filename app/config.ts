// Addresses of outside services, in one place. Tests point them at local stand-ins through a
// global set before the page runs; only plain http on the loopback is taken from there.

const MAKER_BASE = "https://ravik-connect.de/app";

interface Overrides {
  makerBase?: unknown;
}

function loopbackOnly(v: unknown): string | null {
  if (typeof v !== "string") return null;
  try {
    const u = new URL(v);
    return u.protocol === "http:" && (u.hostname === "127.0.0.1" || u.hostname === "localhost") ? v.replace(/\/+$/, "") : null;
  } catch {
    return null;
  }
}

const overrides = (): Overrides => (globalThis as { __ravikConfig?: Overrides }).__ravikConfig ?? {};

export function makerBase(): string {
  return loopbackOnly(overrides().makerBase) ?? MAKER_BASE;
}
export const versionUrl = (): string => makerBase() + "/version.json";
export const downloadUrl = (): string => makerBase() + "/download";
