#include "link/OscPacket.h"

void enqueuePacket (OscPacketPtr packet)
{
    packet.reset();
}
