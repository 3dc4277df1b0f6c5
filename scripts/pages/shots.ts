// Screenshots of the set-up assistant's steps and every view at two window sizes, and of the open
// settings panel, into shots/.
import { launch, guard, shot, SHOTS } from "../../e2e/harness";
import { Helper } from "../../e2e/helper";
import { join } from "node:path";
import { VIEW_KEYS } from "../../app/shell/views";

const SIZES = [
  { width: 1600, height: 900 },
  { width: 800, height: 700 },
];

async function main(): Promise<void> {
  const [browser, helper] = await Promise.all([launch(), Helper.start()]);
  const written: string[] = [];
  try {
    for (const size of SIZES) {
      const context = await browser.newContext({ viewport: size });
      await guard(context, { blocked: [], tiles: [] });
      const page = await context.newPage();
      await page.goto(helper.base + "/");
      const tag = `${size.width}x${size.height}`;
      // A first start: the assistant's six steps, then finished.
      await page.waitForSelector("#wizDlg:not([hidden])");
      for (let step = 1; step <= 6; step++) {
        if (step === 2) {
          await page.fill("#wizCall", "DL1ABC");
          await page.fill("#wizGrid", "JO62qm");
        }
        await page.waitForTimeout(300);
        written.push(await shot(page, `setup-${step}-${tag}`));
        await page.click("#wizNext");
      }
      for (const v of VIEW_KEYS) {
        if (await page.locator(`#viewMenu [data-view-btn="${v}"]`).count()) await page.click("#viewMore");
        await page.click(`[data-view-btn="${v}"]`);
        await page.waitForTimeout(150);
        written.push(await shot(page, `view-${v}-${tag}`));
      }
      await page.click('[data-view-btn="console"]');
      await page.waitForTimeout(1200); // the status line knows the helper
      written.push(join(SHOTS, `status-line-${tag}.png`));
      await page.locator("#statusDrawer").screenshot({ path: written.at(-1)! });
      await page.click("#setBtn");
      const folded = page.locator(".setBlock.folded > h3");
      while (await folded.count()) await folded.first().click();
      written.push(await shot(page, `settings-${tag}`));
      await context.close();
    }
  } finally {
    await browser.close();
    await helper.stop();
  }
  console.log(`${written.length} Bilder in ${SHOTS}`);
}

main().catch((e: unknown) => {
  console.error(e instanceof Error ? e.message : e);
  process.exit(1);
});
