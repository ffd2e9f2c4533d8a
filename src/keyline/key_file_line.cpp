/*
 * Reads a key file in three layers, each built on the one before: the raw first line, the key text
 * cut from it, and the parsed key. The upper two put the reason for a failure in `refusal`.
 */
#include "keyline/key_file_line.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

#include "keyline/key_line_refusals.h"

bool ReadKeyFileLine(const std::string& fileName, std::string& line) {
    std::ifstream file(fileName, std::ios::in | std::ios::binary);
    if (!file.is_open()) return false;
    // An empty file still succeeds, with an empty line; ReadKeyFileText is what refuses it.
    line.clear();
    char c = 0;
    while (line.size() < kLongestKeyLine && file.get(c) && c != '\n') line += c;
    return true;
}

bool ReadKeyFileText(const std::string& fileName, std::string& text, std::string& refusal) {
    std::string line;
    if (!ReadKeyFileLine(fileName, line)) {
        refusal = UnopenedKeyFileText(fileName, std::strerror(errno));
        return false;
    }
    // Without a NUL, find gives npos and the whole line is kept.
    text = line.substr(0, line.find('\0'));
    if (text.empty()) {
        refusal = EmptyKeyFileText(fileName);
        return false;
    }
    return true;
}

bool ReadAcceptedKeyLine(const std::string& fileName, KeyLine& key, std::string& refusal) {
    std::string text;
    if (!ReadKeyFileText(fileName, text, refusal)) return false;
    ParsedKeyLine parsed = ParseKeyLine(text, KeyHexReading::kFirstSight);
    if (parsed.fault != KeyLineFault::kNone) {
        refusal = KeyLineFaultText(parsed.fault, KeyFileDescription(fileName));
        return false;
    }
    // `key` is assigned only here, so a refusal leaves the caller's value untouched.
    key = std::move(parsed.line);
    return true;
}
