// The script of the page that opens messages (open.html).

import { startOpenPage } from "./open-page.js";

startOpenPage(document);
