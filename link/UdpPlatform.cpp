// A HID stand-in over UDP: one 64-byte report per datagram, exchanged with
// one peer. Lets an amplifier simulator or a bridge in another process take
// the place of the USB device.
#include "link/HidPlatform.h"

#include <juce_core/juce_core.h>

#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

namespace
{
class UdpDevice : public HidDevice
{
public:
    UdpDevice (juce::String peerHost, int peerPort)
        : host (std::move (peerHost)), port (peerPort), socket (false)
    {
        // Port 0 takes whichever local port is free. The peer learns it from the datagrams it
        // receives and answers there.
        socket.bindToPort (0);
        const auto ips = resolve (host);
        peerAddresses = ips;
    }

    bool getAttributes (uint16_t& vendorId, uint16_t& productId) override
    {
        // UsbConnection::findDevice compares these two ids, then the first two characters "AP" of
        // string 4, and passes over a device where one of them differs.
        vendorId = 0x1220;
        productId = 0x4701;
        return true;
    }

    bool getIndexedString (int index, uint16_t* units, int maxUnits) override
    {
        const char* text = index == 4 ? "AP-UDP" : "";
        for (int i = 0; i < maxUnits; ++i)
            units[i] = (uint16_t) (i < (int) std::strlen (text) ? text[i] : 0);
        return true;
    }

    int readReport (uint8_t* report, int timeoutMs) override
    {
        // The deadline is fixed once, so rejected datagrams don't prolong the wait. Taking the
        // signed difference keeps it right when the millisecond counter wraps.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        for (;;)
        {
            const int left = (int) (end - juce::Time::getMillisecondCounter());
            if (socket.waitUntilReady (true, juce::jmax (0, left)) != 1)
                return 0;
            // The spare byte exposes oversized datagrams: one of 100 bytes reads as 65 and is
            // rejected, where a 64-byte buffer would cut it to a seemingly whole report.
            uint8_t buffer[hidReportSize + 1];
            juce::String sender;
            int senderPort = 0;
            const int n = socket.read (buffer, sizeof (buffer), false, sender, senderPort);
            // A negative result makes UsbConnection close the device and search again, while 0
            // only means that nothing came in time.
            if (n < 0)
                return -1;
            // Only whole reports from the configured peer count.
            if (n == hidReportSize && senderPort == port && peerAddresses.contains (sender))
            {
                std::memcpy (report, buffer, hidReportSize);
                return 1;
            }
            // Without this check a steady stream of rejected datagrams would hold the loop past
            // its deadline, since a wait of 0 ms still finds each one.
            if ((int) (end - juce::Time::getMillisecondCounter()) <= 0)
                return 0;
        }
    }

    bool writeReport (const uint8_t* report, int) override
    {
        // Success means only that the datagram was handed to the network, not that the peer
        // received it.
        return socket.write (host, port, report, hidReportSize) == hidReportSize;
    }

    // UsbConnection repeats its announcement to a peer until the first answer, so the peer may
    // start later than this side.
    bool isPeer() const override { return true; }
    // Lets UsbConnection::sendPacket write from the calling thread while its own thread waits in
    // readReport.
    bool writesWhileReading() const override { return true; }

private:
    static juce::StringArray resolve (const juce::String& name)
    {
        juce::StringArray ips;
        if (juce::IPAddress (name).toString() == name)
            ips.add (name);
        if (name == "localhost")
            ips.addArray ({ "127.0.0.1", "::1" });
        addrinfo hints {};
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* info = nullptr;
        // When the lookup fails, the addresses added above still count. With an empty list
        // readReport accepts nothing.
        if (getaddrinfo (name.toRawUTF8(), nullptr, &hints, &info) == 0)
        {
            for (auto* i = info; i != nullptr; i = i->ai_next)
            {
                char text[INET6_ADDRSTRLEN] {};
                if (i->ai_family == AF_INET)
                    inet_ntop (AF_INET, &((sockaddr_in*) i->ai_addr)->sin_addr, text, sizeof (text));
                else if (i->ai_family == AF_INET6)
                    inet_ntop (AF_INET6, &((sockaddr_in6*) i->ai_addr)->sin6_addr, text, sizeof (text));
                if (text[0] != 0)
                    ips.addIfNotAlreadyThere (text);
            }
            freeaddrinfo (info);
        }
        return ips;
    }

    juce::String host;
    int port;
    juce::DatagramSocket socket;
    juce::StringArray peerAddresses;
};

class UdpPlatform : public HidPlatform
{
public:
    UdpPlatform (std::string h, int p) : host (std::move (h)), port (p) {}

    // The one path is listed whether or not the peer is running; its absence shows only in missing
    // answers.
    std::vector<std::string> enumerate() override { return { "udp:" + host + ":" + std::to_string (port) }; }

    std::unique_ptr<HidDevice> open (const std::string&) override
    {
        return std::make_unique<UdpDevice> (juce::String (host), port);
    }

private:
    std::string host;
    int port;
};
} // namespace

std::unique_ptr<HidPlatform> createUdpPlatform (const std::string& host, int port)
{
    return std::make_unique<UdpPlatform> (host, port);
}
