import assert from "node:assert/strict";
import { test } from "node:test";
import { addMaskSource, maskSecrets, secretNow, secretSet, UNPROTECTED_MSG } from "../shell/secrets";

test("log and pop-up texts: password, logbook key and session key of 4+ characters become •••; without protected storage the values live in memory only", async () => {
  let session: string | null = null;
  addMaskSource(() => session);
  assert.equal(await secretSet("qrzPass", "geheim123"), false, "node has no IndexedDB: not protected");
  await secretSet("qrzKey", "AB12-CD34");
  session = "f00dcafe";
  const cases: Array<[string, string]> = [
    ["URLError: GET https://x/?password=geheim123&s=f00dcafe", "URLError: GET https://x/?password=•••&s=•••"],
    ["key AB12-CD34 AB12-CD34", "key ••• •••"],
    ["nothing secret", "nothing secret"],
  ];
  for (const [text, want] of cases) assert.equal(maskSecrets(text), want);
  session = "abc"; // too short to mask without eating ordinary words
  assert.equal(maskSecrets("abc geheim123"), "abc •••");
  assert.equal(secretNow("qrzPass"), "geheim123");
  await secretSet("qrzPass", "");
  assert.equal(maskSecrets("geheim123"), "geheim123");
  assert.equal(secretNow("qrzPass"), "");
  assert.ok(UNPROTECTED_MSG.startsWith("QRZ-Zugangsdaten können in diesem Browser nicht geschützt gespeichert werden"));
});
