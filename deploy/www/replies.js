// The "Read replies" page's script (replies.html).

import { startRepliesPage } from "./replies-page.js";

startRepliesPage(document);
