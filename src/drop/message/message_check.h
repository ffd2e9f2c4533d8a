// What the drop can check of a message without the private key: the layout
// as scrivlet-open reads it (format/message_sections.h), the ID line and the
// key block's length against the drop's key, the lengths of the IV, text and
// date blocks, that the message is all there is, and that outside the ID it
// holds only printable ASCII and line feeds.
#pragma once

#include <string>

#include "drop/settings/drop_key.h"

// Returns "" when `message` passes, else the reason, worded for the sender
// ("its key block is 256 bytes, this drop's key's modulus 128"). Works on a
// copy; the time taken grows with the message's length only.
std::string CheckDropMessage(const std::string& message, const DropKey& key);
