// The script of the page that opens messages (open.html), and where
// scripts/bundle-page starts: the page loads it, with the modules it
// imports, as the one file open-page.bundle.js.

import { startOpenPage } from "./open-page.js";

startOpenPage(document);
