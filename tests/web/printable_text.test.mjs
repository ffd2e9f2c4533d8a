// The pages' printable text against the table of cases the programs' is
// tested with (tests/testdata/printable-text.txt): a key ID, a file name or
// a drop's answer shows alike in a page and in a terminal.
//   node --test tests/web/printable_text.test.mjs

import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";

import { printableText } from "../../deploy/www/printable-text.js";

const table = readFileSync(new URL("../testdata/printable-text.txt", import.meta.url), "utf8");
const cases = table.split("\n").filter((line) => line !== "" && !line.startsWith("#"))
  .map((line) => line.split("\t"));

test("the shared table has its cases", () => assert.equal(cases.length, 12));

for (const [hex, shown, about] of cases) {
  test(about, () => {
    const bytes = Buffer.from(hex, "hex").toString("latin1");
    assert.equal(printableText(bytes), shown);
  });
}
