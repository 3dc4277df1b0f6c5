// Markup of the "Über" block additions and the static dialogs; fixed texts only.

export const ABOUT_HTML = `<label class="sw"><input type="checkbox" id="updOn"> Beim Start nach neuer Version suchen</label>
<div><button type="button" id="updNow">Jetzt nach neuer Version suchen</button>
<button type="button" id="newsAgain">Was ist neu?</button></div>
<p id="updNew" hidden></p>
<div><button type="button" id="wizAgain">Einrichtung erneut starten</button>
<button type="button" class="wiringOpen">Verkabelung</button></div>
<p id="gpuLine" class="hint"></p>`;

const box = (x: number, y: number, w: number, label: string, sub = ""): string =>
  `<rect x="${x}" y="${y}" width="${w}" height="56" rx="6"/><text x="${x + w / 2}" y="${y + (sub ? 24 : 33)}">${label}</text>` +
  (sub ? `<text class="sub" x="${x + w / 2}" y="${y + 42}">${sub}</text>` : "");
const wire = (x1: number, x2: number, y: number, label: string): string =>
  `<line x1="${x1}" y1="${y}" x2="${x2}" y2="${y}"/><text class="sub" x="${(x1 + x2) / 2}" y="${y - 8}">${label}</text>`;

// The Ravik's ACC port to the DE-19 interface and its I/Q output to a stereo sound card, both by USB to the PC.
const WIRING_SVG = `<svg class="wiring" viewBox="0 0 760 250" role="img" aria-label="Verkabelung: Ravik über ACC und DE-19 sowie über I/Q und Stereo-Soundkarte per USB am PC">
  <g class="boxes">${box(10, 20, 150, "Ravik", "ACC-Buchse")}${box(10, 170, 150, "Ravik", "I/Q-Ausgang")}${box(300, 20, 160, "DE-19", "Interface")}${box(300, 170, 160, "Stereo-Soundkarte", "Line-Eingang")}${box(600, 95, 150, "PC", "USB")}</g>
  <g class="wires">${wire(160, 300, 48, "ACC-Kabel")}${wire(160, 300, 198, "Klinkenkabel (Stereo)")}
  <polyline points="460,48 530,48 530,115 600,115"/><text class="sub" x="530" y="40">USB</text>
  <polyline points="460,198 530,198 530,135 600,135"/><text class="sub" x="530" y="216">USB</text></g>
</svg>`;

export const DIALOGS_HTML = `<div id="wiringDlg" class="dlg" hidden>
  <div class="dlgBox" role="dialog" aria-label="Verkabelung">
    <div class="dlgHead"><span>Verkabelung</span><button type="button" class="close" aria-label="Schließen">✕</button></div>
    ${WIRING_SVG}
    <div class="dlgFoot">Das DE-19 trägt CAT-Befehle und Ton zum Ravik; die Stereo-Soundkarte nimmt das I/Q-Signal für das Panorama auf.</div>
  </div>
</div>
<div id="newsDlg" class="dlg" hidden>
  <div class="dlgBox" role="dialog" aria-label="Was ist neu?">
    <div class="dlgHead"><span id="newsHead"></span><button type="button" class="close" aria-label="Schließen">✕</button></div>
    <ul id="newsList"></ul>
    <div class="dlgFoot"><button type="button" data-close>Alles klar</button></div>
  </div>
</div>
<div id="keysDlg" class="dlg" hidden>
  <div class="dlgBox" role="dialog" aria-label="Tastenkürzel und Maus">
    <div class="dlgHead"><span>Tastenkürzel und Maus</span><button type="button" class="close" aria-label="Schließen">✕</button></div>
    <table class="keys">
      <tr><td>Esc</td><td>Fenster und Dialoge schließen</td></tr>
      <tr><td>Mausrad auf der Frequenz</td><td>Frequenz in Schritten ändern</td></tr>
      <tr><td>Klick in den Wasserfall</td><td>Ton- bzw. Empfangsfrequenz setzen</td></tr>
      <tr><td>Doppelklick auf eine Spaltenkante</td><td>Spaltenbreite zurücksetzen</td></tr>
      <tr><td>Rechtsklick auf eine Logzeile</td><td>Menü der Zeile</td></tr>
    </table>
  </div>
</div>`;
