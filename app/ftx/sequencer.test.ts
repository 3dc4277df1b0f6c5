import assert from "node:assert/strict";
import { test } from "node:test";
import { txText } from "./messages";
import { makeSequencer, type SeqEntry, type SeqState } from "./sequencer";

const DIAL = 14_074_000;

function rig(o: { call?: string; armed?: boolean; autoCq?: boolean; qrzKey?: boolean; qrzAuto?: boolean; refuse?: boolean } = {}) {
  const call = o.call ?? "DL9XYZ";
  const tx: SeqState = {
    enabled: o.armed ?? true, autoCq: o.autoCq ?? false, period: 0, hz: 1200, dx: "", dxGrid: "", rpt: -10, rptRcvd: null,
    next: 6, tries: 0, logged: false, scheduled: null, slotTx: null, sending: false, text: "", lastDx: "", lastDxGrid: "",
  };
  const out = { entries: [] as SeqEntry[], logs: [] as string[], toasts: [] as string[], calls: [] as string[], uploads: 0, audio: false, radioTx: false };
  const message = (no: number) => txText(no, { call, grid: "JO62qm", dx: tx.dx, rpt: tx.rpt });
  const seq = makeSequencer({
    tx,
    myCall: () => call,
    myGrid: () => "JO62qm",
    mode: () => "FT8",
    dial: () => DIAL,
    now: () => Date.UTC(2026, 11, 16, 12, 0, 0),
    slotNow: () => 41,
    message,
    arm: async () => (tx.enabled = !o.refuse),
    disarm: () => (tx.enabled = false),
    decoding: () => true,
    halt: (keep) => {
      out.calls.push("halt " + keep);
      tx.sending = false;
      tx.scheduled = null;
    },
    schedule: (k) => {
      out.calls.push("schedule " + k);
      tx.scheduled = k;
    },
    runScheduler: () => out.calls.push("tick"),
    audioBegun: () => out.audio,
    refresh: () => out.calls.push("refresh"),
    radioTx: () => out.radioTx,
    pttOff: () => out.calls.push("ptt off"),
    logAdd: (e) => (out.entries.push(e), true),
    qrzKey: () => o.qrzKey ?? false,
    qrzAuto: () => o.qrzAuto ?? false,
    qrzUpload: () => out.uploads++,
    show: (i) => out.calls.push("show " + i.call),
    savePeriod: (p) => out.calls.push("period " + p),
    userAction: () => {},
    render: () => {},
    log: (t) => out.logs.push(t),
    toast: (t) => out.toasts.push(t),
  });
  const now = () => (tx.enabled ? message(tx.next) : "");
  return { tx, out, seq, now };
}

// A step: decodes of a cycle ([text, snr] pairs), a finished send of message n, or a call from a row.
type Step = { dec: Array<[string, number]> } | { sent: number } | { row: [string, number, number] };

interface Case {
  name: string;
  opts?: Parameters<typeof rig>[0];
  steps: Step[];
  next: string; // what goes out next ("" = nothing, disarmed)
  dx?: string;
  grid?: string;
  entries?: Array<Partial<SeqEntry>>;
  logs?: string[]; // each must be present
  toasts?: string[];
}

