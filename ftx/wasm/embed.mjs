// Writes the WebAssembly module as a TypeScript module exporting its base64 text.
// Usage: node embed.mjs ftx.wasm out.ts
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";

const [wasm, out] = process.argv.slice(2);
if (!wasm || !out) {
  console.error("Usage: node embed.mjs ftx.wasm out.ts\nExample: node embed.mjs build/ftx.wasm app/ftx/wasm.generated.ts");
  process.exit(2);
}
const bytes = readFileSync(wasm);
const text =
  "// Generated from ftx.wasm by ftx/wasm/embed.mjs during the build. Do not edit.\n" +
  `export const FTX_WASM_BYTES = ${bytes.length};\n` +
  `export const FTX_WASM_B64 = "${bytes.toString("base64")}";\n`;
mkdirSync(dirname(out), { recursive: true });
writeFileSync(out, text);
