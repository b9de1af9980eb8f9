// The USB HID transport: a thread that finds the amplifier, opens it,
// announces the program with "/info" and moves one OSC packet per report.
#pragma once

#include "link/HidPlatform.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>

// One received packet on its way to the message thread (tag -1: lost link).
class MyMessage : public juce::Message
{
public:
    MyMessage (int tag, juce::MemoryBlock block) : messageTag (tag), packetBlock (std::move (block)) {}
    int messageTag;
    juce::MemoryBlock packetBlock; // 68 bytes: 4 reserved, then the 64-byte packet window
};

class UsbConnection : public juce::Thread
{
public:
    UsbConnection (juce::MessageListener* recipient, int messageTag, std::unique_ptr<HidPlatform> platform);
    ~UsbConnection() override;

    // Puts a packet into the outgoing slot; false while the link is closed
    // or the slot is still full.
    bool sendPacket (const void* data, int size);
    int getLinkState() const noexcept { return linkState.load(); }
    void closeLink() noexcept { linkState = -1; }
    void requestReconnect() noexcept
    {
        linkState = -1;
        announcePending = true;
    }

    // How many search passes ran (for tests and measurements).
    int searchPasses() const noexcept { return passes.load(); }

    static constexpr int announceSize = 12;

private:
    void run() override;
    int openDevice();
    std::unique_ptr<HidDevice> findDevice();
    int readOneReport();
    void writeOneReport (const uint8_t* packet, int length);

    juce::MessageListener* recipient;
    const int messageTag;
    std::unique_ptr<HidPlatform> platform;

    std::atomic<int> linkState { -1 };
    std::atomic<bool> announcePending { true };
    std::atomic<bool> pendingWrite { false };
    std::mutex slotLock;
    int pendingLength = 0;
    uint8_t pendingData[hidReportSize] {};

    std::unique_ptr<HidDevice> device;
    uint8_t inputReport[hidReportSize] {};
    uint8_t outputReport[hidReportSize] {};
    juce::MemoryBlock receiveBlock;
    std::atomic<int> passes { 0 };
    juce::uint32 lastWriteAt = 0;
};
