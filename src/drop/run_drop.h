// One request to the drop, from the CGI environment to the answer:
// REQUEST_METHOD must be POST; the settings come from the file named by
// SCRIVLET_DROP_CONFIG; the form from standard input (drop/message/submission.h);
// the answer's form from HTTP_ACCEPT (drop/answers/answer.h). Each refusal's reason
// for the drop's keeper goes to standard error, never into the answer.
#pragma once

// Answers the request on standard output; returns the exit status, 0 when
// the message was delivered.
int RunDrop();

// "scrivlet-drop --expire": removes every expired conversation
// (drop/boxes/box_expiry.h) of the drop whose settings SCRIVLET_DROP_CONFIG names,
// or else /etc/scrivlet/drop.conf; it needs only "state" and "keep-days"
// of them, and with no "state" has nothing to do. Silent when it succeeds;
// returns 0, or 1 with the reason on standard error.
int RunExpiry();