const cases: Case[] = [
  { name: "CQ answered with a locator", steps: [{ dec: [["DL9XYZ K1ABC FN31", -12]] }], next: "K1ABC DL9XYZ -12", dx: "K1ABC", grid: "FN31",
    logs: ["Anruf von K1ABC (-12 dB) – antworte."] },
  { name: "CQ answered with a report", steps: [{ dec: [["DL9XYZ K1ABC -05", -8.4]] }], next: "K1ABC DL9XYZ R-08", dx: "K1ABC", entries: [] },
  { name: "row CQ, report, RR73", steps: [{ row: ["CQ K1ABC FN31", -15, 41] }, { sent: 1 }, { dec: [["DL9XYZ K1ABC -09", -14]] }, { sent: 3 },
      { dec: [["DL9XYZ K1ABC RR73", -13]] }, { sent: 5 }], next: "", dx: "",
    entries: [{ call: "K1ABC", grid: "FN31", sent: "-14", rcvd: "-09", mode: "FT8", freq: DIAL + 1200, my: "DL9XYZ", myGrid: "JO62qm" }],
    logs: ["QSO geloggt: K1ABC FN31 FT8 14.075200 MHz, gesendet -14, erhalten -09", "QSO-Abfolge beendet, Senden ausgeschaltet."],
    toasts: ["QSO mit K1ABC geloggt."] },
  { name: "row CQ, report, RRR", steps: [{ row: ["CQ K1ABC FN31", -15, 41] }, { dec: [["DL9XYZ K1ABC -09", -14]] }, { dec: [["DL9XYZ K1ABC RRR", -13]] }],
    next: "K1ABC DL9XYZ 73", entries: [{ call: "K1ABC", rcvd: "-09" }] },
  { name: "73 right after Tx3", steps: [{ row: ["CQ K1ABC FN31", -15, 41] }, { dec: [["DL9XYZ K1ABC -09", -14]] }, { sent: 3 }, { dec: [["DL9XYZ K1ABC 73", -13]] }],
    next: "", dx: "", entries: [{ call: "K1ABC" }] },
  { name: "R-07 logs at once, the later 73 adds nothing, a repeated R-07 gets RR73 again",
    steps: [{ dec: [["DL9XYZ K1ABC FN31", -12]] }, { sent: 2 }, { dec: [["DL9XYZ K1ABC R-07", -11]] }, { sent: 4 }, { dec: [["DL9XYZ K1ABC 73", -11]] },
      { dec: [["DL9XYZ K1ABC R-07", -11]] }],
    opts: { autoCq: true }, next: "K1ABC DL9XYZ RR73", dx: "K1ABC", grid: "FN31", entries: [{ call: "K1ABC", rcvd: "-07", sent: "-12" }] },
  { name: "R-report logs before our RR73 went out", steps: [{ dec: [["DL9XYZ K1ABC FN31", -12]] }, { dec: [["DL9XYZ K1ABC R-07", -11]] }],
    next: "K1ABC DL9XYZ RR73", entries: [{ call: "K1ABC" }] },
  { name: "six Tx2 unanswered, without Auto-CQ", steps: [{ dec: [["DL9XYZ K1ABC FN31", -12]] }, ...Array<Step>(6).fill({ sent: 2 })], next: "", dx: "",
    toasts: ["K1ABC antwortet nicht – Anruf beendet."], logs: ["Keine Antwort von K1ABC, Anruf beendet.", "QSO-Abfolge beendet, Senden ausgeschaltet."] },
  { name: "five Tx2 unanswered go on", steps: [{ dec: [["DL9XYZ K1ABC FN31", -12]] }, ...Array<Step>(5).fill({ sent: 2 })], next: "K1ABC DL9XYZ -12" },
  { name: "given up with Auto-CQ, then the R-report logs it once", opts: { autoCq: true },
    steps: [{ dec: [["DL9XYZ K1ABC FN31", -12]] }, ...Array<Step>(6).fill({ sent: 2 }), { sent: 6 }, { dec: [["DL9XYZ K1ABC R-10", -12]] }, { sent: 4 },
      { dec: [["DL9XYZ K1ABC R-10", -12]] }],
    next: "K1ABC DL9XYZ RR73", entries: [{ call: "K1ABC", grid: "FN31", rcvd: "-10" }] },
  { name: "CQ goes on sending without a limit", opts: { autoCq: true }, steps: Array<Step>(8).fill({ sent: 6 }), next: "CQ DL9XYZ JO62" },
  { name: "two callers: the stronger", steps: [{ dec: [["DL9XYZ K1ABC FN31", -15], ["DL9XYZ G2BBB IO91", -3]] }], next: "G2BBB DL9XYZ -03", dx: "G2BBB" },
  { name: "tail-ender ignored during the contact, answered afterwards", opts: { autoCq: true },
    steps: [{ dec: [["DL9XYZ K1ABC FN31", -12]] }, { dec: [["DL9XYZ G2BBB IO91", 0], ["DL9XYZ K1ABC R-07", -12]] }, { sent: 4 },
      { dec: [["DL9XYZ G2BBB IO91", -2]] }],
    next: "G2BBB DL9XYZ -02", dx: "G2BBB", entries: [{ call: "K1ABC" }] },
  { name: "another station's R-report during the contact", steps: [{ dec: [["DL9XYZ K1ABC FN31", -12]] }, { dec: [["DL9XYZ G2BBB R-01", 0]] }],
    next: "K1ABC DL9XYZ -12", entries: [] },
  { name: "own call in brackets", steps: [{ dec: [["<DL9XYZ> K1ABC FN31", -12]] }], next: "K1ABC DL9XYZ -12" },
  { name: "non-standard own call", opts: { call: "OE8/DL9XYZ" }, steps: [{ dec: [["<OE8/DL9XYZ> K1ABC FN31", -12]] }], next: "K1ABC OE8/DL9XYZ -12" },
  { name: "non-standard partner", steps: [{ row: ["CQ PJ4/K1ABC", -9, 40] }, { dec: [["DL9XYZ <PJ4/K1ABC> -07", -9]] }, { dec: [["<DL9XYZ> PJ4/K1ABC RRR", -9]] }],
    next: "PJ4/K1ABC DL9XYZ 73", entries: [{ call: "PJ4/K1ABC", rcvd: "-07" }] },
  { name: "RR73 at Tx3 keeps the locator", steps: [{ row: ["CQ K1ABC FN31", -15, 41] }, { dec: [["DL9XYZ K1ABC -09", -14]] }, { dec: [["DL9XYZ K1ABC RR73", -13]] }],
    next: "K1ABC DL9XYZ 73", grid: "FN31", entries: [{ grid: "FN31" }] },
  { name: "multi-addressee sender ignored", steps: [{ dec: [["DL9XYZ RR73; G2BBB <PJ4/K1ABC> -12", -3]] }], next: "CQ DL9XYZ JO62", dx: "" },
  { name: "short, unknown-hash and free text ignored", steps: [{ dec: [["DL9XYZ K1ABC", -3], ["DL9XYZ <...> FN31", -1], ["TNX FER QSO", 0], ["DL9XYZ K1ABC TU", 0], ["", 0]] }],
    next: "CQ DL9XYZ JO62", dx: "" },
  { name: "from the own call ignored", steps: [{ dec: [["DL9XYZ DL9XYZ FN31", -3], ["<DL9XYZ> <DL9XYZ> -05", 0]] }], next: "CQ DL9XYZ JO62", dx: "" },
  { name: "disarmed: nothing", opts: { armed: false }, steps: [{ dec: [["DL9XYZ K1ABC FN31", -12]] }], next: "", dx: "" },
  { name: "no own call: nothing", opts: { call: "" }, steps: [{ dec: [[" K1ABC FN31", -12]] }], next: "", dx: "" },
  { name: "row addressed to us with a report", steps: [{ row: ["DL9XYZ K1ABC -11", -6, 40] }], next: "K1ABC DL9XYZ R-06", dx: "K1ABC" },
  { name: "row addressed to us with a locator", steps: [{ row: ["DL9XYZ K1ABC FN31", -6, 40] }], next: "K1ABC DL9XYZ -06", grid: "FN31" },
  { name: "row: RR73; as sender", steps: [{ row: ["DL9XYZ RR73; G2BBB <PJ4/K1ABC> -12", -6, 40] }], next: "CQ DL9XYZ JO62", dx: "" },
  { name: "row: own CQ", steps: [{ row: ["CQ DL9XYZ JO62", 0, 40] }], next: "CQ DL9XYZ JO62", dx: "" },
  { name: "QRZ key and automatic upload", opts: { qrzKey: true, qrzAuto: true },
    steps: [{ dec: [["DL9XYZ K1ABC FN31", -12]] }, { dec: [["DL9XYZ K1ABC R-07", -11]] }], next: "K1ABC DL9XYZ RR73", entries: [{ qrz: "offen" }] },
];

