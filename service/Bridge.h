// The bridge for the desktop program elsewhere: reports between the
// service's device and one network peer (TZV_DEVICE=udp:HOST:PORT on the
// other side), for peers whose source address is allowed only. The service's
// own session sees every report the amplifier sends, so its state stays current.
#pragma once

#include "link/HidPlatform.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>

namespace service
{
// An allowed peer address: ADDR or ADDR/BITS, IPv4 or IPv6.
struct AllowRule
{
    int family = AF_INET;
    unsigned char address[16] {};
    int bits = 32;

    // False with an error text when the text is not such an address.
    static bool parse (const std::string& text, AllowRule& rule, std::string& error);
    bool matches (const sockaddr_storage& source) const;
};

// "HOST:PORT" or "[V6]:PORT" into its parts; false when it isn't one.
bool splitHostPort (const std::string& text, std::string& host, int& port);
bool isLoopbackHost (const std::string& host);

class BridgedDevice;

class Bridge
{
public:
    explicit Bridge (std::vector<AllowRule> allowed);
    ~Bridge();

    bool bind (const std::string& host, int port, std::string& error);
    int boundPort() const noexcept { return port; }
    void start();
    void stop();

    // The service's platform, with each opened device joined to the bridge.
    std::unique_ptr<HidPlatform> wrap (std::unique_ptr<HidPlatform> platform);

    // Datagrams relayed each way, and those refused (source not allowed or
    // not one whole report).
    std::atomic<long> toDevice { 0 }, toPeer { 0 }, refused { 0 };

private:
    friend class BridgedDevice;
    void run();
    void attach (BridgedDevice* device);
    void detach (BridgedDevice* device);
    void sendToPeer (const uint8_t* report);
    void refuse (const sockaddr_storage& source, const char* why);

    const std::vector<AllowRule> allowed;
    int socketFd = -1;
    int port = 0;
    std::thread thread;
    std::atomic<bool> stopping { false };

    std::mutex peerLock;
    sockaddr_storage peer {};
    socklen_t peerLength = 0;

    std::mutex deviceLock;
    BridgedDevice* device = nullptr;

    std::set<std::string> refusedSources; // each is logged once

public:
    // Who asked the amplifier for "/info": its answer goes only to them.
    std::atomic<bool> serviceAskedInfo { false }, peerAskedInfo { false };
};
} // namespace service
