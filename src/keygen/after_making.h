// What a person at a terminal is told after a key is made: where the private
// key is and that it stays secret, how to save the key line as a key file
// (only when the key line went to the terminal too: sent to a file, it is
// saved already), and the key's fingerprint. Standard output carries the
// key line alone, so this goes to standard error, and only when that is a
// terminal.
#pragma once

#include <optional>
#include <string>

std::string AfterMakingHints(const std::string& programName, const std::string& privateKeyFile,
                             const std::optional<std::string>& keyId, const std::string& subjectPublicKeyInfo,
                             bool keyLineOnTerminal);
