// Markup of the FT8/FT4 view: decoder row, waterfall, transmit block and the decode list.

export const FTX_HTML = `
<section class="mod fold ftxMod" id="ftxMod" data-fold-default="0">
  <h4 class="cap">FT8 / FT4</h4>
  <div class="body">
    <div class="ftxRow">
      <button type="button" id="ftxOnBtn">Dekoder starten</button>
      <span class="seg"><button type="button" id="ftxMode8" data-mode="ft8">FT8</button><button type="button" id="ftxMode4" data-mode="ft4">FT4</button></span>
      <label>Eingang <select id="ftxDevice"></select></label>
      <label>Pegel <input type="range" id="ftxInGain" min="-20" max="20" step="1" value="0"></label>
      <span class="lvl"><span id="ftxLevelFill" class="fill"></span></span>
    </div>
    <div class="ftxRow"><span id="ftxStatus" class="ftxStatus">Dekoder aus.</span><span class="bar"><span id="ftxBar"></span></span></div>
    <div class="ftxWfBox" id="ftxWfBox"><canvas id="ftxWf" width="1400" height="150"></canvas><div id="ftxMarks" class="ftxMarks"></div></div>
    <div class="ftxWfGrip" id="ftxWfGrip" title="Höhe ziehen"></div>
    <div class="ftxTx">
      <div class="ftxRow">
        <button type="button" id="txArmBtn">Senden freigeben</button>
        <button type="button" id="txAutoCqBtn">Auto-CQ</button>
        <button type="button" id="txStopBtn" class="danger">Stopp</button>
        <span class="seg"><button type="button" id="txPer0">1. Durchgang</button><button type="button" id="txPer1">2. Durchgang</button></span>
        <label>TX <input type="number" id="txHz" min="200" max="2950" step="10" value="1500"> Hz</label>
        <button type="button" id="txGapBtn">Gap suchen</button>
        <label>Ausgang <select id="txDevice"></select></label>
        <label>Sendepegel <input type="range" id="txLevel" min="1" max="100" value="40"> <span id="txLevelDb"></span></label>
      </div>
      <div class="ftxRow">
        <label>Station <input type="text" id="txDx" size="10" autocomplete="off" spellcheck="false"></label>
        <label>Locator <input type="text" id="txDxGrid" size="5" autocomplete="off" spellcheck="false"></label>
        <label>Rapport <input type="number" id="txRpt" min="-30" max="30" value="-10"></label>
      </div>
      <div class="ftxMsgs" id="txMsgs"></div>
      <div id="txStatus" class="ftxStatus"></div>
    </div>
    <div class="ftxRow">
      <label class="sw"><input type="checkbox" id="ftxCqOnly"> Nur CQ</label>
      <button type="button" id="ftxClear">Liste leeren</button>
    </div>
    <div class="ftxListBox"><table id="ftxList" class="ftxList"><thead><tr><th>UTC</th><th>dB</th><th>DT</th><th>Hz</th><th>km</th><th>Land</th><th>Meldung</th></tr></thead><tbody></tbody></table></div>
  </div>
</section>`;

export const FTX_CSS = `
.ftxRow{display:flex;flex-wrap:wrap;gap:.5em;align-items:center;margin:.3em 0}
.ftxRow .seg button.on,#ftxOnBtn.on,#txArmBtn.on,#txAutoCqBtn.on{background:#2a6;color:#fff}
.ftxRow .lvl{display:inline-block;width:90px;height:8px;background:#222;position:relative}
.ftxRow .lvl .fill{position:absolute;inset:0;background:linear-gradient(90deg,#2a6 0 70%,#db3 70% 90%,#d33 90%);clip-path:inset(0 100% 0 0)}
.ftxRow .bar{flex:1;height:4px;background:#333;min-width:80px}
#ftxBar{display:block;height:100%;width:0;background:#48c}
.ftxWfBox{position:relative;height:150px;background:#071430}
.ftxWfGrip{height:6px;cursor:ns-resize;background:#223}
#ftxWf{width:100%;height:100%;display:block;image-rendering:pixelated}
.ftxMarks{position:absolute;inset:0;pointer-events:none}
.ftxMarks span{position:absolute;font:11px monospace;color:#fff;background:#0008;padding:0 2px;pointer-events:auto;cursor:pointer;white-space:nowrap}
.ftxMsgs{display:grid;grid-template-columns:repeat(3,1fr);gap:.3em}
.ftxMsgs button{text-align:left;font-family:monospace}
.ftxMsgs button.on{outline:2px solid #2a6}
.ftxListBox{max-height:420px;overflow:auto}
.ftxList{width:100%;border-collapse:collapse;font:13px monospace}
.ftxList td,.ftxList th{padding:1px 6px;text-align:left;white-space:nowrap}
.ftxList tr.sep td{background:#223;color:#aac;font-size:11px}
.ftxList tr.cq td{background:#12351c}
.ftxList tr.end td{color:#999}
.ftxList tr.strong td:nth-child(2){color:#6f6}
.ftxList tr.me td{background:#4a2020}
.ftxList tr.tx td{background:#402a10}
.ftxList tr.hide{display:none}
.ftxList .call{color:#ffd27a}
.ftxList .neu{color:#f66;font-weight:bold;margin-left:4px}
.ftxList .flag{display:inline-block;width:16px;height:12px;margin-right:4px;vertical-align:-1px;background-repeat:no-repeat}
`;
