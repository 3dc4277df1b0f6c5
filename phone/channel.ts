// The live link objects: the control channel (sending drops messages while it is not open) and the microphone.
let dc: RTCDataChannel | null = null;
let mic: MediaStream | null = null;

export function setChannel(c: RTCDataChannel | null): void {
  dc = c;
}

export const currentChannel = (): RTCDataChannel | null => dc;

export const channelOpen = (): boolean => dc !== null && dc.readyState === "open";

export function send(msg: { t: string } & Record<string, unknown>): void {
  if (!dc || dc.readyState !== "open") return;
  try {
    dc.send(JSON.stringify(msg));
  } catch {
    // a channel closing under us; its close handler takes over
  }
}

export function setMic(s: MediaStream | null): void {
  mic = s;
}

export const micTracks = (): MediaStreamTrack[] => mic?.getAudioTracks() ?? [];
