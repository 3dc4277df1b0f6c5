// Markup of the settings block "Sicherung" and the reminder dialog; fixed texts only.

export const BLOCK_HTML = `<section class="setBlock" id="setBackup">
  <h3>Sicherung</h3>
  <div class="blk">
    <button type="button" id="bkSave">Sicherung speichern</button>
    <button type="button" id="bkLoad">Sicherung laden …</button>
    <input type="file" id="bkFile" accept=".json,application/json" hidden>
    <p id="bkInfo" class="bkInfo"></p>
    <div id="bkAsk" hidden>
      <button type="button" id="bkGo" class="danger">Jetzt wiederherstellen (ersetzt alles)</button>
      <button type="button" id="bkCancel">Abbrechen</button>
    </div>
  </div>
</section>`;

export const REMIND_HTML = `<div id="bkRemind" class="dlg" hidden>
  <div class="dlgBox" role="dialog" aria-label="Zeit für eine Sicherung">
    <div class="dlgHead"><span>Zeit für eine Sicherung</span><button type="button" class="close" aria-label="Schließen">✕</button></div>
    <p id="bkRemindText"></p>
    <div class="dlgFoot"><button type="button" id="bkLater">Später</button> <button type="button" id="bkNow">Jetzt sichern</button></div>
  </div>
</div>`;
