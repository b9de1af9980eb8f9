/*
 * Passes 64-byte reports between a UDP socket and the virtual amplifier on one thread, which
 * starts only once the port is bound on the loopback address.
 */
#include "link/UdpSimulator.h"

UdpSimulator::UdpSimulator (std::shared_ptr<VirtualAmplifier> a, int port)
    : juce::Thread ("UDP simulator"), amp (std::move (a))
{
    running = socket.bindToPort (port, "127.0.0.1");
    if (running)
        startThread();
}

UdpSimulator::~UdpSimulator()
{
    signalThreadShouldExit();
    stopThread (1000);
    socket.shutdown();
}

void UdpSimulator::run()
{
    juce::String peer;
    int peerPort = 0;
    while (! threadShouldExit())
    {
        uint8_t report[hidReportSize + 1];
        // The short wait lets reports the amplifier produces unasked leave promptly, even when
        // nothing arrives.
        if (socket.waitUntilReady (true, 1) == 1)
        {
            juce::String sender;
            int senderPort = 0;
            if (socket.read (report, sizeof (report), false, sender, senderPort) == hidReportSize)
            {
                peer = sender;
                peerPort = senderPort;
                amp->hostWrite (report);
            }
        }
        // Until a first whole report has named a peer, the amplifier's output stays unread.
        while (peerPort != 0 && amp->hostRead (report, 0) == 1)
            socket.write (peer, peerPort, report, hidReportSize);
    }
}
