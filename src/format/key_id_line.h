// The ID line, the message's third line: "ID:" and the key ID byte for byte
// as the key line gives it. A reader does not read the white space that ends
// a line (message_lines.h), so an ID that ends in spaces, tabs or CRs reads
// without them, and a message handed on may carry more such white space, or
// less, than its writer wrote.
#pragma once

#include <cstddef>
#include <string_view>

// The key ID as a reader of its ID line reads it.
std::string_view KeyIdAsRead(std::string_view keyId);

// How many bytes at the start of `lineText`, the ID line after "ID:", are
// `keyId` as its writer wrote it: all of its bytes when the line carries it
// whole, else those that read.
size_t WrittenKeyIdLength(std::string_view lineText, std::string_view keyId);
