#include "link/UsbConnection.h"
#include "link/LinkTrace.h"

#include <cstring>

namespace
{
constexpr uint16_t amplifierVendorId = 0x1220;
constexpr uint16_t amplifierProductId = 0x4701;

// "/info" without arguments: 12 bytes.
const uint8_t infoMessage[UsbConnection::announceSize] = { '/', 'i', 'n', 'f', 'o', 0, 0, 0, ',', 0, 0, 0 };
} // namespace

UsbConnection::UsbConnection (juce::MessageListener* r, int tag, std::unique_ptr<HidPlatform> p)
    : juce::Thread ("USB connection"), recipient (r), messageTag (tag), platform (std::move (p))
{
    startThread();
}

UsbConnection::~UsbConnection()
{
    linkState = -1;
    signalThreadShouldExit();
    stopThread (4000);
    device.reset();
}

bool UsbConnection::sendPacket (const void* data, int size)
{
    if (size < 0 || size > hidReportSize)
        return false;
    std::lock_guard<std::mutex> lock (slotLock);
    if (linkState.load() == -1 || pendingWrite.load())
        return false;
    if (device != nullptr && device->writesWhileReading() && size < hidReportSize - 1)
    {
        // Written here and now; the reading thread keeps waiting.
        uint8_t report[hidReportSize] {};
        writeReport (*device, report, static_cast<const uint8_t*> (data), size);
        lastWriteAt = juce::Time::getMillisecondCounter();
        traceHop (trace, LinkTrace::written);
        return true;
    }
    std::memcpy (pendingData, data, (size_t) size);
    pendingLength = size;
    pendingWrite = true;
    // The thread may be waiting in a read: the packet goes out now, not when the read times out.
    if (device != nullptr)
        device->interruptRead();
    return true;
}

std::unique_ptr<HidDevice> UsbConnection::findDevice()
{
    for (size_t index = 0;;)
    {
        const auto paths = platform->enumerate();
        std::unique_ptr<HidDevice> candidate;
        Search result = paths.empty() ? Search::noneFound : Search::notOpened;
        while (index < paths.size() && candidate == nullptr)
        {
            candidate = platform->open (paths[index]);
            if (candidate == nullptr)
            {
                if (platform->lastRefusal() == OpenRefusal::noPermission)
                    result = Search::noPermission;
                ++index;
            }
        }
        if (candidate == nullptr)
        {
            search = result;
            return nullptr;
        }
        search = Search::looking;

        uint16_t vendor = 0, product = 0;
        if (! candidate->getAttributes (vendor, product))
            return nullptr;
        uint16_t text[3] {};
        if (vendor == amplifierVendorId && product == amplifierProductId
            && candidate->getIndexedString (4, text, 3)
            && (text[0] & 0xff) == 'A' && (text[1] & 0xff) == 'P')
            return candidate;
        ++index; // not ours: closed, and the search goes on with the next interface
    }
}

int UsbConnection::openDevice()
{
    setDevice (nullptr);
    setDevice (findDevice());
    return device != nullptr ? 1 : -1;
}

void UsbConnection::setDevice (std::unique_ptr<HidDevice> newDevice)
{
    // sendPacket reaches the device under the slot's lock.
    std::lock_guard<std::mutex> lock (slotLock);
    device = std::move (newDevice);
}

int UsbConnection::readOneReport()
{
    // A device written to from the sending thread lets the read wait long.
    // Otherwise, while packets are going out the read waits 1 ms, so that
    // the next one leaves promptly; an idle link waits the full 5 ms.
    const bool busy = juce::Time::getMillisecondCounter() - lastWriteAt < 100;
    const int r = device->readReport (inputReport, device->writesWhileReading() ? longReadMs : busy ? 1 : 5);
    if (r < 0)
        deviceFailed();
    if (r <= 0)
        return -1;
    return takeReport (inputReport, receiveBlock);
}

// A device whose reads fail is gone (unplugged, or switched off): it is
// closed and looked for again, and announced to when it is back.
void UsbConnection::deviceFailed()
{
    setDevice (nullptr);
    announcePending = true;
    linkState = -1;
    deviceLost = true;
}

int UsbConnection::takeReport (const uint8_t* report, juce::MemoryBlock& block)
{
    const int n = report[1];
    if (n >= 63 || report[2] != '/' || n % 4 != 0 || block.getSize() < 68)
        return 0;
    std::memcpy (static_cast<uint8_t*> (block.getData()) + 4, report + 2, (size_t) n);
    return n;
}

void UsbConnection::writeReport (HidDevice& to, uint8_t* report, const uint8_t* packet, int length)
{
    report[0] = 0;
    report[1] = (uint8_t) length;
    std::memcpy (report + 2, packet, (size_t) length);
    for (int attempt = 0; attempt < 5; ++attempt)
        if (to.writeReport (report, 200))
            return;
}

void UsbConnection::writeOneReport (const uint8_t* packet, int length)
{
    writeReport (*device, outputReport, packet, length);
}

void UsbConnection::announce()
{
    writeOneReport (infoMessage, announceSize);
    lastAnnounceAt = juce::Time::getMillisecondCounter();
}

void UsbConnection::run()
{
    receiveBlock.setSize (68, true);
    while (! threadShouldExit())
    {
        if (linkState.load() != -1)
        {
            if (pendingWrite.load())
            {
                if (device != nullptr && pendingLength < 63)
                {
                    writeOneReport (pendingData, pendingLength);
                    lastWriteAt = juce::Time::getMillisecondCounter();
                    traceHop (trace, LinkTrace::written);
                }
                pendingWrite = false;
            }
            if (device == nullptr)
            {
                wait (5);
                continue;
            }
            if (peerDevice && ! peerAnswered
                && juce::Time::getMillisecondCounter() - lastAnnounceAt >= (juce::uint32) peerAnnounceMs)
                announce();
            const int n = readOneReport();
            if (n > 0)
            {
                peerAnswered = true;
                lastReportAt = juce::Time::getMillisecondCounter();
                if (recipient != nullptr)
                    recipient->postMessage (new MyMessage (messageTag, juce::MemoryBlock (receiveBlock.getData(), 68)));
                traceHop (trace, LinkTrace::read);
            }
            continue;
        }

        ++passes;
        const int opened = openDevice();
        if (opened == -1)
        {
            announcePending = true;
            wait (200);
            continue;
        }
        if (announcePending.load())
        {
            peerDevice = device->isPeer();
            peerAnswered = false;
            lastReportAt = juce::Time::getMillisecondCounter();
            announce();
            announcePending = false;
            linkState = 1;
        }
        else
        {
            // Released: the device is found and let go again until asked to reconnect.
            setDevice (nullptr);
            wait (200);
        }
    }
}
