// One request to the drop, from the CGI environment to the answer:
// REQUEST_METHOD must be POST; the settings come from the file named by
// SCRIVLET_DROP_CONFIG; the form from standard input (drop/submission.h);
// the answer's form from HTTP_ACCEPT (drop/answer.h). Each refusal's reason
// for the drop's keeper goes to standard error, never into the answer.
#pragma once

// Answers the request on standard output; returns the exit status, 0 when
// the message was delivered.
int RunDrop();
