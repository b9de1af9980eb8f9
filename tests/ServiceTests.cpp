// The service's pieces that need no server: which bridge peers are allowed,
// address parsing, the token file, and the event queues.
#include "service/Bridge.h"
#include "service/EventHub.h"
#include "service/ServiceToken.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <sys/stat.h>

namespace
{
// Checks the service's helpers by calling them directly. source() turns an address text into the
// socket address a peer would arrive with, and the rule tests match parsed rules against it. The
// token tests work on temporary files and look at permissions as well as content, and the event
// test plays two clients of one hub, of which one stops reading.
sockaddr_storage source (const char* text)
{
    // Zeroed first, so the family stays unspecified if the text is neither kind of address.
    sockaddr_storage s {};
    if (inet_pton (AF_INET, text, &((sockaddr_in&) s).sin_addr) == 1)
        s.ss_family = AF_INET;
    else if (inet_pton (AF_INET6, text, &((sockaddr_in6&) s).sin6_addr) == 1)
        s.ss_family = AF_INET6;
    return s;
}
} // namespace

TEST (ServiceBridge, AllowRulesMatchTheirNetworkOnly)
{
    struct Case
    {
        const char* rule;
        const char* from;
        bool allowed;
    };
    const Case cases[] = {
        { "192.168.1.20", "192.168.1.20", true },
        { "192.168.1.20", "192.168.1.21", false },
        { "192.168.1.0/24", "192.168.1.254", true },
        { "192.168.1.0/24", "192.168.2.1", false },
        { "10.0.0.0/9", "10.127.255.255", true }, // 9 bits: the mask cuts inside a byte
        { "10.0.0.0/9", "10.128.0.0", false },
        { "0.0.0.0/0", "203.0.113.9", true },
        { "127.0.0.1", "::ffff:127.0.0.1", true }, // IPv4 seen through an IPv6 socket
        { "127.0.0.1", "::1", false },
        { "2001:db8::/32", "2001:db8:ffff::1", true },
        { "2001:db8::/32", "2001:db9::1", false },
        { "::1", "127.0.0.1", false },
    };
    for (const auto& c : cases)
    {
        service::AllowRule rule;
        std::string error;
        // Stops here on a parse failure, since matching with an unparsed rule would say nothing.
        ASSERT_TRUE (service::AllowRule::parse (c.rule, rule, error)) << c.rule << ": " << error;
        EXPECT_EQ (rule.matches (source (c.from)), c.allowed) << c.rule << " from " << c.from;
    }
}

TEST (ServiceBridge, BadAllowRulesAreRefusedWithTheirText)
{
    // Prefix lengths are refused one past the width of their family, 33 for IPv4 and 129 for IPv6,
    // and also when missing or not a number. Host names are not looked up.
    for (const char* text : { "", "host.example", "10.0.0.0/33", "::1/129", "10.0.0.0/", "10.0.0.0/x", "1.2.3" })
    {
        service::AllowRule rule;
        std::string error;
        EXPECT_FALSE (service::AllowRule::parse (text, rule, error)) << text;
        // The message must quote the rule as it was written, so that the user can find it among
        // several.
        EXPECT_NE (error.find (std::string ("\"") + text + "\""), std::string::npos) << error;
    }
}

TEST (ServiceBridge, HostAndPort)
{
    std::string host;
    int port = 0;
    EXPECT_TRUE (service::splitHostPort ("127.0.0.1:8321", host, port));
    EXPECT_EQ (host, "127.0.0.1");
    EXPECT_EQ (port, 8321);
    // An IPv6 host needs brackets, which are not part of the result. Without them, as in ::1:8321
    // below, the port's colon could not be told from the address's own.
    EXPECT_TRUE (service::splitHostPort ("[::1]:0", host, port));
    EXPECT_EQ (host, "::1");
    EXPECT_EQ (port, 0);
    // 65536 is one more than the largest port number.
    for (const char* bad : { "8321", ":8321", "::1:8321", "host:", "host:65536", "host:80x", "host:-1" })
        EXPECT_FALSE (service::splitHostPort (bad, host, port)) << bad;
    EXPECT_TRUE (service::isLoopbackHost ("127.0.0.1"));
    EXPECT_TRUE (service::isLoopbackHost ("127.8.9.10"));
    EXPECT_TRUE (service::isLoopbackHost ("::1"));
    EXPECT_FALSE (service::isLoopbackHost ("0.0.0.0"));
    EXPECT_FALSE (service::isLoopbackHost ("192.168.1.2"));
}

