// A virtual amplifier answering on a UDP port of 127.0.0.1, one 64-byte
// report per datagram, to whoever wrote to it last: the other end of a
// "udp:HOST:PORT" device (tzvctl simulate, and the tests).
#pragma once

#include "link/VirtualAmplifier.h"

class UdpSimulator : private juce::Thread
{
public:
    UdpSimulator (std::shared_ptr<VirtualAmplifier> amplifier, int port);
    ~UdpSimulator() override;

    // False when the port could not be bound (nothing runs then).
    bool isRunning() const noexcept { return running; }
    int getPort() const { return socket.getBoundPort(); }

private:
    void run() override;

    std::shared_ptr<VirtualAmplifier> amp;
    juce::DatagramSocket socket { false };
    bool running = false;
};
