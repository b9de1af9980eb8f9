// The USB HID transport: a thread that finds the amplifier, opens it,
// announces the program with "/info" and moves one OSC packet per report.
#pragma once

#include "link/HidPlatform.h"
#include "link/LinkTrace.h"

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
    // The session gave the link up. A device on a cable stays released until
    // it is unplugged or reconnected; a network peer that stopped answering
    // counts as unplugged, so the search and the announcing start again.
    void linkLost() noexcept
    {
        linkState = -1;
        if (peerDevice)
            announcePending = true;
    }
    // The device open now is a network peer (see HidDevice::isPeer).
    bool isPeer() const noexcept { return peerDevice.load(); }
    // Milliseconds since the last report was posted (or the link opened).
    juce::uint32 msSinceLastReport() const noexcept { return juce::Time::getMillisecondCounter() - lastReportAt.load(); }
    void requestReconnect() noexcept
    {
        linkState = -1;
        announcePending = true;
        notify(); // a released device is reopened now, not after its 200 ms pause
    }

    // Checks one received report and copies its payload into the window of
    // a 68-byte receive block (from offset 4). The payload length when the
    // report carries an OSC message that may be posted, 0 when it is ignored.
    static int takeReport (const uint8_t* report, juce::MemoryBlock& receiveBlock);

    // Marks the written and read hops in the trace (nullptr: none).
    void setTrace (LinkTrace* t) noexcept { trace = t; }

    // How many search passes ran (for tests and measurements).
    int searchPasses() const noexcept { return passes.load(); }

    // What the last search found, for the connect guide.
    enum class Search
    {
        looking,      // not searched yet, or the device is open
        noneFound,    // no amplifier present
        noPermission, // an amplifier is present, but this user may not open it
        notOpened     // an amplifier is present, but it could not be opened
    };
    Search lastSearch() const noexcept { return search.load(); }

    // True once after the open device failed (it was unplugged): the link
    // has closed and the search goes on. The session ends its connection.
    bool takeDeviceLost() noexcept { return deviceLost.exchange (false); }

    static constexpr int announceSize = 12;
    // A peer that has not answered yet is announced to this often.
    static constexpr int peerAnnounceMs = 1000;
    // How long a read waits on a device that is written to from the sending
    // thread: the longest the thread takes to notice a closed link.
    static constexpr int longReadMs = 200;

private:
    TraceSlot trace { nullptr };
    void run() override;
    int openDevice();
    std::unique_ptr<HidDevice> findDevice();
    int readOneReport();
    void deviceFailed();
    void writeOneReport (const uint8_t* packet, int length);
    static void writeReport (HidDevice& to, uint8_t* report, const uint8_t* packet, int length);
    void announce();
    void setDevice (std::unique_ptr<HidDevice> newDevice);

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
    std::atomic<bool> peerDevice { false };
    std::atomic<juce::uint32> lastReportAt { 0 };
    std::atomic<Search> search { Search::looking };
    std::atomic<bool> deviceLost { false };
    bool peerAnswered = false;
    juce::uint32 lastAnnounceAt = 0;
    std::atomic<juce::uint32> lastWriteAt { 0 };
};
