import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { buildFrame, hex } from "./civ";
import { CMD, LEVEL, SW } from "./commands";

// hamlib's rigctl (IC-7000 model, address 88), recorded by scripts/cat/rigctl-dump.py.
const FIXTURE = JSON.parse(readFileSync(join(dirname(fileURLToPath(import.meta.url)), "../../scripts/cat/rigctl-frames.json"), "utf8")) as {
  actions: Record<string, { frames: string[]; differs?: string }>;
};

// The frames the console's controls build for the recorded actions.
const CONTROLS: Record<string, number[] | null> = {
  "set mode LSB": CMD.mode(0x00),
  "set mode USB": CMD.mode(0x01),
  "set mode CW": CMD.mode(0x03),
  "set mode CW-R": CMD.mode(0x07),
  "set mode AM": CMD.mode(0x02),
  "set mode FM": CMD.mode(0x05),
  "set data mode USB (U-D)": CMD.data(0x01),
  "set data mode LSB (L-D)": CMD.data(0x00),
  "set frequency 14074000": CMD.freq(14_074_000),
  "tuner on": CMD.tuner(true),
  "tuner off": CMD.tuner(false),
  "tuning run": CMD.tuneRun(),
  "AF volume 50 %": CMD.level(LEVEL.af, 50),
  "squelch 50 %": CMD.level(LEVEL.sql, 50),
  "RF power 100 %": CMD.level(LEVEL.power, 100),
  "RF power 50 %": CMD.level(LEVEL.power, 50),
  "CW pitch 600 Hz": CMD.level(LEVEL.cwPitch, 50),
  "noise blanker on": CMD.switch(SW.nb, true),
  "noise blanker off": CMD.switch(SW.nb, false),
  "preamp on": CMD.switch(SW.pre, true),
  "attenuator on": CMD.att(),
  "AGC medium": CMD.agc(2),
  "AGC slow": CMD.agc(3),
  "dial lock on": CMD.switch(SW.lock, true),
  "dial lock off": CMD.switch(SW.lock, false),
  "VFO A": CMD.vfo("A"),
  "VFO B": CMD.vfo("B"),
  "exchange VFO A and B": CMD.swap(),
  "split on": CMD.split(true),
  "split off": CMD.split(false),
  "RIT -250 Hz": CMD.ritHz(-250),
  "RIT on": CMD.rit(true),
};

// Where the set's own form differs from hamlib's, our frame written out.
const DIFFERING: Record<string, string> = {
  "set mode LSB": "06 00 01",
  "set mode USB": "06 01 01",
  "set mode CW": "06 03 01",
  "set mode CW-R": "06 07 01",
  "set mode AM": "06 02 01",
  "set mode FM": "06 05 01",
  "set data mode USB (U-D)": "26 00 01 01 01",
  "set data mode LSB (L-D)": "26 00 00 01 01",
  "tuner on": "1C 01 01",
  "tuner off": "1C 01 00",
  "AF volume 50 %": "14 01 01 28",
  "squelch 50 %": "14 03 01 28",
  "RF power 50 %": "14 0A 01 28",
  "attenuator on": "11 00",
  "RIT -250 Hz": "21 00 50 02 01",
  "RIT on": "21 01 01",
};

test("controls: every frame against rigctl's, the set's own forms where they differ", () => {
  for (const [name, cmd] of Object.entries(CONTROLS)) {
    const a = FIXTURE.actions[name];
    assert.ok(a, `${name} not recorded`);
    const ours = hex(buildFrame(0x88, cmd!));
    if (a.differs) {
      assert.equal(ours, "FE FE 88 E0 " + DIFFERING[name] + " FD", name);
      assert.ok(!a.frames.includes(ours), `${name}: hamlib now sends our frame`);
    } else {
      assert.equal(DIFFERING[name], undefined, name);
      assert.ok(a.frames.includes(ours), `${name}: ${ours} not in ${a.frames.join(" | ")}`);
    }
  }
});

test("controls: power slider ends and RIT ends", () => {
  assert.equal(hex(CMD.level(LEVEL.power, 5)!), "14 0A 00 13");
  assert.equal(hex(CMD.level(LEVEL.power, 100)!), "14 0A 02 55");
  assert.equal(hex(CMD.ritHz(-1000)!), "21 00 00 10 01");
  assert.equal(hex(CMD.ritHz(1000)!), "21 00 00 10 00");
  assert.equal(CMD.level(LEVEL.af, NaN), null);
});
