// The secret the drop makes its challenges with: 32 random bytes in the
// file "work-secret" under the state folder, made on first use, mode 0600,
// whole or not at all. Whoever holds it can make challenges the drop
// accepts; whoever replaces it voids every challenge handed out. The file's
// name is never followed as a symbolic link.
#pragma once

#include <string>

const size_t kWorkSecretBytes = 32;

// Reads the secret, making it first when there is none (two drops that make
// it at once keep the first one linked). False with `reason` on a fault.
bool LoadWorkSecret(const std::string& stateDir, std::string& secret, std::string& reason);