TEST (ServiceToken, MadeOnceKeptPrivateAndReadBack)
{
    // This only reserves a name. It is used as a folder that does not exist yet, so the loader has
    // to create the folders a and b as well.
    const juce::TemporaryFile folder;
    const auto path = folder.getFile().getChildFile ("a/b/serve-token").getFullPathName().toStdString();
    std::string error;
    const auto token = service::loadOrCreateToken (path, error);
    ASSERT_EQ (token.size(), 64u) << error;
    EXPECT_EQ (token.find_first_not_of ("0123456789abcdef"), std::string::npos);
    struct stat info {};
    ASSERT_EQ (stat (path.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: the owner alone may read and
    // write.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    ASSERT_EQ (stat (folder.getFile().getChildFile ("a/b").getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
    // A second call on the same path must read the file, not replace its token.
    EXPECT_EQ (service::loadOrCreateToken (path, error), token);

    const juce::TemporaryFile other;
    const auto second = service::loadOrCreateToken (other.getFile().getFullPathName().toStdString(), error);
    EXPECT_EQ (second.size(), 64u);
    EXPECT_NE (second, token);
    // The temporary file's own cleanup does not remove a folder with content.
    folder.getFile().deleteRecursively();
}

TEST (ServiceToken, FilesOthersCanReadOrWithoutATokenAreRefused)
{
    const juce::TemporaryFile file;
    const auto path = file.getFile().getFullPathName().toStdString();
    std::string error;
    // The newline at the end must not become part of the token, as the comparison with 64 letters
    // below shows.
    ASSERT_TRUE (file.getFile().replaceWithText (std::string (64, 'a') + "\n"));
    // The content is a good token, so only the read permission for group and others can cause the
    // refusal; with 0600 the same file is accepted.
    chmod (path.c_str(), 0644);
    EXPECT_TRUE (service::loadOrCreateToken (path, error).empty());
    EXPECT_NE (error.find ("other users"), std::string::npos) << error;
    chmod (path.c_str(), 0600);
    EXPECT_EQ (service::loadOrCreateToken (path, error), std::string (64, 'a'));
    // An existing file with unusable content gives an error, not a newly made token.
    for (const char* content : { "", "short", "ABCDEF" })
    {
        ASSERT_TRUE (file.getFile().replaceWithText (content));
        chmod (path.c_str(), 0600); // the text was written to a new file
        EXPECT_TRUE (service::loadOrCreateToken (path, error).empty()) << content;
        EXPECT_NE (error.find ("holds no token"), std::string::npos) << error;
    }
}

TEST (ServiceToken, ComparedWhole)
{
    const std::string token (64, 'c');
    EXPECT_TRUE (service::tokensMatch (token, token));
    // The variants are too short, too long, or differ only in the last or first character, so a
    // comparison of just a prefix or suffix would be caught.
    for (const auto& other : { std::string(), token.substr (1), token + "c", std::string (63, 'c') + "d", "d" + token.substr (1) })
        EXPECT_FALSE (service::tokensMatch (other, token)) << other;
    EXPECT_FALSE (service::tokensMatch ("", ""));
}

TEST (ServiceEvents, InOrderAndASlowClientIsDropped)
{
    service::EventHub hub;
    // The argument limits the clients of the hub, not the length of a queue.
    auto fast = hub.subscribe (2);
    auto slow = hub.subscribe (2);
    ASSERT_NE (fast, nullptr);
    EXPECT_EQ (hub.subscribe (2), nullptr); // at most two clients
    hub.publish ("node", "{\"a\":1}");
    hub.publish ("amp", "{}");
    std::string text;
    // One call hands over everything queued, joined in the order of publishing.
    EXPECT_TRUE (fast->next (text, 0));
    EXPECT_EQ (text, "event: node\ndata: {\"a\":1}\n\nevent: amp\ndata: {}\n\n");
    // The fast client empties its queue after each event. The slow one still holds the first two,
    // so these maxQueued events take it past the limit.
    for (size_t i = 0; i < service::EventHub::maxQueued; ++i)
    {
        hub.publish ("meter", std::to_string (i));
        EXPECT_TRUE (fast->next (text, 0));
    }
    EXPECT_FALSE (slow->next (text, 0)); // fell behind: its stream ends
    EXPECT_TRUE (text.empty());
    // Still true with nothing queued: dropping the slow client leaves this one's stream open.
    EXPECT_TRUE (fast->next (text, 0));
    hub.close();
    EXPECT_FALSE (fast->next (text, 1000));
}
