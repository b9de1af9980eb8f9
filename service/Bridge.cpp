/*
 * Relays HID reports between the service's device and one UDP peer. wrap() puts a BridgedDevice
 * around each device the platform opens; its readReport passes the amplifier's reports to the
 * service, the peer or both, and the bridge's own thread writes the peer's datagrams to the same
 * device. Writes from both sides are noted in one queue, which decides whose answer a report is.
 * bind() comes before start(), and the Bridge must outlive the wrapped platform and its devices,
 * which hold a reference to it.
 */
#include "service/Bridge.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <iostream>

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

namespace service
{
namespace
{
bool isInfo (const uint8_t* report)
{
    // Byte 1 the length, then the OSC message: "/info" padded to 8 bytes.
    return report[1] >= 8 && std::memcmp (report + 2, "/info\0\0\0", 8) == 0;
}

std::string addressText (const sockaddr_storage& s)
{
    char text[INET6_ADDRSTRLEN] {};
    if (s.ss_family == AF_INET)
        inet_ntop (AF_INET, &((const sockaddr_in&) s).sin_addr, text, sizeof (text));
    else if (s.ss_family == AF_INET6)
        inet_ntop (AF_INET6, &((const sockaddr_in6&) s).sin6_addr, text, sizeof (text));
    return text;
}
} // namespace

bool AllowRule::parse (const std::string& text, AllowRule& rule, std::string& error)
{
    rule = {};
    const auto slash = text.find ('/');
    const auto host = text.substr (0, slash);
    if (inet_pton (AF_INET, host.c_str(), rule.address) == 1)
        rule.family = AF_INET, rule.bits = 32;
    else if (inet_pton (AF_INET6, host.c_str(), rule.address) == 1)
        rule.family = AF_INET6, rule.bits = 128;
    else
    {
        error = "--allow \"" + text + "\": not an IPv4 or IPv6 address (ADDR or ADDR/BITS)";
        return false;
    }
    if (slash != std::string::npos)
    {
        const auto bitsText = text.substr (slash + 1);
        const int most = rule.bits;
        // Length and digits are tested before std::stoi runs, so it can neither throw nor
        // overflow.
        if (bitsText.empty() || bitsText.size() > 3 || bitsText.find_first_not_of ("0123456789") != std::string::npos
            || std::stoi (bitsText) > most)
        {
            error = "--allow \"" + text + "\": BITS must be 0 to " + std::to_string (most);
            return false;
        }
        rule.bits = std::stoi (bitsText);
    }
    return true;
}

// An IPv4 rule also matches an IPv4 peer that arrives on an IPv6 socket, where its address is
// written as ::ffff:a.b.c.d. An IPv6 rule does not match a source of family AF_INET.
bool AllowRule::matches (const sockaddr_storage& source) const
{
    const unsigned char* bytes = nullptr;
    unsigned char mapped[4];
    if (source.ss_family == AF_INET && family == AF_INET)
        bytes = (const unsigned char*) &((const sockaddr_in&) source).sin_addr;
    else if (source.ss_family == AF_INET6)
    {
        const auto* a = (const unsigned char*) &((const sockaddr_in6&) source).sin6_addr;
        static const unsigned char v4Prefix[12] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff };
        if (family == AF_INET6)
            bytes = a;
        else if (std::memcmp (a, v4Prefix, 12) == 0)
        {
            std::memcpy (mapped, a + 12, 4);
            bytes = mapped;
        }
    }
    if (bytes == nullptr)
        return false;
    const int whole = bits / 8, rest = bits % 8;
    if (std::memcmp (bytes, address, (size_t) whole) != 0)
        return false;
    // This return also keeps a full-length rule from reading the byte after the address: for /32,
    // whole is 4.
    if (rest == 0)
        return true;
    const unsigned char mask = (unsigned char) (0xff << (8 - rest));
    return (bytes[whole] & mask) == (address[whole] & mask);
}

