// What the panorama, the broadcast view and the PSK Reporter view hand to the session; until
// those parts register, each provider gives nothing and the session runs without it.
import type { PnSource } from "./rows";

export interface PanoramaFeed {
  running(): boolean;
  hasDevice(): boolean;
  start(): void;
  settling(): boolean; // retuned and not yet settled
  source(phoneZoom: number | null): PnSource | null; // null below 4,096 samples or without a rate
  rate(): number | null;
}

export interface BroadcastFeed {
  bands(): Array<{ n: string; l: string; lo: number; hi: number }>;
  bandAt(hz: number): { n: string; l: string } | null; // edges widened by 2,500 Hz
  go(key: string): void;
  nowText(hz: number): string;
  list(hz: number): { key: string; msg: Record<string, unknown> } | null; // change key and bcl message
  nr(): HTMLInputElement | null;
  iq(): { ensure(): Promise<MediaStream | null>; release(): void; mode(): string } | null;
}

export interface PskFeed {
  message(): Record<string, unknown> | null; // the psk message while the view shows data for the phone
  choose(src?: string, span?: string, band?: string): void;
}

export const feeds: { pn: PanoramaFeed | null; bc: BroadcastFeed | null; psk: PskFeed | null } = { pn: null, bc: null, psk: null };

export function setRemoteFeeds(f: Partial<typeof feeds>): void {
  Object.assign(feeds, f);
}
