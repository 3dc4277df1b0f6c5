// The console view: receiver and transmitter switches and sliders, each driving one control at the PC.
import { send } from "./channel";
import { $, vibrate } from "./dom";

const SEND_MS = 120; // a slider sends once the finger rests
const HOLD_MS = 1500; // and the status leaves it alone a while longer

type Item =
  | { kind: "btn"; label: string; id: string; state?: string }
  | { kind: "seg"; label: string; opts: Array<{ label: string; state: string | number; msg: () => void; id: string }>; state: string }
  | { kind: "sl"; label: string; id: string; min: number; max: number; step: number; state: string; fmt: (v: number) => string };

const sign = (v: number) => (v > 0 ? `+${v}` : v < 0 ? `−${-v}` : "0");
const ctl = (id: string) => () => send({ t: "ctl", id });

export const CONSOLE: ReadonlyArray<{ title: string; items: Item[] }> = [
  {
    title: "Empfang",
    items: [
      { kind: "btn", label: "PRE", id: "btnPre", state: "pre" },
      { kind: "btn", label: "ATT", id: "btnAtt", state: "att" },
      { kind: "btn", label: "NB", id: "btnNb", state: "nb" },
      { kind: "btn", label: "SQL", id: "btnSql", state: "sqlOn" },
      {
        kind: "seg",
        label: "AGC",
        state: "agc",
        opts: ["Aus", "Schnell", "Mittel", "Lang"].map((label, i) => ({
          label,
          state: i,
          id: `agc${i}`,
          msg: () => send({ t: "agc", v: `0${i}` }),
        })),
      },
      { kind: "sl", label: "Squelch", id: "sqlSlider", min: 0, max: 100, step: 1, state: "sql", fmt: String },
      { kind: "sl", label: "NB-Pegel", id: "nbSlider", min: 0, max: 100, step: 1, state: "nbl", fmt: String },
    ],
  },
  {
    title: "Senden",
    items: [
      {
        kind: "sl",
        label: "Leistung",
        id: "txpSlider",
        min: 5,
        max: 100,
        step: 5,
        state: "txp",
        fmt: (v) => `${Math.max(1, Math.round((v / 100) * 20))} W`,
      },
      { kind: "btn", label: "Tuner an/aus", id: "btnTuner", state: "tuner" },
    ],
  },
  {
    title: "VFO, Split und RIT",
    items: [
      {
        kind: "seg",
        label: "",
        state: "vfo",
        opts: [
          { label: "VFO A", state: "A", id: "btnVfoA", msg: ctl("btnVfoA") },
          { label: "VFO B", state: "B", id: "btnVfoB", msg: ctl("btnVfoB") },
        ],
      },
      { kind: "btn", label: "A⇄B", id: "btnVfoSwap" },
      { kind: "btn", label: "A=B", id: "btnVfoEqual" },
      { kind: "btn", label: "Split", id: "btnSplit", state: "split" },
      { kind: "btn", label: "RIT", id: "btnRit", state: "rit" },
      { kind: "btn", label: "RIT 0", id: "btnRitZero" },
      { kind: "sl", label: "RIT", id: "ritSlider", min: -1000, max: 1000, step: 10, state: "ritHz", fmt: (v) => `${sign(v)} Hz` },
    ],
  },
];

interface Slider {
  input: HTMLInputElement;
  out: HTMLElement;
  fmt: (v: number) => string;
  state: string;
  movedAt: number;
  timer: ReturnType<typeof setTimeout> | null;
}

const toggles: Array<{ el: HTMLElement; state: string; is: (v: unknown) => boolean }> = [];
const sliders: Slider[] = [];
const controls: Array<HTMLButtonElement | HTMLInputElement> = [];

function button(label: string, id: string, press: () => void): HTMLButtonElement {
  const b = document.createElement("button");
  b.type = "button";
  b.id = `c-${id}`;
  b.append(Object.assign(document.createElement("i"), { className: "led" }), label);
  b.addEventListener("click", () => {
    if (b.disabled) return;
    vibrate(8);
    press();
  });
  controls.push(b);
  return b;
}

export function initConsole(): void {
  const box = $("console");
  for (const g of CONSOLE) {
    const sec = document.createElement("section");
    const h = document.createElement("h3");
    h.textContent = g.title;
    sec.append(h);
    box.append(sec);
    // consecutive buttons share one row
    const row = () => {
      const last = sec.lastElementChild;
      if (last?.classList.contains("cbtns")) return last;
      const r = document.createElement("div");
      r.className = "cbtns";
      return sec.appendChild(r);
    };
    for (const it of g.items) {
      if (it.kind === "btn") {
        const b = button(it.label, it.id, ctl(it.id));
        if (it.state) toggles.push({ el: b, state: it.state, is: (v) => v === true });
        row().append(b);
      } else if (it.kind === "seg") {
        if (it.label) {
          const cap = document.createElement("div");
          cap.className = "segCap";
          cap.textContent = it.label;
          sec.append(cap);
        }
        const seg = document.createElement("div");
        seg.className = "seg";
        for (const o of it.opts) {
          const b = button(o.label, o.id, o.msg);
          toggles.push({ el: b, state: it.state, is: (v) => v === o.state || (it.state === "vfo" && o.state === "A" && v !== "B") });
          seg.append(b);
        }
        sec.append(seg);
      } else {
        const lab = document.createElement("label");
        lab.className = "csl";
        const name = document.createElement("span");
        name.textContent = it.label;
        const input = document.createElement("input");
        Object.assign(input, { type: "range", id: `c-${it.id}`, min: String(it.min), max: String(it.max), step: String(it.step) });
        input.value = String(it.min < 0 ? 0 : it.min);
        const out = document.createElement("output");
        out.textContent = it.fmt(Number(input.value));
        lab.append(name, input, out);
        sec.append(lab);
        const s: Slider = { input, out, fmt: it.fmt, state: it.state, movedAt: -Infinity, timer: null };
        input.addEventListener("input", () => {
          s.movedAt = performance.now();
          out.textContent = it.fmt(Number(input.value));
          if (s.timer !== null) clearTimeout(s.timer);
          s.timer = setTimeout(() => {
            s.timer = null;
            send({ t: "sl", id: it.id, v: Number(input.value) });
          }, SEND_MS);
        });
        sliders.push(s);
        controls.push(input);
      }
    }
  }
}

export function consoleState(con: Record<string, unknown>, enabled: boolean): void {
  for (const t of toggles) t.el.classList.toggle("on", t.is(con[t.state]));
  const now = performance.now();
  for (const s of sliders) {
    const v = con[s.state];
    if (typeof v !== "number" || !Number.isFinite(v) || s.timer !== null || now - s.movedAt < HOLD_MS) continue;
    s.input.value = String(v);
    s.out.textContent = s.fmt(Number(s.input.value));
  }
  consoleEnabled(enabled);
}

export function consoleEnabled(enabled: boolean): void {
  for (const c of controls) c.disabled = !enabled;
}
