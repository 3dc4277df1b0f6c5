// Incoming control messages: parsed once, handed to the handler registered for their type.
export type Msg = { t: string } & Record<string, unknown>;

const handlers = new Map<string, (m: Msg) => void>();

export function onMessage(t: string, fn: (m: Msg) => void): void {
  handlers.set(t, fn);
}

export function parseMsg(data: unknown): Msg | null {
  if (typeof data !== "string") return null;
  let v: unknown;
  try {
    v = JSON.parse(data);
  } catch {
    return null;
  }
  if (typeof v !== "object" || v === null || Array.isArray(v)) return null;
  const t = (v as Record<string, unknown>).t;
  return typeof t === "string" ? (v as Msg) : null;
}

export function dispatch(data: unknown): void {
  const m = parseMsg(data);
  if (m) handlers.get(m.t)?.(m);
}
