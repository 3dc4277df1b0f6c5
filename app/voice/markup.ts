// The SSB view's markup: microphone chain, talk key, receive monitor and the voice keyer.
const slider = (id: string, label: string, min: number, max: number, step: number, val: number, unit: string) =>
  `<label class="voRow">${label} <input type="range" id="${id}" min="${min}" max="${max}" step="${step}" value="${val}"> <span id="${id}Val">${val}${unit}</span></label>`;

const EQ_CAPTION = ["Tiefen", "", "Mitten", "", "Höhen"];
const hzText = (f: number) => (f >= 1000 ? String(f / 1000).replace(".", ",") + " kHz" : f + " Hz");

const eqBand = (i: number, f: number) =>
  `<div class="voEqBand"><input type="range" id="voEq${i}" min="-12" max="12" step="1" value="0" orient="vertical" aria-label="${hzText(f)}"><span id="voEq${i}Val">0</span><small>${hzText(f)}</small><small>${EQ_CAPTION[i]}</small></div>`;

const slot = (i: number) => `<div class="rsSlot" data-slot="${i}">
  <input type="text" class="rsName" id="rsName${i}" maxlength="20">
  <button type="button" class="rsSend" id="rsSend${i}" title="F${i + 1}">▶ F${i + 1}</button>
  <button type="button" class="rsRec" id="rsRec${i}" title="Aufnehmen">●</button>
  <button type="button" class="rsHear" id="rsHear${i}">Anhören</button>
  <button type="button" class="rsSave" id="rsSave${i}">WAV ↓</button>
  <button type="button" class="rsLoad" id="rsLoad${i}">Datei ↑</button>
  <button type="button" class="rsDel" id="rsDel${i}">Löschen</button>
  <span class="rsLen" id="rsLen${i}"></span>
</div>`;

export function voiceHtml(eqFreqs: readonly number[]): string {
  return `<div class="voWrap">
<div class="voCol">
  <h3>Sprachbetrieb</h3>
  <div class="voRow"><button type="button" id="voEnable" class="voEnable">Sprachbetrieb einschalten</button></div>
  <div class="voRow"><label>Mikrofon <select id="voMic"><option value="">Standard-Mikrofon</option></select></label></div>
  <div class="voRow"><label>Zum Funkgerät <select id="voOut"><option value="">Standard-Ausgabe</option></select></label></div>
  ${slider("voGain", "Pegel", -20, 20, 1, 0, " dB")}
  ${slider("voComp", "Kompressor", 0, 100, 5, 40, " %")}
  <label class="voRow"><input type="checkbox" id="voFilter" checked> SSB-Filter 300–2700 Hz</label>
  <label class="voRow"><input type="checkbox" id="voLatch"> Einrasten: einmal drücken an, nochmal aus</label>
  <div class="voMeter"><div class="voMeterFill" id="voLevelFill"></div><span id="voMeterVal">—</span></div>
  <button type="button" id="voTalk" class="voTalk" disabled>SPRECHEN</button>
  <div class="voState" id="voState">Aus. Einschalten, dann Sprechtaste gedrückt halten (oder Leertaste).</div>
  <div class="voRow"><button type="button" id="qsoOpen">QSO loggen</button> <label><input type="checkbox" id="ctOn"> Contest-Nummern</label></div>
</div>
<div class="voCol">
  <h3>Equalizer</h3>
  <div class="voRow"><select id="voEqProf"><option value="flach">Flach</option><option value="dx">DX Punch</option><option value="rag">Ragchew</option><option value="own">Eigenes</option></select>
  <button type="button" id="voEqReset">Zurücksetzen</button></div>
  <div class="voEq">${eqFreqs.map((f, i) => eqBand(i, f)).join("")}</div>
  <h3>Empfang</h3>
  <label class="voRow"><input type="checkbox" id="voMon"> Empfang über PC-Lautsprecher mithören</label>
  <div class="voRow"><label>Vom Funkgerät <select id="voRxIn"><option value="">Standard-Eingang</option></select></label></div>
  ${slider("voMonVol", "Lautstärke", 0, 100, 1, 70, " %")}
  <label class="voRow"><input type="checkbox" id="voRxNb"> Störaustaster</label>
  ${slider("voRxNbThr", "Schwelle", 3, 20, 1, 8, "×")}
  <label class="voRow"><input type="checkbox" id="voRxNr"> Rauschunterdr.</label>
  ${slider("voRxNrStr", "Stärke", 5, 100, 5, 50, " %")}
  <div class="voRow"><button type="button" id="voRecSave" disabled>Letzte 60 s speichern</button></div>
</div>
<div class="voCol">
  <h3>Rufspeicher</h3>
  ${[0, 1, 2, 3].map(slot).join("")}
  <div class="voRow"><label><input type="checkbox" id="rsLoop"> Wdh.</label>
  <label>Pause <input type="number" id="rsPause" min="2" max="60" step="1" value="6"> s</label>
  <button type="button" id="rsStop">■ Stopp</button></div>
  <div class="rsStatus" id="rsStatus"></div>
  <input type="file" id="rsFile" accept="audio/*" hidden>
</div>
</div>`;
}

export const VOICE_CSS = `
.voWrap{display:flex;flex-wrap:wrap;gap:16px;padding:8px}
.voCol{flex:1 1 300px;min-width:280px;background:var(--panel,#1c2430);border-radius:8px;padding:10px}
.voCol h3{margin:2px 0 8px;font-size:15px}
.voRow{display:flex;align-items:center;gap:8px;margin:6px 0}
.voRow input[type=range]{flex:1}
.voTalk{width:100%;height:72px;font-size:22px;font-weight:700;margin:10px 0;border-radius:10px;background:#2d3b4f;color:#fff;border:2px solid #4a6078;touch-action:none;user-select:none}
.voTalk.keyed{background:#b3261e;border-color:#ff6b5e}
.voTalk:disabled{opacity:.45}
.voEnable.on{background:#2e7d32;color:#fff}
.voState{font-size:13px;opacity:.9;min-height:2.6em}
.voMeter{position:relative;height:14px;background:#0c1118;border-radius:7px;overflow:hidden}
.voMeterFill{position:absolute;left:0;top:0;bottom:0;width:100%;clip-path:inset(0 100% 0 0);background:linear-gradient(90deg,#2e7d32,#f9a825 80%,#c62828)}
.voMeter span{position:absolute;right:6px;top:-1px;font-size:11px}
.voMeter span.over{color:#ff5252;font-weight:700}
.voEq{display:flex;justify-content:space-between;gap:4px}
.voEqBand{display:flex;flex-direction:column;align-items:center;font-size:11px}
.voEqBand input{writing-mode:vertical-lr;direction:rtl;height:110px}
.rsSlot{display:flex;flex-wrap:wrap;gap:4px;align-items:center;margin:6px 0}
.rsSlot .rsName{width:92px}
.rsSlot button.playing{background:#b3261e;color:#fff}
.rsStatus{font-size:13px;min-height:2.6em}
.rsLen{font-size:11px;opacity:.8}
`;
