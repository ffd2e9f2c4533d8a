// CGI mode: a web server runs the program with REQUEST_METHOD set and, for a
// POST, the URL-encoded form on standard input. The answer is always a plain
// text page: the message and "__OK__", or one report line, also when memory
// runs out ("Not enough memory for this request").
#pragma once

// Answers one request; returns the exit status (0 exactly when "__OK__" was
// written).
int RunCgiMode(const char* requestMethod);

// Encrypts the form fields "key" and "data"; true when the message went out.
bool HandlePost();

// GET is not served; writes its report line and returns false.
bool HandleGet();
