// The form page's script: the text is encrypted in the browser when it can
// write the message, otherwise by the program behind the form's address.

import { startFormPage } from "./form-page.js";
import { encryptForm } from "./sending.js";

startFormPage(document, encryptForm);
