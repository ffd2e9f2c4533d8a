// Runs scrivlet-open, the writer and OpenSSL's command line as separate
// processes, for the opener's tests.
#pragma once

#include <string>
#include <vector>

#include "process.h"
#include "round_trip_texts.h"

const std::string kKeys = SCRIVLET_TESTDATA "/keys";

// The test key's PEM file, e.g. KeyPem("rsa2048").
std::string KeyPem(const std::string& name);

// A message written by scrivlet for the test key `keyName` with `keyId`.
std::string WriteMessage(const std::string& keyName, const std::string& keyId, const std::string& text);

// A message for the test key built by OpenSSL's command line alone.
std::string OpenSslMessage(const std::string& keyName, const std::string& text, const std::string& keyId,
                           long long seconds);

// scrivlet-open with `args`, standard input from `stdinText`, in `workDir`.
ProcessResult RunOpener(const std::vector<std::string>& args, const std::string& stdinText = "",
                        const std::string& workDir = "");

// A bash command line with the built programs' folder and the system's on
// PATH; fails the test when its status is not 0.
std::string Shell(const std::string& command, const std::string& workDir = "");

// The message's lines without their line feeds, and back.
std::vector<std::string> SplitLines(const std::string& message);
std::string JoinLines(const std::vector<std::string>& lines, const std::string& end = "\n");
