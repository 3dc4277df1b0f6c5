// The helper client: where the helper is, whether it answers, and the one request function.

export const DEFAULT_PORT = 8738;

export const bridge: { ok: boolean | null; info: Record<string, unknown> | null; timer: ReturnType<typeof setInterval> | null } = {
  ok: null,
  info: null,
  timer: null,
};

// Anything but a whole number in 1024–65535 means the default port.
export function parsePort(text: string): number {
  const t = text.trim();
  if (!/^\d+$/.test(t)) return DEFAULT_PORT;
  const n = Number(t);
  return n >= 1024 && n <= 65535 ? n : DEFAULT_PORT;
}

let portText: () => string = () => (document.getElementById("bridgePort") as HTMLInputElement | null)?.value ?? "";
export function setPortSource(fn: () => string): void {
  portText = fn;
}

export function bridgeBase(): string {
  return "http://127.0.0.1:" + parsePort(portText());
}

export type Reply = Record<string, unknown> | string;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

// Resolves to the reply object or an error text; never throws and never outlives its time-out.
export async function request(method: "GET" | "POST", path: string, body: unknown, timeoutMs: number, base = bridgeBase()): Promise<Reply> {
  const ctl = new AbortController();
  const timeoutText = "Zeitüberschreitung nach " + timeoutMs + " ms";
  const timer = setTimeout(() => ctl.abort(), timeoutMs);
  try {
    const res = await fetch(base + path, {
      method,
      signal: ctl.signal,
      cache: "no-store",
      ...(method === "POST" && { body: JSON.stringify(body ?? {}), headers: { "Content-Type": "text/plain" } }),
    });
    const text = await res.text();
    let value: unknown;
    try {
      value = JSON.parse(text);
    } catch {
      value = undefined;
    }
    // A refused request carries its reason; a handler's own failure (200, ok false) stays an object.
    if (!res.ok) return isObject(value) && typeof value.error === "string" ? value.error : "Helfer antwortet mit HTTP " + res.status;
    if (!isObject(value)) return "Helfer antwortet unverständlich";
    return value;
  } catch {
    return ctl.signal.aborted ? timeoutText : "Helfer nicht erreichbar";
  } finally {
    clearTimeout(timer);
  }
}
