// What the writer answers a web client in CGI mode, word for word: the page's
// script matches these lines to the field they concern, so a rewording here
// must reach the page's contract too.
#pragma once

const char kCgiContentType[] = "Content-type: text/plain";
const char kCgiOk[] = "__OK__";
const char kCgiNoContentLength[] = "CGI missing CONTENT_LENGTH";
// Followed by the number of bytes that arrived and " bytes".
const char kCgiInputFailedAfter[] = "Input failed after ";
const char kCgiOutOfMemory[] = "Not enough memory for this request";
const char kCgiNoKeyField[] = "You must provide the public key in parameter 'key'";
const char kCgiNoDataField[] = "You must provide some data to encrypt in parameter 'data'";
const char kCgiInvalidKey[] = "The public key appears to be in an invalid format.";
const char kCgiEncryptionFailed[] = "Encryption process failed";
const char kCgiGetNotImplemented[] = "GET method not yet implemented";
