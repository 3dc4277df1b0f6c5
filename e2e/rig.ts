// A typed Node handle on the fake transceiver inside a page (pages that install fake-serial.ts
// as window.fake): what was written, what the set keyed, and the set's own actions.
import type { Page } from "playwright-core";
import type { KeyEvent } from "./ic7000";
import type { PortSetup, WriteRec } from "./fake-serial";

interface InPage {
  fake: {
    serial: import("./fake-serial").FakeSerial;
    sim: import("./ic7000").Ic7000;
  };
}

export class FakeRig {
  constructor(
    private readonly page: Page,
    private readonly port = 0, // index among the granted ports
  ) {}

  // Every frame written to the port, with its time (page clock, ms).
  writes(): Promise<WriteRec[]> {
    return this.page.evaluate((i) => [...((window as unknown as InPage).fake.serial.granted[i]?.writes ?? [])], this.port);
  }

  keys(): Promise<KeyEvent[]> {
    return this.page.evaluate(() => [...(window as unknown as InPage).fake.sim.keys]);
  }

  state(): Promise<{ freq: number; mode: number; data: number; tx: number }> {
    return this.page.evaluate(() => {
      const s = (window as unknown as InPage).fake.sim;
      return { freq: s.freq, mode: s.mode, data: s.data, tx: s.tx };
    });
  }

  // The dial is turned: the set reports the new frequency on its own (transceive 00 frame).
  dial(hz: number): Promise<void> {
    return this.page.evaluate(
      ([i, hz]) => {
        const { serial, sim } = (window as unknown as InPage).fake;
        sim.freq = hz;
        serial.granted[i]?.deliver(sim.transceive());
      },
      [this.port, hz] as const,
    );
  }

  unplug(): Promise<void> {
    return this.page.evaluate((i) => (window as unknown as InPage).fake.serial.granted[i]!.unplug(), this.port);
  }

  // Plugged back in: a new port object for the same device, with the same set behind it.
  replug(setup: PortSetup = { v: 0x1a86, p: 0x7523 }): Promise<void> {
    return this.page.evaluate((s) => {
      const { serial, sim } = (window as unknown as InPage).fake;
      serial.plug(s, sim);
    }, setup);
  }

  // A muted set (switched off) answers nothing, not even the echo.
  mute(on: boolean): Promise<void> {
    return this.page.evaluate((on) => void ((window as unknown as InPage).fake.sim.off = on), on);
  }
}
