// The assistant's dialog: six steps, fixed texts only (values go in as text or control values).

export const WIZ_STEPS = 6;

export const WIZ_TITLES = ["Willkommen bei Ravik Connect", "Eigene Station", "Verbindung zum Ravik", "Soundkarten", "QRZ und Dienste (freiwillig)", "Zusammenfassung"] as const;

export const WIZ_HTML = `<div id="wizDlg" class="dlg" hidden>
  <div class="dlgBox wizBox" role="dialog" aria-modal="true" aria-labelledby="wizTitle">
    <div class="dlgHead"><span id="wizStep"></span><button type="button" class="close" id="wizX" aria-label="Später einrichten">✕</button></div>
    <h2 id="wizTitle"></h2>
    <section class="wizPage" data-step="0">
      <p>Dieser Assistent richtet in wenigen Schritten das Wichtigste ein: Rufzeichen, Verbindung zum Ravik, Soundkarten und auf Wunsch QRZ, GridTracker und PSKReporter. Alles lässt sich später in den Einstellungen ändern.</p>
      <p id="wizEnv" class="wizNote"></p>
      <p><button type="button" class="wiringOpen">Verkabelung ansehen</button></p>
    </section>
    <section class="wizPage" data-step="1">
      <label class="row">Eigenes Rufzeichen <input type="text" id="wizCall" maxlength="12" autocomplete="off" spellcheck="false" placeholder="z. B. DL1ABC"></label>
      <label class="row">Eigener Locator <input type="text" id="wizGrid" maxlength="6" autocomplete="off" spellcheck="false" placeholder="z. B. JO62qm"></label>
      <p class="hint">Der Locator darf leer bleiben.</p>
      <p id="wizStationErr" class="wizErr" role="alert"></p>
    </section>
    <section class="wizPage" data-step="2">
      <p>Den Ravik einschalten und per USB anschließen, dann „Verbinden“ drücken und die Schnittstelle wählen.</p>
      <label class="row">Baudrate <select id="wizBaud"></select></label>
      <label class="row">CI-V-Adresse <select id="wizCiv"></select></label>
      <p class="hint">Die Baudrate muss zur Einstellung am Ravik passen.</p>
      <div class="row"><span id="wizConn" class="wizNote"></span><button type="button" id="wizConnect">Verbinden</button></div>
    </section>
    <section class="wizPage" data-step="3">
      <p>Der Ravik bringt eine USB-Soundkarte mit: ihr Eingang trägt den Empfang, ihr Ausgang den Sendeton. Chrome nennt die Geräte erst, wenn die Seite das Mikrofon benutzen darf.</p>
      <p><button type="button" id="wizDevs">Soundkarten anzeigen (Mikrofon-Freigabe)</button></p>
      <label class="row">Eingang vom Funkgerät <select id="wizIn"></select></label>
      <div class="wizLevel" title="Pegel am Eingang"><span id="wizLevelBar"></span></div>
      <label class="row">Ausgang zum Funkgerät <select id="wizOut"></select></label>
      <label class="row">PC-Mikrofon für SSB <select id="wizMic"></select></label>
    </section>
    <section class="wizPage" data-step="4">
      <label class="row">QRZ-Benutzername <input type="text" id="wizQrzUser" maxlength="20" autocomplete="off" spellcheck="false"></label>
      <label class="row">QRZ-Passwort <input type="password" id="wizQrzPass" maxlength="60" autocomplete="off"></label>
      <p class="hint">Das Passwort wird nur geschützt im Browser abgelegt und nie angezeigt.</p>
      <label class="sw"><input type="checkbox" id="wizGt"> Dekodierungen an GridTracker 2 weitergeben</label>
      <label class="sw"><input type="checkbox" id="wizPsk"> Empfangene Stationen an PSKReporter melden</label>
    </section>
    <section class="wizPage" data-step="5">
      <p>Das ist eingerichtet:</p>
      <dl id="wizSummary"></dl>
    </section>
    <div class="wizFoot">
      <button type="button" id="wizLater">Später einrichten</button>
      <span class="grow"></span>
      <button type="button" id="wizBack">Zurück</button>
      <button type="button" id="wizNext" class="primary">Weiter</button>
    </div>
  </div>
</div>`;
