// Command-line scenarios: one text file each in testdata/cli, laid out as
//
//   # what the scenario shows (comment lines)
//   args: -k key.txt 'in file.txt' ''    words; single quotes keep spaces or an empty word
//   argv0: /usr/local/bin/scrivlet        optional; "scrivlet" by default
//   env: REQUEST_METHOD=POST              optional, repeatable; nothing else is set
//   status: 1
//   message: stdout rsa2048 in.txt        optional: where a message must be, the
//                                         test key that opens it and the file
//                                         (or "stdin") holding the text
//   -- key.txt --                         a file made in the scenario's folder
//   -- stdin --                           standard input (empty when absent)
//   -- stdout --                          expected standard output, exactly
//   -- stderr --                          expected standard error, exactly
//   -- after out.txt --                   a file expected afterwards, exactly
//   -- absent out.txt --                  a file that must not exist afterwards
//
// A section holds the lines up to the next "-- ... --" line, each with its
// line feed. "$KEY1024", "$KEY2048" (and the others under testdata/keys) are
// replaced by that test key's public hex.
#pragma once

#include <map>
#include <string>
#include <vector>

struct Scenario {
    std::string name;
    std::vector<std::string> args;
    std::string argv0 = "scrivlet";
    std::vector<std::string> env;
    int status = -1;
    std::vector<std::string> message;  // where, key, text source
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> streams;  // "stdin", "stdout", "stderr"
    std::map<std::string, std::string> after;
    std::vector<std::string> absent;
};

Scenario ParseScenario(const std::string& name, const std::string& text, const std::string& keysDir);
