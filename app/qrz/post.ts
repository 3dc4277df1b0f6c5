// One POST to the helper with its own time-out; the status is kept (404 means an old helper).
import { bridgeBase } from "../client";

export type Posted = { status: number; body: Record<string, unknown> | null } | { fail: string };

export async function helperPost(path: string, body: unknown, timeoutMs: number): Promise<Posted> {
  const ctl = new AbortController();
  const timer = setTimeout(() => ctl.abort(), timeoutMs);
  try {
    const res = await fetch(bridgeBase() + path, {
      method: "POST",
      signal: ctl.signal,
      cache: "no-store",
      body: JSON.stringify(body),
      headers: { "Content-Type": "text/plain" },
    });
    const text = await res.text();
    let v: unknown = null;
    try {
      v = JSON.parse(text);
    } catch {
      // an unreadable body is no reply
    }
    const obj = typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
    if (res.status === 200 && !obj) return { fail: "Helfer antwortet unverständlich" };
    return { status: res.status, body: obj };
  } catch {
    return { fail: ctl.signal.aborted ? "Zeitüberschreitung nach " + timeoutMs + " ms" : "Helfer nicht erreichbar" };
  } finally {
    clearTimeout(timer);
  }
}

export const str = (v: unknown): string => (typeof v === "string" ? v : "");
