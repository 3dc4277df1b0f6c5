// A scripted phone on the helper's home-network origin: posts PIN and offer to /r/offer, opens the
// control channel, sends any message and records every reply with its arrival time.

interface Got {
  at: number;
  raw: string;
  msg: Record<string, unknown> | null;
}

let pc: RTCPeerConnection | null = null;
let dc: RTCDataChannel | null = null;
const got: Got[] = [];
const extra: RTCDataChannel[] = [];
let beatT: ReturnType<typeof setInterval> | undefined;

async function iceDone(p: RTCPeerConnection): Promise<void> {
  if (p.iceGatheringState === "complete") return;
  await new Promise<void>((resolve) => {
    const t = setTimeout(resolve, 2500);
    p.addEventListener("icegatheringstatechange", () => {
      if (p.iceGatheringState === "complete") {
        clearTimeout(t);
        resolve();
      }
    });
  });
}

const peer = {
  got,
  // Resolves once the channel is open, or with the helper's refusal.
  async connect(pin: string, opts: { mic?: boolean; labels?: string[]; after?: string[] } = {}): Promise<{ ok: boolean; status: number; error?: string }> {
    pc = new RTCPeerConnection({ iceServers: [] });
    const p = pc;
    if (opts.mic) {
      const s = await navigator.mediaDevices.getUserMedia({ audio: true });
      for (const t of s.getTracks()) p.addTrack(t, s);
    } else p.addTransceiver("audio", { direction: "recvonly" });
    for (const l of opts.labels ?? []) extra.push(p.createDataChannel(l));
    dc = p.createDataChannel("ctl");
    const ch = dc;
    ch.onmessage = (e) => {
      let msg: Record<string, unknown> | null = null;
      try {
        msg = JSON.parse(String(e.data));
      } catch {
        // recorded raw
      }
      got.push({ at: Date.now(), raw: String(e.data), msg });
    };
    for (const l of opts.after ?? []) extra.push(p.createDataChannel(l));
    const opened = new Promise<void>((resolve) => (ch.onopen = () => resolve()));
    await p.setLocalDescription(await p.createOffer());
    await iceDone(p);
    const r = await fetch("/r/offer", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ pin, sdp: p.localDescription?.sdp ?? "" }),
    });
    const body = (await r.json().catch(() => ({}))) as { sdp?: string; error?: string };
    if (!r.ok || !body.sdp) return { ok: false, status: r.status, error: body.error };
    await p.setRemoteDescription({ type: "answer", sdp: body.sdp });
    await opened;
    return { ok: true, status: r.status };
  },
  send(m: unknown): boolean {
    if (dc?.readyState !== "open") return false;
    dc.send(typeof m === "string" ? m : JSON.stringify(m));
    return true;
  },
  sendBinary(n: number): void {
    dc?.send(new Uint8Array(n));
  },
  // Sends many messages in one go, as fast as the channel takes them.
  burst(m: unknown, n: number): void {
    const text = JSON.stringify(m);
    for (let i = 0; i < n; i++) dc?.send(text);
  },
  // The heartbeat of a held push-to-talk, every 300 ms.
  beats(on: boolean): void {
    clearInterval(beatT);
    if (on) beatT = setInterval(() => peer.send({ t: "beat" }), 300);
  },
  // Sends with the send time, for bounds measured against the application's serial record.
  sendTimed(m: unknown): number {
    peer.send(m);
    return Date.now();
  },
  state: () => ({ pc: pc?.connectionState ?? "none", dc: dc?.readyState ?? "none", extra: extra.map((c) => c.readyState) }),
  buffered: () => dc?.bufferedAmount ?? 0,
  closeChannel(): number {
    dc?.close();
    return Date.now();
  },
  close(): void {
    dc?.close();
    pc?.close();
  },
  of: (t: string) => got.filter((g) => g.msg?.t === t).map((g) => g.msg!),
};
export type PhonePeer = typeof peer;
(globalThis as unknown as { peer: PhonePeer }).peer = peer;
