// The settings block "Fernbedienung (Mobiltelefon im Heimnetz)": switch, PIN, QR code, addresses, state.
import { el } from "../shell";
import { qrDraw } from "./qr";
import { remote } from "./session";

export const BLOCK_HTML = `
<section class="setBlock" id="setRemote">
  <h3>Fernbedienung (Mobiltelefon im Heimnetz)</h3>
  <div class="blk">
    <p class="note">Mit dem Mobiltelefon oder Tablet im selben WLAN: Empfangston hören, über das Mikrofon des Mobiltelefons sprechen, PTT-Knopf, Frequenz und S-Meter. Braucht den Helfer (Ravik.exe). QR-Code scannen, beim ersten Mal die Zertifikatswarnung bestätigen („Erweitert → Weiter“), auf „Verbinden“ tippen.</p>
    <p class="warn"><b>Wichtig:</b> Die Fernbedienung nur benutzen, wenn du direkt beim Funkgerät bist und es jederzeit unter Kontrolle hast – nie unbeaufsichtigt senden. Du bist für jede Aussendung verantwortlich, wie am Gerät selbst.</p>
    <p class="note"><b>Sperre eingebaut:</b> Steuern geht nur mit Geräten, die direkt im selben Heimnetz (WLAN/LAN) wie dieser PC hängen. Über das Internet, das Mobilfunknetz oder ein VPN (auch FRITZ!Box-VPN, WireGuard, Tailscale) ist die Fernbedienung gesperrt – das Mobiltelefon zeigt dann nur eine Hinweisseite.</p>
    <div class="row"><span>Fernbedienung</span><label class="sw"><input type="checkbox" id="remoteOn" style="width:auto"> im Heimnetz erlauben</label></div>
    <div class="row"><span>PIN</span><span><b id="remotePin"></b> <button type="button" id="remotePinNew" title="Neue PIN erzeugen (verbundene Mobiltelefone müssen neu verbinden)">Neue PIN</button></span></div>
    <div id="remoteBox" hidden>
      <canvas id="remoteQr" width="200" height="200" title="Mit der Kamera des Mobiltelefons scannen"
        style="width:168px;height:168px;image-rendering:pixelated;background:#fff;display:block"></canvas>
      <div id="remoteUrl"></div>
      <div id="remoteState" class="note"></div>
    </div>
  </div>
</section>`;

export interface BlockState {
  name: string;
  from: string;
  connected: boolean;
  pttOn: boolean;
  phoneMic: boolean;
}

export function stateText(b: BlockState | null): string {
  if (!b || !b.connected) return "Kein Mobiltelefon verbunden.";
  const mic = b.phoneMic
    ? "Mikrofon vom " + b.name
    : "PC-Mikrofon – für die Stimme vom " + b.name + " im Sprachbetrieb „Verbundenes " + b.name + "“ wählen";
  return b.name + " verbunden (" + b.from + ")" + (b.pttOn ? " – sendet" : "") + ". Sendeton: " + mic + ". Senden nur in SSB.";
}

// Texts from the helper or the phone go in as text, never as markup.
export function renderBlock(err: string | undefined, b: BlockState | null): void {
  const pin = el("remotePin");
  if (pin && pin.textContent !== remote.pin) pin.textContent = remote.pin;
  const on = el<HTMLInputElement>("remoteOn");
  if (on) on.checked = remote.on;
  const box = el("remoteBox");
  if (box) box.hidden = !remote.on;
  const url = el("remoteUrl");
  if (url) {
    url.replaceChildren();
    if (err) {
      const e = document.createElement("b");
      e.style.color = "var(--bad, #e5534b)";
      e.textContent = err;
      url.append(e);
    } else if (remote.urls.length) {
      for (const u of remote.urls) {
        const line = document.createElement("b");
        line.style.display = "block";
        line.textContent = u;
        url.append(line);
      }
    } else url.textContent = "Kein Heimnetz gefunden (WLAN/LAN-Verbindung des PC?).";
  }
  const qr = el<HTMLCanvasElement>("remoteQr");
  if (qr) {
    let shown = false;
    if (!err && remote.urls.length && remote.on) {
      try {
        qrDraw(qr, remote.urls[0] + "#pin=" + remote.pin);
        shown = true;
      } catch {
        // too long for a QR code
      }
    }
    qr.style.display = shown ? "block" : "none";
  }
  const st = el("remoteState");
  const t = stateText(b);
  if (st && st.textContent !== t) st.textContent = t;
}
