/*
 * Keeps one unowned sender pointer for the whole process and moves each posted packet to it; with
 * none set, packets are destroyed.
 */
#include "model/OscPacket.h"

namespace
{
PacketSender* packetSender = nullptr;
}

PacketSender* setPacketSender (PacketSender* sender) noexcept
{
    auto* previous = packetSender;
    packetSender = sender;
    return previous;
}

PacketSender* currentPacketSender() noexcept
{
    return packetSender;
}

void postPacket (OscPacketPtr packet)
{
    if (packetSender != nullptr)
        packetSender->send (std::move (packet));
}