test("sequencer: message tables", async () => {
  for (const c of cases) {
    const { tx, out, seq, now } = rig(c.opts);
    let k = 40;
    for (const s of c.steps) {
      if ("dec" in s) seq.qsoOnDecodes(k++, s.dec.map(([text, snr]) => ({ text, snr })));
      else if ("sent" in s) seq.txAfterSend(s.sent);
      else await seq.txFromRow(...s.row);
    }
    assert.equal(now(), c.next, c.name);
    if (c.dx !== undefined) assert.equal(tx.dx, c.dx, c.name);
    if (c.grid !== undefined) assert.equal(tx.dxGrid, c.grid, c.name);
    if (c.entries) {
      assert.equal(out.entries.length, c.entries.length, c.name + ": entries");
      c.entries.forEach((e, i) => assert.deepEqual({ ...out.entries[i], ...e }, out.entries[i], c.name));
    }
    for (const l of c.logs ?? []) assert.ok(out.logs.includes(l), c.name + ": " + l + " in " + JSON.stringify(out.logs));
    for (const t of c.toasts ?? []) assert.ok(out.toasts.includes(t), c.name + ": " + t);
    if (c.opts?.qrzAuto) assert.equal(out.uploads, 1, c.name);
  }
});

test("sequencer: a row call takes the half after the row's cycle and halts what was planned", async () => {
  const { tx, out, seq } = rig();
  tx.scheduled = 42;
  await seq.txFromRow("CQ K1ABC FN31", -15, 41);
  assert.equal(tx.period, 0);
  assert.deepEqual(out.calls, ["period 0", "show K1ABC", "halt false", "tick"]);
  // Running in the new half with the radio keyed: PTT stays, the current cycle is planned again.
  const r = rig();
  r.tx.sending = true;
  r.tx.slotTx = 41;
  r.out.radioTx = true;
  await r.seq.txFromRow("CQ G2BBB IO91", -3, 40);
  assert.equal(r.tx.period, 1);
  assert.deepEqual(r.out.calls.slice(2), ["halt true", "schedule 41"]);
});

