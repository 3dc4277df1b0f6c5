// The fake port outside the browser: the set answers only at its own baud rate.
import assert from "node:assert/strict";
import { test } from "node:test";
import { FakeSerial } from "./fake-serial";
import { Ic7000 } from "./ic7000";

async function exchange(baudRate: number): Promise<number[]> {
  const serial = new FakeSerial();
  const port = serial.add({ v: 0x1a86, p: 0x7523 }, new Ic7000());
  await port.open({ baudRate });
  const reader = port.readable!.getReader();
  const got: number[] = [];
  void (async () => {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) return;
      got.push(...value);
    }
  })();
  await port.writable!.getWriter().write(Uint8Array.from([0xfe, 0xfe, 0x88, 0xe0, 0x03, 0xfd]));
  await new Promise((r) => setTimeout(r, 20));
  await port.close();
  return got;
}

test("the set answers at 19200 Baud and stays silent at a wrong rate", async () => {
  assert.ok((await exchange(19200)).length > 6); // echo and the frequency reply
  for (const wrong of [4800, 9600, 115200]) assert.deepEqual(await exchange(wrong), [], `${wrong} Baud`);
});
