// Many messages in one run, with the private key read (and its passphrase
// asked) once. The inputs are the maildirs' new messages, oldest first, then
// the named files, or standard input when there are neither; each input is
// one item, or a mailbox of many (open/input_items.h). An item that does not
// open never stops the others.
//
// Standard error gets one line per item:
//   scrivlet-open: SOURCE #N: written 2026-12-16T02:04:04Z, 25 bytes
//   scrivlet-open: SOURCE #N: written ..., 25 bytes, saved as FOLDER/NAME
//   scrivlet-open: SOURCE #N: REASON
// SOURCE is the file's name ("standard input" for it), N the item's number
// in it from 1, REASON the line a single run shows.
//
// Without --to the texts go to standard output, each under a header line,
// with one empty line between them (and a line feed after a text that ends
// without one):
//   ==> SOURCE #N: key ID "ID", written 2026-12-16T02:04:04Z <==
// ("no key ID" for a message without one). With -i the details a single
// run shows stand under it instead of the text.
//
// With --to each text goes to its own new file (open/text_folder.h), and a
// maildir's message moves to cur/ only once its text is safely there.
#pragma once

#include <cryptopp/rsa.h>

#include "open/open_options.h"

// Returns 0 when every item opened and was written, 1 otherwise.
int RunOpenMany(const CryptoPP::RSA::PrivateKey& key, const OpenCommandLine& line);
