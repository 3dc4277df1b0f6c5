// The application page's embedded fonts: Barlow and the pixel font under its own family name.
// Written out by hand, not through esbuild, because the helper copies these rules into the phone's
// fonts style sheet by their literal text ('Barlow' in single quotes, "font-weight: 500" spelled out).
import { readFileSync } from "node:fs";
import { join } from "node:path";

const FONTSOURCE = "node_modules/@fontsource";

// family in the page, package, file stem, weight
const FACES: ReadonlyArray<readonly [string, string, string, number]> = [
  ["'Barlow'", "barlow", "barlow-latin-400-normal", 400],
  ["'Barlow'", "barlow", "barlow-latin-500-normal", 500],
  ["'Barlow'", "barlow", "barlow-latin-600-normal", 600],
  ["'Barlow'", "barlow", "barlow-latin-700-normal", 700],
  // VT323 (SIL OFL 1.1), unchanged, used as the frequency's pixel font.
  ["'AtariST Ravik'", "vt323", "vt323-latin-400-normal", 400],
];

export function fontFaces(root: string): string {
  return FACES.map(([family, pkg, stem, weight]) => {
    const data = readFileSync(join(root, FONTSOURCE, pkg, "files", `${stem}.woff2`)).toString("base64");
    return `@font-face {\n  font-family: ${family};\n  font-style: normal;\n  font-display: swap;\n  font-weight: ${weight};\n  src: url(data:font/woff2;base64,${data}) format('woff2');\n}\n`;
  }).join("");
}
