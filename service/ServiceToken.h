// The service's access token: 32 random bytes as 64 hex digits, kept in a
// file only its owner may read.
#pragma once

#include <string>

namespace service
{
// $XDG_CONFIG_HOME/tzv-controller/serve-token (or ~/.config/...).
std::string defaultTokenPath();

// Reads the token from the file, or makes a new one there when the file does
// not exist (folders mode 0700, file mode 0600). Empty with an error text when
// the file can't be made, can't be read, is open to other users or holds no
// token.
std::string loadOrCreateToken (const std::string& path, std::string& error);

// The first line of a file only its owner may read (a password). Empty with
// an error text when it can't be read, is open to other users or is empty.
std::string readSecretFile (const std::string& path, std::string& error);

// Whether `given` equals `token`; the time taken does not depend on where
// they differ.
bool tokensMatch (const std::string& given, const std::string& token) noexcept;
} // namespace service
