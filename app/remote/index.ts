// The remote session with the phone: the only door. The shell registers it; the voice chain and the
// settings panel reach it through the hooks wired here.
import { el, onSettingsBlockOpen, onStart } from "../shell";
import { BLOCK_HTML, renderBlock } from "./block";
import { micCaption, micChosen, remoteMicOption, remoteMicReady, wireMic } from "./mic";
import { loadPin, remote, remoteConfigure, remoteHangup, remoteNewPin, remoteSwitch, ui } from "./session";

export {
  remote, remoteConfigure, remotePoll, remoteAccept, remoteHangup, remoteSend, remotePttOn, remotePttOff, remoteTune, remoteStatus,
  remoteWf, remoteViews, remoteViewName, REMOTE_MIC, REMOTE_VIEW_NAMES, TXT as REMOTE_TEXTS,
} from "./session";
export { REMOTE_CTL, REMOTE_SL, REMOTE_VIEWS, intake, type Action } from "./intake";
export { remoteMicOption, remoteMicReady } from "./mic";
export { setRemoteFeeds, type PanoramaFeed, type BroadcastFeed, type PskFeed } from "./providers";
export { qrDraw, qrMake } from "./qr";

const CONFIG_DELAY_MS = 1500;

export function remoteRender(err?: string): void {
  const s = remote.cur;
  renderBlock(
    err,
    s && s.pc.connectionState === "connected"
      ? { name: s.name, from: s.from, connected: true, pttOn: s.pttOn, phoneMic: micChosen() }
      : null,
  );
}

export function registerRemote(): void {
  onStart("basics", "Fernbedienung", () => {
    el("setAbout")?.insertAdjacentHTML("beforebegin", BLOCK_HTML);
  });
  onStart("subsystems", "Fernbedienung", () => {
    ui.render = remoteRender;
    ui.micReady = remoteMicReady;
    ui.micGone = () => remoteMicOption();
    ui.micChosen = micChosen;
    ui.micCaption = micCaption;
    wireMic(() => remoteRender());
    loadPin();
    el("remoteOn")?.addEventListener("change", () => remoteSwitch(!!el<HTMLInputElement>("remoteOn")?.checked));
    el("remotePinNew")?.addEventListener("click", remoteNewPin);
    onSettingsBlockOpen("Fernbedienung", () => remoteRender());
    // Leaving the page ends the session, so the phone's key is released with it.
    window.addEventListener("pagehide", remoteHangup);
    remoteRender();
    if (remote.on) setTimeout(() => void remoteConfigure(), CONFIG_DELAY_MS);
  });
}
