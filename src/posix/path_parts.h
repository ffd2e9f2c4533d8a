// The two parts of a path, split at its last slash.
#pragma once

#include <string>

// The folder that holds `path`: "." for a bare name, "/" for a name in the
// root.
std::string Folder(const std::string& path);

// The name after the last slash: `path` itself when it has none, empty when
// it ends in one.
std::string BaseName(const std::string& path);
