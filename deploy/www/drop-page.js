// A drop page's script (deploy/write-page --drop): the message written in
// the browser, or the text when the browser cannot write it, is sent to the
// drop at the form's address.

import { startFormPage } from "./form-page.js";
import { sendToDrop } from "./sending.js";

startFormPage(document, sendToDrop);
