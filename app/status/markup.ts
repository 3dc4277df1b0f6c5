// Markup of the "Über" block additions and the static dialogs; fixed texts only.

export const ABOUT_HTML = `<label class="sw"><input type="checkbox" id="updOn"> Beim Start nach neuer Version suchen</label>
<div><button type="button" id="updNow">Jetzt nach neuer Version suchen</button>
<button type="button" id="newsAgain">Was ist neu?</button></div>
<p id="updNew" hidden></p>`;

export const DIALOGS_HTML = `<div id="newsDlg" class="dlg" hidden>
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
