// The web server's own error pages (deploy/www/errors): each says in plain
// words what happened and what to do next, keeps its number under
// "Details" for whoever helps, and carries no jargon.
//   node --test tests/web/error_pages.test.mjs

import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";

const folder = new URL("../../deploy/www/errors/", import.meta.url);
const NEXT = {
  400: "If it keeps failing, reload the form page and write your text there again.",
  404: "To write a message, open the form page from the link you were given.",
  405: "To write a message, open the form page from the link you were given.",
  413: "If you cannot shorten it, send the text in several messages.",
  500: "If it keeps failing, tell the people who run this site; the error number below helps them.",
  503: "If it keeps failing, try again in an hour or tell the people who run this site.",
};

test("every error page has its next step and its number under Details", () => {
  const pages = readdirSync(folder).sort();
  assert.deepEqual(pages, Object.keys(NEXT).map((code) => `status-${code}.html`));
  for (const [code, next] of Object.entries(NEXT)) {
    const page = readFileSync(new URL(`status-${code}.html`, folder), "utf8");
    assert.ok(page.includes(`<p class="next">${next}</p>\n`), code);
    assert.ok(page.includes("<details class=\"details\">\n<summary>Details</summary>\n" +
      `<p>The server answered with error number ${code}.</p>\n</details>\n`), code);
    assert.match(page, /<p class="report">[^<]+<\/p>\n<p class="hint">[^<]+<\/p>/, code);
    assert.doesNotMatch(page, /HTTP|status \d|<small>/, code);
  }
});
