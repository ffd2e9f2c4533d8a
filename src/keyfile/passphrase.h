// Passphrases: typed on the controlling terminal with echo off, or the first
// line of a file for scripts (the line feed not included, as OpenSSL's
// "-passin file:" reads it). Both are bounded in length and kept in wiped
// memory.
#pragma once

#include <cryptopp/secblock.h>

#include <stdexcept>
#include <string>

// OpenSSL's own bound on a passphrase it asks for.
const size_t kLongestPassphrase = 1023;

// No passphrase could be had; what() is the whole line, without the program
// name.
class PassphraseProblem : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The first line of `path`.
CryptoPP::SecByteBlock ReadPassphraseFile(const std::string& path);

// Shows `prompt` on the terminal and reads one line without echo; the
// terminal's settings come back afterwards, and also when a signal ends the
// process while it waits. Throws PassphraseProblem when there is no terminal
// (`noTerminal` is the line then), the line is too long, or input ends.
CryptoPP::SecByteBlock AskPassphrase(const std::string& prompt, const std::string& noTerminal);
