/*
 * Finds, checks or creates the service's access token on disk, reads one-line secrets and compares
 * tokens. A load first tries to open the existing file; only when nothing is there does it make
 * the folders, draw random bytes and write a new file. Both readers pass through the same check of
 * file type and mode. Failures come back as an empty string plus a text in `error`, usually built
 * from errno.
 */
#include "service/ServiceToken.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace service
{
namespace
{
constexpr size_t tokenBytes = 32;
constexpr size_t tokenDigits = 2 * tokenBytes;

// Capital hex digits are refused too, since newToken writes lower case.
bool isToken (const std::string& text)
{
    return text.size() == tokenDigits && text.find_first_not_of ("0123456789abcdef") == std::string::npos;
}

// Reads errno, so call it right after the failing call, before another can change it.
std::string systemError (const std::string& what)
{
    return what + ": " + std::strerror (errno);
}

// Makes each missing folder of the path (mode 0700).
bool makeParents (const std::string& path, std::string& error)
{
    // Starting at 1 skips the root slash, and the last component is left for open: "/a/b/t" makes
    // "/a", then "/a/b".
    for (size_t slash = path.find ('/', 1); slash != std::string::npos; slash = path.find ('/', slash + 1))
    {
        const auto folder = path.substr (0, slash);
        if (mkdir (folder.c_str(), 0700) != 0 && errno != EEXIST)
        {
            error = systemError (folder);
            return false;
        }
    }
    return true;
}

std::string newToken (std::string& error)
{
    unsigned char bytes[tokenBytes];
    size_t got = 0;
    // getrandom may be interrupted or return fewer bytes than asked, so the loop fills the rest.
    while (got < tokenBytes)
    {
        const auto n = getrandom (bytes + got, tokenBytes - got, 0);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            error = systemError ("getrandom");
            return {};
        }
        got += (size_t) n;
    }
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (auto b : bytes)
    {
        // High half first: 0x3f becomes "3f".
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    return token;
}

// The text of an open file that only its owner may read (up to 4 KiB).
bool readPrivateText (int fd, const std::string& path, std::string& text, std::string& error)
{
    struct stat info {};
    // Asks the open descriptor, not the path, so the file checked is the one read even if the path
    // is replaced meanwhile.
    if (fstat (fd, &info) != 0)
    {
        error = systemError (path);
        return false;
    }
    if (! S_ISREG (info.st_mode))
    {
        error = path + ": not a regular file";
        return false;
    }
    // Any group or other bit refuses the file: 0640 & 077 leaves 040, 0600 leaves 0.
    if ((info.st_mode & 077) != 0)
    {
        error = path + ": other users may read it; make it private with chmod 600";
        return false;
    }
    char buffer[256];
    ssize_t n;
    // Reaching the cap ends the loop without an error; the text is then just cut short.
    while ((n = read (fd, buffer, sizeof (buffer))) > 0 && text.size() < 4096)
        text.append (buffer, (size_t) n);
    if (n < 0)
    {
        error = systemError (path);
        return false;
    }
    return true;
}

std::string readToken (int fd, const std::string& path, std::string& error)
{
    std::string text;
    if (! readPrivateText (fd, path, text, error))
        return {};
    // The stored line ends in a newline, which would fail the length check.
    while (! text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (! isToken (text))
    {
        error = path + ": holds no token (64 hex digits); delete it to have a new one made";
        return {};
    }
    return text;
}
} // namespace

std::string defaultTokenPath()
{
    const char* xdg = std::getenv ("XDG_CONFIG_HOME");
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored; without HOME either, the path is relative to the
    // working directory.
    if (xdg != nullptr && xdg[0] == '/')
        base = xdg;
    else if (const char* home = std::getenv ("HOME"); home != nullptr && home[0] != 0)
        base = std::string (home) + "/.config";
    else
        base = ".config";
    return base + "/tzv-controller/serve-token";
}

std::string loadOrCreateToken (const std::string& path, std::string& error)
{
    error.clear();
    int fd = open (path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
    {
        auto token = readToken (fd, path, error);
        close (fd);
        return token;
    }
    // Only a missing file leads to a new token; an unreadable or malformed one is never replaced.
    if (errno != ENOENT)
    {
        error = systemError (path);
        return {};
    }
    if (! makeParents (path, error))
        return {};
    auto token = newToken (error);
    if (token.empty())
        return {};
    // O_EXCL: never write into a file that appeared meanwhile, or through a link.
    fd = open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        error = systemError (path);
        return {};
    }
    const std::string line = token + "\n";
    const bool written = write (fd, line.data(), line.size()) == (ssize_t) line.size();
    if (close (fd) != 0 || ! written)
    {
        error = systemError (path);
        // A partly written file would be refused as malformed at the next load. The error text is
        // taken first because unlink may change errno.
        unlink (path.c_str());
        return {};
    }
    return token;
}

std::string readSecretFile (const std::string& path, std::string& error)
{
    error.clear();
    const int fd = open (path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        error = systemError (path);
        return {};
    }
    std::string text;
    const bool read = readPrivateText (fd, path, text, error);
    close (fd);
    if (! read)
        return {};
    // Without a newline, find gives npos and the whole text stays. Trailing spaces are kept,
    // unlike in readToken, as they may belong to the secret.
    text = text.substr (0, text.find ('\n'));
    if (! text.empty() && text.back() == '\r')
        text.pop_back();
    if (text.empty())
        error = path + ": the first line is empty";
    return text;
}

bool tokensMatch (const std::string& given, const std::string& token) noexcept
{
    // The token's length is no secret (64 digits); its content is compared
    // in full whatever the first difference.
    if (given.size() != token.size() || token.empty())
        return false;
    // Collects differing bits from every position; volatile keeps the compiler from ending the
    // loop early.
    volatile unsigned char difference = 0;
    for (size_t i = 0; i < token.size(); ++i)
        difference = (unsigned char) (difference | (unsigned char) (given[i] ^ token[i]));
    return difference == 0;
}
} // namespace service
