// Scripted application for phone tests: long-polls the helper, answers one offer with a tone track,
// sends whatever the test gives it and records every message of the phone with its arrival time.
export interface Received {
  at: number; // performance.timeOrigin + performance.now() at arrival
  m: Record<string, unknown>;
}

export interface AnswerOptions {
  rounds?: number; // polls before giving up (each up to 25 s at the helper)
  toneHz?: number; // receive audio sent to the phone; 0 sends no track
  label?: string; // accept only the channel of this label (default "ctl")
}

export interface AppPeerApi {
  answer(o?: AnswerOptions): Promise<{ from: string; ok: boolean }>;
  send(msg: unknown): void;
  sendRaw(text: string): void;
  received(): Received[];
  clear(): void;
  state(): { pc: string; dc: string };
  close(): void;
}

const ICE_WAIT_MS = 2500;
let pc: RTCPeerConnection | null = null;
let dc: RTCDataChannel | null = null;
let ctx: AudioContext | null = null;
const got: Received[] = [];

function gathered(conn: RTCPeerConnection): Promise<void> {
  return new Promise((resolve) => {
    if (conn.iceGatheringState === "complete") return resolve();
    const timer = setTimeout(resolve, ICE_WAIT_MS);
    conn.addEventListener("icegatheringstatechange", () => {
      if (conn.iceGatheringState === "complete") {
        clearTimeout(timer);
        resolve();
      }
    });
  });
}

async function answer(o: AnswerOptions = {}): Promise<{ from: string; ok: boolean }> {
  const rounds = o.rounds ?? 3;
  for (let i = 0; i < rounds; i++) {
    const offer = (await (await fetch("/remote/poll")).json()) as { id?: string; sdp?: string; from?: string };
    if (!offer.id || !offer.sdp) continue;
    pc?.close();
    const conn = (pc = new RTCPeerConnection({ iceServers: [] }));
    conn.addEventListener("datachannel", (e) => {
      if (e.channel.label !== (o.label ?? "ctl")) return;
      dc = e.channel;
      dc.addEventListener("message", (ev) => {
        let m: Record<string, unknown>;
        try {
          m = JSON.parse(String(ev.data)) as Record<string, unknown>;
        } catch {
          m = { raw: String(ev.data) };
        }
        got.push({ at: performance.timeOrigin + performance.now(), m });
      });
    });
    await conn.setRemoteDescription({ type: "offer", sdp: offer.sdp });
    if ((o.toneHz ?? 1000) > 0) {
      ctx ??= new AudioContext();
      const osc = ctx.createOscillator();
      osc.frequency.value = o.toneHz ?? 1000;
      const dest = ctx.createMediaStreamDestination();
      osc.connect(dest);
      osc.start();
      for (const t of dest.stream.getAudioTracks()) conn.addTrack(t, dest.stream);
    }
    await conn.setLocalDescription(await conn.createAnswer());
    await gathered(conn);
    const reply = await fetch("/remote/answer", {
      method: "POST",
      headers: { "Content-Type": "text/plain" },
      body: JSON.stringify({ id: offer.id, sdp: conn.localDescription?.sdp ?? "" }),
    });
    const r = (await reply.json()) as { ok?: boolean };
    return { from: offer.from ?? "", ok: r.ok === true };
  }
  return { from: "", ok: false };
}

const api: AppPeerApi = {
  answer,
  send: (msg) => dc?.readyState === "open" && dc.send(JSON.stringify(msg)),
  sendRaw: (text) => dc?.readyState === "open" && dc.send(text),
  received: () => got.slice(),
  clear: () => void (got.length = 0),
  state: () => ({ pc: pc?.connectionState ?? "none", dc: dc?.readyState ?? "none" }),
  close: () => {
    dc?.close();
    pc?.close();
  },
};
(globalThis as unknown as { peer: AppPeerApi }).peer = api;
