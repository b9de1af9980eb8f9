// One outgoing OSC message, built in its own 64-byte buffer.
#pragma once

#include <osc/OscOutboundPacketStream.h>

#include <cstring>
#include <memory>

struct OscPacket
{
    static constexpr int capacity = 64;

    OscPacket() : stream (buffer, capacity) {}
    OscPacket (const OscPacket&) = delete;
    OscPacket& operator= (const OscPacket&) = delete;

    const char* data() const noexcept { return stream.Data(); }
    int size() const noexcept { return (int) stream.Size(); }
    // The address of the message, with its leading "/".
    const char* address() const noexcept { return buffer; }

    char buffer[capacity] {};
    osc::OutboundPacketStream stream;
};

using OscPacketPtr = std::unique_ptr<OscPacket>;

// Where the nodes' messages go: the session that talks to the amplifier.
class PacketSender
{
public:
    virtual ~PacketSender() = default;
    // Takes a finished packet; false when it was dropped.
    virtual bool send (OscPacketPtr packet) = 0;
};