// The last colon parts host and port, so "[::1]:9000" gives "::1" and 9000, while "::1:9000" is
// refused. Port 0 is accepted. The host may already have been written when the result is false.
bool splitHostPort (const std::string& text, std::string& host, int& port)
{
    const auto colon = text.rfind (':');
    if (colon == std::string::npos || colon == 0)
        return false;
    host = text.substr (0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr (1, host.size() - 2);
    else if (host.find (':') != std::string::npos)
        return false; // an IPv6 address needs its brackets
    const auto portText = text.substr (colon + 1);
    if (portText.empty() || portText.size() > 5 || portText.find_first_not_of ("0123456789") != std::string::npos)
        return false;
    port = std::stoi (portText);
    return port <= 65535 && ! host.empty();
}

bool isLoopbackHost (const std::string& host)
{
    in_addr v4 {};
    if (inet_pton (AF_INET, host.c_str(), &v4) == 1)
        return (ntohl (v4.s_addr) >> 24) == 127;
    in6_addr v6 {};
    if (inet_pton (AF_INET6, host.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK (&v6);
    return host == "localhost";
}

//==============================================================================
// Both sides confirm a message by the first report with its address. The
// amplifier answers in the order it was written to, so each answer is given
// to the side that asked; the other side sees it too (it shows the change),
// except while that side awaits an answer for the same address itself, which
// this one would otherwise wrongly confirm. Its own answer follows and
// carries the amplifier's latest values.
class BridgedDevice : public HidDevice
{
public:
    BridgedDevice (std::unique_ptr<HidDevice> d, Bridge& b) : inner (std::move (d)), bridge (b) { bridge.attach (this); }
    ~BridgedDevice() override { bridge.detach (this); }

    bool getAttributes (uint16_t& v, uint16_t& p) override { return inner->getAttributes (v, p); }
    bool getIndexedString (int i, uint16_t* units, int n) override { return inner->getIndexedString (i, units, n); }
    bool isPeer() const override { return inner->isPeer(); }
    void interruptRead() override { inner->interruptRead(); }
    bool writesWhileReading() const override { return inner->writesWhileReading(); }

    // A result of 0 can also mean that a report did arrive but was for the peer alone.
    int readReport (uint8_t* report, int timeoutMs) override
    {
        const int r = inner->readReport (report, timeoutMs);
        if (r != 1)
            return r;
        bool toService = true, toPeer = true;
        if (isInfo (report))
        {
            // The connection question is asked only of whoever announced itself.
            toService = bridge.serviceAskedInfo.exchange (false);
            toPeer = bridge.peerAskedInfo.exchange (false);
            if (! toService && ! toPeer)
                toService = true;
        }
        else
        {
            std::lock_guard<std::mutex> guard (pendingLock);
            forgetOld();
            const auto address = addressOf (report);
            // The oldest matching entry is the one being answered. Say the service and then the
            // peer write to the same address: the first report goes to the service only, because
            // the peer still awaits its own. The second is the peer's answer, and the service sees
            // it too, having nothing pending any more. A report that matches no entry goes to
            // both.
            const auto answered = std::find_if (pending.begin(), pending.end(),
                                                [&] (const Pending& p) { return p.address == address; });
            if (answered != pending.end())
            {
                const bool forPeer = answered->fromPeer;
                pending.erase (answered);
                if (forPeer)
                    toService = ! awaiting (address, false);
                else
                    toPeer = ! awaiting (address, true);
            }
        }
        if (toPeer)
            bridge.sendToPeer (report);
        return toService ? 1 : 0;
    }

    bool writeReport (const uint8_t* report, int timeoutMs) override
    {
        // One lock spans the note and the write, so the queue has the same order as the reports
        // sent. The note comes first, or a quick answer could be read before its entry exists. The
        // reader takes only pendingLock and is not held up by a write in progress.
        std::lock_guard<std::mutex> guard (writeLock);
        if (isInfo (report))
            bridge.serviceAskedInfo = true;
        else
            noteWrite (report, false);
        return inner->writeReport (report, timeoutMs);
    }

    bool writeFromPeer (const uint8_t* report)
    {
        std::lock_guard<std::mutex> guard (writeLock);
        if (isInfo (report))
            bridge.peerAskedInfo = true;
        else
            noteWrite (report, true);
        return inner->writeReport (report, 200);
    }

private:
    struct Pending
    {
        std::string address;
        bool fromPeer;
        juce::uint32 at;
    };

    // The OSC address of a report ("/lock" also answers "/unlock").
    static std::string addressOf (const uint8_t* report)
    {
        // The length byte comes from the report itself, so it is capped to the bytes that follow
        // it. The address ends at its first zero byte or at that length.
        const int length = std::min<int> (report[1], hidReportSize - 2);
        const auto* text = (const char*) report + 2;
        std::string address (text, strnlen (text, (size_t) juce::jmax (0, length)));
        return address == "/unlock" ? "/lock" : address;
    }

    void noteWrite (const uint8_t* report, bool fromPeer)
    {
        std::lock_guard<std::mutex> guard (pendingLock);
        forgetOld();
        // A full queue does not stop the write; it merely goes untracked, and its answer is then
        // shown to both sides.
        if (pending.size() < 1024)
            pending.push_back ({ addressOf (report), fromPeer, juce::Time::getMillisecondCounter() });
    }

    // Messages the amplifier never answers ("/online", or lost ones) are
    // forgotten after a while; the sessions offer theirs again every 500 ms.
    void forgetOld()
    {
        // Entries are in order of time, so the search can stop at the first recent one. The
        // unsigned difference stays right when the millisecond counter wraps to 0.
        const auto now = juce::Time::getMillisecondCounter();
        while (! pending.empty() && now - pending.front().at > 1000)
            pending.pop_front();
    }

    // The caller must already hold pendingLock.
    bool awaiting (const std::string& address, bool fromPeer) const
    {
        return std::any_of (pending.begin(), pending.end(),
                            [&] (const Pending& p) { return p.fromPeer == fromPeer && p.address == address; });
    }

    std::unique_ptr<HidDevice> inner;
    Bridge& bridge;
    std::mutex writeLock;
    std::mutex pendingLock;
    std::deque<Pending> pending;
};

namespace
{
class BridgedPlatform : public HidPlatform
{
public:
    BridgedPlatform (std::unique_ptr<HidPlatform> p, Bridge& b) : inner (std::move (p)), bridge (b) {}
    std::vector<std::string> enumerate() override { return inner->enumerate(); }
    std::unique_ptr<HidDevice> open (const std::string& path) override
    {
        auto d = inner->open (path);
        if (d == nullptr)
            return nullptr;
        return std::make_unique<BridgedDevice> (std::move (d), bridge);
    }

private:
    std::unique_ptr<HidPlatform> inner;
    Bridge& bridge;
};
} // namespace

//==============================================================================
Bridge::Bridge (std::vector<AllowRule> a) : allowed (std::move (a)) {}

// The thread polls the socket, so it has to be joined before the socket is closed.
Bridge::~Bridge()
{
    stop();
    if (socketFd >= 0)
        close (socketFd);
}

// The address must be numeric, as name lookup is switched off. Port 0 lets the system choose one.
bool Bridge::bind (const std::string& host, int wanted, std::string& error)
{
    addrinfo hints {};
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* info = nullptr;
    if (getaddrinfo (host.c_str(), std::to_string (wanted).c_str(), &hints, &info) != 0 || info == nullptr)
    {
        error = "--bridge: \"" + host + "\" is not a numeric address";
        return false;
    }
    socketFd = socket (info->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const bool ok = socketFd >= 0 && ::bind (socketFd, info->ai_addr, info->ai_addrlen) == 0;
    freeaddrinfo (info);
    if (! ok)
    {
        error = "--bridge: can't bind UDP " + host + ":" + std::to_string (wanted) + ": " + std::strerror (errno);
        return false;
    }
    // Reads back the port really bound, which boundPort() then gives even when 0 was asked for.
    sockaddr_storage bound {};
    socklen_t length = sizeof (bound);
    getsockname (socketFd, (sockaddr*) &bound, &length);
    port = ntohs (bound.ss_family == AF_INET ? ((sockaddr_in&) bound).sin_port : ((sockaddr_in6&) bound).sin6_port);
    return true;
}

void Bridge::start()
{
    if (socketFd >= 0 && ! thread.joinable())
        thread = std::thread ([this] { run(); });
}

// Can take up to about 250 ms, the time-out of the poll in run(). The flag is not reset, so a
// thread started afterwards would end at once.
void Bridge::stop()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
}

std::unique_ptr<HidPlatform> Bridge::wrap (std::unique_ptr<HidPlatform> platform)
{
    return std::make_unique<BridgedPlatform> (std::move (platform), *this);
}

void Bridge::attach (BridgedDevice* d)
{
    std::lock_guard<std::mutex> guard (deviceLock);
    device = d;
}

// run() holds deviceLock while it writes, so a device being destroyed waits here until that write
// is over. The comparison keeps a late detach of an old device from removing a newer one that has
// attached since.
void Bridge::detach (BridgedDevice* d)
{
    std::lock_guard<std::mutex> guard (deviceLock);
    if (device == d)
        device = nullptr;
}

// Runs on the thread that reads the device while run() may be changing the peer, hence the lock.
// Until an allowed datagram has come, the length is 0 and reports are not sent.
void Bridge::sendToPeer (const uint8_t* report)
{
    std::lock_guard<std::mutex> guard (peerLock);
    if (peerLength == 0)
        return;
    if (sendto (socketFd, report, hidReportSize, 0, (const sockaddr*) &peer, peerLength) == hidReportSize)
        ++toPeer;
}

void Bridge::refuse (const sockaddr_storage& source, const char* why)
{
    ++refused;
    const auto text = addressText (source);
    // At 256 sources the set stops growing and new ones are no longer logged, though they still
    // count as refused. Only the bridge's thread uses the set, so it needs no lock.
    if (refusedSources.size() < 256 && refusedSources.insert (text).second)
        std::cerr << "tzvctl serve: bridge: ignoring datagrams from " << text << " (" << why << ")" << std::endl;
}

void Bridge::run()
{
    while (! stopping)
    {
        pollfd p { socketFd, POLLIN, 0 };
        if (poll (&p, 1, 250) != 1)
            continue;
        // One byte more than a report: a longer datagram then shows as hidReportSize + 1 and fails
        // the size test, instead of being cut to what looks like a whole report.
        uint8_t report[hidReportSize + 1];
        sockaddr_storage source {};
        socklen_t length = sizeof (source);
        const auto n = recvfrom (socketFd, report, sizeof (report), 0, (sockaddr*) &source, &length);
        if (n < 0)
            continue;
        // Without rules this stays false, so every datagram is refused.
        bool allow = false;
        for (const auto& rule : allowed)
            allow = allow || rule.matches (source);
        if (! allow)
        {
            refuse (source, "not allowed with --allow");
            continue;
        }
        // Tested before the peer is set, so a datagram of the wrong size does not redirect the
        // amplifier's reports.
        if (n != hidReportSize)
        {
            ++refused;
            continue;
        }
        {
            // The last allowed sender is the peer the amplifier's reports go to.
            std::lock_guard<std::mutex> guard (peerLock);
            peer = source;
            peerLength = length;
        }
        std::lock_guard<std::mutex> guard (deviceLock);
        if (device != nullptr && device->writeFromPeer (report))
            ++toDevice;
    }
}
} // namespace service
