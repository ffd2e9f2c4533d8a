// A key file: only its first line is used, the characters before the first
// line feed or up to the end of the file, at most kLongestKeyLine of them (a
// longer line is cut there without a word). The rest is never read.
//
// The writer takes from that line the characters before its first NUL byte
// as the key text, and an empty key text is no key.
#pragma once

#include <string>

#include "keyline/key_line.h"

// The first line of the named file, NUL bytes and all, without its line
// feed. False when the file cannot be opened, errno saying why.
bool ReadKeyFileLine(const std::string& fileName, std::string& line);

// The key text of the named file as the writer takes it. False when the file
// cannot be opened or the text is empty, with the writer's words for it in
// `refusal` (keyline/key_line_refusals.h).
bool ReadKeyFileText(const std::string& fileName, std::string& text, std::string& refusal);

// The key line of the named file, read and accepted as the writer reads and
// accepts it. False, with the writer's words in `refusal`, when it is not.
bool ReadAcceptedKeyLine(const std::string& fileName, KeyLine& key, std::string& refusal);
