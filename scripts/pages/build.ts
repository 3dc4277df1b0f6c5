// Builds every page into helper/assets/: esbuild bundles script and style, the inliner joins them with the markup.
import { build } from "esbuild";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { fontFaces } from "./fonts";
import { inlinePage } from "./inline";

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

const pkg = JSON.parse(readFileSync(join(ROOT, "package.json"), "utf8")) as { version: string };
// The version label reads "V2.0"; the helper reports the same major.minor.
export const APP_VERSION = pkg.version.split(".").slice(0, 2).join(".");

export interface PageSource {
  entry: string; // TypeScript entry, may import .css
  template: string; // markup holding the style and script marks
  fonts?: boolean; // embeds the fonts (the phone loads them from the helper instead)
}

export async function bundlePage(src: PageSource, define: Record<string, string> = {}): Promise<string> {
  const result = await build({
    entryPoints: [src.entry],
    bundle: true,
    write: false,
    outdir: "out",
    format: "iife",
    target: "chrome110",
    charset: "utf8",
    minifySyntax: true,
    minifyWhitespace: true,
    legalComments: "none",
    logLevel: "silent",
    define: { APP_VERSION: JSON.stringify(APP_VERSION), ...define },
  });
  let js = "";
  let css = "";
  for (const f of result.outputFiles) {
    if (f.path.endsWith(".js")) js += f.text;
    else if (f.path.endsWith(".css")) css += f.text;
    else throw new Error(`unexpected build output ${f.path}`);
  }
  if (src.fonts) css = fontFaces(ROOT) + css;
  return inlinePage(readFileSync(src.template, "utf8"), { css, js });
}

export const PAGES: ReadonlyArray<PageSource & { out: string }> = [
  {
    entry: join(ROOT, "app/main.ts"),
    template: join(ROOT, "app/index.html"),
    fonts: true,
    out: join(ROOT, "helper/assets/ravik-cat-control.html"),
  },
  {
    // The helper fills "__ICON__" in the markup with the icon's data address.
    entry: join(ROOT, "phone/main.ts"),
    template: join(ROOT, "phone/index.html"),
    out: join(ROOT, "helper/assets/remote-phone.html"),
  },
];

async function main(): Promise<void> {
  for (const page of PAGES) {
    const html = await bundlePage(page);
    mkdirSync(dirname(page.out), { recursive: true });
    writeFileSync(page.out, html);
  }
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((e: unknown) => {
    console.error(`Seitenbau fehlgeschlagen: ${e instanceof Error ? e.message : String(e)}`);
    process.exit(1);
  });
}
