// Joins a page's markup, style and script into one self-contained HTML file.

export const STYLE_MARK = "<!-- ravik:style -->";
export const SCRIPT_MARK = "<!-- ravik:script -->";

// Text that would end the inlined element early must never reach the page; esbuild already
// writes "</script" in strings as "<\/script". "<!--" followed by "<script" would put the
// HTML parser into a state where the real "</script>" no longer ends the element.
const FORBIDDEN: ReadonlyArray<[kind: "script" | "style", pattern: RegExp]> = [
  ["script", /<\/script/i],
  ["script", /<!--[^]*<script/i],
  ["style", /<\/style/i],
];

export function checkInlinable(kind: "script" | "style", code: string): void {
  for (const [k, re] of FORBIDDEN) {
    if (k !== kind) continue;
    const m = re.exec(code);
    if (m) {
      const at = Math.max(0, m.index - 40);
      throw new Error(`inlined ${kind} contains "${m[0].slice(0, 12)}" near: ${JSON.stringify(code.slice(at, m.index + 20))}`);
    }
  }
}

export function inlinePage(template: string, parts: { css: string; js: string }): string {
  checkInlinable("style", parts.css);
  checkInlinable("script", parts.js);
  for (const mark of [STYLE_MARK, SCRIPT_MARK]) {
    if (template.split(mark).length !== 2) throw new Error(`page template needs exactly one ${mark}`);
  }
  // Replacement functions, not strings: "$&" or "$'" in the code must stay literal.
  return template
    .replace(STYLE_MARK, () => `<style>\n${parts.css}</style>`)
    .replace(SCRIPT_MARK, () => `<script>\n${parts.js}</script>`);
}
