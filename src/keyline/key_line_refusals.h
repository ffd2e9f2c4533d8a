// What a program says when it refuses a key line as the writer refuses it,
// the same in every program that reads a key the writer's way; each text
// goes to standard error after the program's name and ": ".
//
//   cannot open key file '<name>': <the system's text for the error>
//   no key found in file '<name>'
//   key format is invalid in <description>
//   key missing in <description>
//   <description> does not seem to contain a public key
//
// The description says where the key line came from: "file '<name>'" for a
// key file, "'key' parameter" for the writer's web form.
#pragma once

#include <string>

#include "keyline/key_line.h"

std::string KeyFileDescription(const std::string& fileName);

std::string UnopenedKeyFileText(const std::string& fileName, const char* reason);
std::string EmptyKeyFileText(const std::string& fileName);
// "" for kNone.
std::string KeyLineFaultText(KeyLineFault fault, const std::string& description);
