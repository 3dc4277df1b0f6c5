// Screenshots of the phone page (offline, SSB, console, transmitting) at phone and tablet sizes into shots/.
import { shot, SHOTS } from "../../e2e/harness";
import { launchPhoneBrowser, openAppPeer, openPhone, RemoteHelper } from "../../e2e/pages/phone-kit";

const SIZES = [
  { width: 390, height: 844 },
  { width: 844, height: 390 },
  { width: 768, height: 1024 },
];

const CFG = {
  t: "cfg",
  views: [{ v: "ssb", n: "SSB" }, { v: "am", n: "Broadcast" }, { v: "psk", n: "PSKReporter" }, { v: "console", n: "Konsole" }],
};
const ST = {
  t: "st", view: "SSB", vw: "ssb", bc: false, bcN: "", bandTxt: "", atu: false, f: 14_195_500, mode: "USB", band: "20",
  call: "DL1ABC", dev: "Xiegu Ravik", conn: true, nr: true, tx: false, w: 15, s: "S7", pct: 38, lock: false, dbm: "-85 dBm",
  accent: "#ffb547", ssb: true, phoneMic: true, mic: "Verbundenes iPhone", bcNow: "",
  con: { pre: true, att: false, nb: true, split: false, rit: false, tuner: true, sqlOn: false, agc: 2, vfo: "A", sql: 0, nbl: 40, txp: 75, ritHz: 0 },
};

async function main(): Promise<void> {
  const [browser, helper] = await Promise.all([launchPhoneBrowser(), RemoteHelper.start()]);
  const written: string[] = [];
  try {
    for (const size of SIZES) {
      const tag = `${size.width}x${size.height}`;
      const { context, page } = await openPhone(browser, helper, { viewport: size });
      const appContext = await browser.newContext();
      await page.waitForTimeout(300);
      written.push(await shot(page, `phone-offline-${tag}`));
      const app = await openAppPeer(appContext, helper);
      const answered = app.answer();
      await page.click("#connect");
      await answered;
      await page.waitForFunction(() => document.getElementById("connText")?.textContent === "verbunden", null, { timeout: 8000 });
      await app.send(CFG);
      const show = async (st: Record<string, unknown>) => {
        await app.send(st);
        await page.waitForTimeout(250);
      };
      await show(ST);
      written.push(await shot(page, `phone-ssb-${tag}`));
      await show({ ...ST, vw: "console", view: "Konsole" });
      written.push(await shot(page, `phone-console-${tag}`));
      await show(ST);
      const box = (await page.locator("#ptt").boundingBox())!;
      const cdp = await context.newCDPSession(page);
      await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: box.x + box.width / 2, y: box.y + box.height / 2 }] });
      await show({ ...ST, tx: true, w: 18, pct: 90, s: "", dbm: "" });
      written.push(await shot(page, `phone-tx-${tag}`));
      await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
      await context.close();
      await appContext.close();
    }
  } finally {
    await browser.close();
    helper.stop();
  }
  console.log(`${written.length} Bilder vom Telefon in ${SHOTS}`);
}

main().catch((e: unknown) => {
  console.error(e instanceof Error ? e.message : e);
  process.exit(1);
});
