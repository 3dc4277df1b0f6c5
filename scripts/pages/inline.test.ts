import assert from "node:assert/strict";
import { test } from "node:test";
import { runInNewContext } from "node:vm";
import { join } from "node:path";
import { bundlePage, ROOT } from "./build";
import { inlinePage } from "./inline";

const fixtures = join(ROOT, "scripts/pages/fixtures");

test("a module holding closing tags builds into a page whose script still sees them", async () => {
  const html = await bundlePage({ entry: join(fixtures, "closing-tags.ts"), template: join(fixtures, "page.html") });
  assert.equal(html.match(/<\/script/gi)?.length, 1, "only the real end tag");
  assert.equal(html.match(/<\/style/gi)?.length, 1, "only the real end tag");
  const js = html.slice(html.indexOf("<script>") + 8, html.lastIndexOf("</script>"));
  const box: { probe?: string[] } = {};
  runInNewContext(js, { globalThis: box });
  assert.deepEqual(JSON.parse(JSON.stringify(box.probe)), ["</script>", "</SCRIPT >", "<!-- x -->", "$& $'"]);
});

test("the inliner refuses code that would end its element", () => {
  const tpl = "<head><!-- ravik:style --></head><body><!-- ravik:script --></body>";
  const cases: Array<[css: string, js: string]> = [
    ["", "x='</script>'"],
    ["", "x=/</SCRIPT/"],
    ["", "x='<!-- <Script>'"],
    ["a{content:'</style>'}", ""],
    ["a{content:'</STYLE'}", ""],
  ];
  for (const [css, js] of cases) assert.throws(() => inlinePage(tpl, { css, js }), /inlined/, JSON.stringify([css, js]));
  assert.equal(inlinePage(tpl, { css: "a{}", js: "x='$&'" }), "<head><style>\na{}</style></head><body><script>\nx='$&'</script></body>");
  assert.throws(() => inlinePage("<body></body>", { css: "", js: "" }), /exactly one/);
});
