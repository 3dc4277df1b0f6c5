// The page side of the test command: strict type check, then every test file under node's test runner.
import { spawnSync } from "node:child_process";
import { readdirSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL("../..", import.meta.url));
const SKIP = new Set(["node_modules", ".git", "build", "shots"]);

function findTests(dir, out) {
  for (const ent of readdirSync(dir, { withFileTypes: true })) {
    if (SKIP.has(ent.name) || ent.name.startsWith("build-")) continue;
    const p = join(dir, ent.name);
    if (ent.isDirectory()) findTests(p, out);
    else if (/\.test\.(ts|mjs)$/.test(ent.name)) out.push(relative(root, p));
  }
  return out;
}

const bin = (name) => join(root, "node_modules/.bin", name);
const tsc = spawnSync(bin("tsc"), ["--noEmit", "-p", "tsconfig.json"], { cwd: root, stdio: "inherit" });
if (tsc.status !== 0) console.log("# tsc --noEmit failed");

const files = findTests(root, []).sort();
// Extra arguments (e.g. --test-name-pattern) pass through to the runner.
const args = ["--import", "tsx", "--test", "--test-reporter=tap", ...process.argv.slice(2), ...files];
const run = spawnSync(process.execPath, args, { cwd: root, stdio: "inherit" });
process.exit(tsc.status === 0 && run.status === 0 ? 0 : 1);
