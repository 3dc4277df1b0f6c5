// The radio strip of the operating views: frequency, band and mode, a band selection per view, LSB/USB,
// power, the small S row and TX/RX; in the SSB view a tuning knob beside the frequency.
import { el } from "../shell/dom";
import { onViewDraw } from "../shell";
import { BANDS, bandByName, bandLabel, bandOf, fmtHz, fmtLevel, KnobAngle, modeName } from "./bands";
import { bandClick, moveSlider, setRitHz, tuneStep } from "./controls";
import { onCat } from "./hooks";
import { connected } from "./queue";
import { setMode } from "./radio";
import { setCls, setHtml, setTxt } from "./redraw";
import { stripMeterHtml } from "./smeter";
import { state } from "./state";

export const STRIP_VIEWS: ReadonlySet<string> = new Set(["ft8", "ssb", "cw", "rtty", "sstv", "pn", "am"]);

export interface StripList {
  kind: string; // the list is rebuilt only when this changes
  items: ReadonlyArray<{ value: string; label: string }>;
  current: string | null; // the entry of the tuned band
  info?: string; // replaces the band label at the start of the info line
  pick: (value: string) => void;
}

// Until a view supplies its own list, the band plan's bands.
const planList = (): StripList => ({
  kind: "plan",
  items: BANDS.filter((b) => !b.cb).map((b) => ({ value: b.name, label: bandLabel(b) })),
  current: bandOf(state.freq)?.name ?? null,
  pick: (v) => {
    const b = bandByName(v);
    if (b) bandClick(b);
  },
});

const providers = new Map<string, () => StripList>();
export function setStripBands(view: string, provider: () => StripList): void {
  providers.set(view, provider);
}

let view = "console";
let builtKind = "";
let list: StripList | null = null;

const STRIP_HTML = () => `
<div id="devStrip" class="devstrip" hidden>
  <span class="devf"><span id="devFreq">—</span> <span class="unit">MHz</span></span>
  <span id="tuneKnob" class="knob" tabindex="0" role="slider" aria-label="Abstimmknopf" hidden><i></i></span>
  <span id="devLine" class="note"></span>
  <select id="devBand" aria-label="Band"></select>
  <button type="button" id="devLsb">LSB</button><button type="button" id="devUsb">USB</button>
  <label class="sl small">Leistung <input type="range" id="devTxp" min="5" max="100" step="5" value="100"><span id="devTxpVal" class="val">20 W</span></label>
  ${stripMeterHtml()}
  <span id="devTx" class="badge">RX</span>
</div>`;

export function renderDevice(): void {
  const strip = el("devStrip");
  if (!strip || strip.hidden) return;
  setTxt(el("devFreq"), fmtHz(state.freq));
  list = (providers.get(view) ?? planList)();
  const mode = state.digital ? (state.mode === 0x00 ? "L-D" : "U-D") : (modeName(state.mode) ?? "—");
  const b = bandOf(state.freq);
  const head = list.info ?? (b ? bandLabel(b) : "außer Band");
  setTxt(el("devLine"), head + " · " + mode + (connected() ? "" : " · nicht verbunden"));
  const sel = el<HTMLSelectElement>("devBand");
  if (sel) {
    if (builtKind !== list.kind) {
      builtKind = list.kind;
      setHtml(sel, '<option value="">–</option>' + list.items.map((i) => `<option value="${i.value}">${i.label}</option>`).join(""));
    }
    const want = list.current ?? "";
    if (document.activeElement !== sel && sel.value !== want) sel.value = want;
  }
  setCls(el("devLsb"), "lit", state.mode === 0x00);
  setCls(el("devUsb"), "lit", state.mode === 0x01);
  const main = el<HTMLInputElement>("txpSlider");
  const mine = el<HTMLInputElement>("devTxp");
  if (main && mine && document.activeElement !== mine && mine.value !== main.value) mine.value = main.value;
  setTxt(el("devTxpVal"), fmtLevel(Number(mine?.value ?? 100), true));
  const badge = el("devTx");
  setTxt(badge, state.tx ? "TX" : "RX");
  setCls(badge, "tx", state.tx);
}

// Moves the strip into the shown view, or hides it.
function place(v: string): void {
  view = v;
  const strip = el("devStrip");
  if (!strip) return;
  const host = el("view-" + v);
  if (!STRIP_VIEWS.has(v) || !host) {
    strip.hidden = true;
    return;
  }
  if (strip.parentElement !== host) host.prepend(strip);
  strip.hidden = false;
  el("tuneKnob")!.hidden = v !== "ssb";
  renderDevice();
}

// One step of the knob: the tuning step, or 10 Hz of RIT while RIT is on.
function knobStep(n: number): void {
  if (n === 0) return;
  if (state.ritOn) setRitHz(state.ritHz + 10 * n);
  else tuneStep(n);
  knobTurn += n;
  const k = el("tuneKnob")?.firstElementChild as HTMLElement | null;
  if (k) k.style.transform = "rotate(" + knobTurn * 12 + "deg)";
}
let knobTurn = 0;

function wireKnob(): void {
  const knob = el("tuneKnob");
  if (!knob) return;
  const angle = new KnobAngle();
  const deg = (e: PointerEvent) => {
    const r = knob.getBoundingClientRect();
    return (Math.atan2(e.clientY - (r.top + r.height / 2), e.clientX - (r.left + r.width / 2)) * 180) / Math.PI;
  };
  knob.addEventListener("wheel", (e) => {
    e.preventDefault();
    knobStep(e.deltaY < 0 ? 1 : e.deltaY > 0 ? -1 : 0);
  }, { passive: false });
  knob.addEventListener("keydown", (e) => {
    const n = e.key === "ArrowUp" || e.key === "ArrowRight" ? 1 : e.key === "ArrowDown" || e.key === "ArrowLeft" ? -1 : 0;
    if (!n) return;
    e.preventDefault();
    knobStep(n);
  });
  knob.addEventListener("pointerdown", (e) => {
    knob.setPointerCapture(e.pointerId);
    angle.start(deg(e));
  });
  knob.addEventListener("pointermove", (e) => knobStep(angle.move(deg(e))));
  const end = () => angle.end();
  knob.addEventListener("pointerup", end);
  knob.addEventListener("pointercancel", end);
}

export function buildStrip(): void {
  if (el("devStrip")) return;
  el("views")?.insertAdjacentHTML("afterbegin", STRIP_HTML());
}

export function wireStrip(): void {
  el<HTMLSelectElement>("devBand")?.addEventListener("change", (e) => {
    const v = (e.target as HTMLSelectElement).value;
    if (v && list) list.pick(v);
    (e.target as HTMLSelectElement).blur();
  });
  el("devLsb")?.addEventListener("click", () => setMode(0x00));
  el("devUsb")?.addEventListener("click", () => setMode(0x01));
  const mine = el<HTMLInputElement>("devTxp");
  // The strip's slider drives "Leistung", so both send and log the same way.
  mine?.addEventListener("input", () => {
    const main = el<HTMLInputElement>("txpSlider");
    if (!main) return;
    main.value = mine.value;
    main.dispatchEvent(new Event("input"));
  });
  mine?.addEventListener("change", () => moveSlider("txpSlider", Number(mine.value)));
  wireKnob();
  onViewDraw(place);
  onCat("renderDevice", renderDevice);
  onCat("renderFreq", renderDevice);
  onCat("renderMode", renderDevice);
}