test("sequencer: the decodes of cycle k replace what was planned for k + 1", () => {
  // Planned, not yet keyed: the text is read at keying time, nothing to do.
  const a = rig();
  a.tx.scheduled = 42;
  a.seq.qsoOnDecodes(41, [{ text: "DL9XYZ K1ABC FN31", snr: -12 }]);
  assert.deepEqual(a.out.calls.filter((c) => !c.startsWith("show")), []);
  assert.equal(a.now(), "K1ABC DL9XYZ -12");
  // Keyed, audio not begun: the text is swapped.
  const b = rig();
  Object.assign(b.tx, { sending: true, slotTx: 42, text: "CQ DL9XYZ JO62" });
  b.seq.qsoOnDecodes(41, [{ text: "DL9XYZ K1ABC FN31", snr: -12 }]);
  assert.deepEqual(b.out.calls.slice(1), ["refresh"]);
  // Playing: halted with PTT kept, the same cycle started late.
  const c = rig();
  Object.assign(c.tx, { sending: true, slotTx: 42, text: "CQ DL9XYZ JO62" });
  c.out.audio = true;
  c.seq.qsoOnDecodes(41, [{ text: "DL9XYZ K1ABC FN31", snr: -12 }]);
  assert.deepEqual(c.out.calls.slice(1), ["halt true", "schedule 42"]);
  // Finished without Auto-CQ while Tx5 plays: nothing left, PTT off.
  const d = rig();
  d.seq.qsoOnDecodes(37, [{ text: "DL9XYZ K1ABC -09", snr: -12 }]);
  d.seq.qsoOnDecodes(39, [{ text: "DL9XYZ K1ABC RR73", snr: -12 }]);
  Object.assign(d.tx, { sending: true, slotTx: 42, text: "K1ABC DL9XYZ 73" });
  d.out.audio = true;
  d.seq.qsoOnDecodes(41, [{ text: "DL9XYZ K1ABC 73", snr: -12 }]);
  assert.deepEqual(d.out.calls.slice(-1), ["halt false"]);
  assert.equal(d.tx.enabled, false);
  // The other half's cycle is left alone.
  const e = rig();
  Object.assign(e.tx, { sending: true, slotTx: 41, text: "CQ DL9XYZ JO62" });
  e.seq.qsoOnDecodes(40, [{ text: "DL9XYZ K1ABC FN31", snr: -12 }]);
  assert.deepEqual(e.out.calls.slice(1), []);
});

test("sequencer: Auto-CQ and the station field", async () => {
  const { tx, out, seq } = rig({ armed: false });
  await seq.toggleAutoCq();
  assert.deepEqual([tx.autoCq, tx.enabled, tx.next, out.logs.at(-1)], [true, true, 6, "Auto-CQ ein."]);
  await seq.toggleAutoCq();
  assert.deepEqual([tx.autoCq, out.logs.at(-1)], [false, "Auto-CQ aus."]);
  // A refused arm leaves it off.
  const refused = rig({ armed: false, refuse: true });
  await refused.seq.toggleAutoCq();
  assert.deepEqual([refused.tx.autoCq, refused.out.logs], [false, []]);
  seq.setDx("k1abc");
  assert.deepEqual([tx.dx, tx.next], ["K1ABC", 1]);
  tx.next = 3;
  seq.setDx("G2BBB");
  assert.equal(tx.next, 3);
  seq.setDx(" ");
  assert.deepEqual([tx.dx, tx.next], ["", 6]);
});
