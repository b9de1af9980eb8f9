// The device link: transport, session and the virtual amplifier.
#include "link/DeviceTasks.h"
#include "link/HeadlessSetup.h"
#include "link/VirtualAmplifier.h"
#include "model/Nodes.h"
#include "model/PresetText.h"
#include "tests/BuiltinTree.h"
#include "tests/MessageLoop.h"
#include "tests/ScriptedPrompts.h"

#include <gtest/gtest.h>
#include <osc/OscReceivedElements.h>

#include <cstring>
#include <deque>
#include <mutex>

namespace
{
using Report = std::array<uint8_t, hidReportSize>;

// Lays an OSC packet out as a HID report: byte 0 stays 0, byte 1 holds the packet's length and the
// packet itself starts at byte 2. The bytes behind it stay zero. The copy checks nothing, so
// `size` must not exceed hidReportSize - 2.
Report reportFor (const char* data, int size)
{
    Report r {};
    r[1] = (uint8_t) size;
    std::memcpy (&r[2], data, (size_t) size);
    return r;
}

// Writes the address and the end of the message itself, so `build` must only stream the arguments.
// An empty `build` gives a message without arguments, which is the form of a query.
template <typename Build>
Report messageReport (const char* address, Build build)
{
    OscPacket p;
    p.stream << osc::BeginMessage (address);
    build (p.stream);
    p.stream << osc::EndMessage;
    return reportFor (p.data(), p.size());
}

// A scripted HID world: interfaces that can be plugged in and out, reports
// to deliver, and a record of everything written.
struct FakeWorld
{
    // The defaults describe an interface the transport accepts as the amplifier. A test spoils one
    // field at a time, such as product 0x4702 or serial "XP", to have it passed over.
    struct Interface
    {
        uint16_t vendor = 0x1220, product = 0x4701;
        std::string serial = "AP1";
        // An interface that is present but not openable is still enumerated, and open() then
        // returns null for it. One that is not present is left out of the enumeration altogether.
        bool openable = true;
        bool present = true;
    };

    // Guards the containers below, which the transport's thread and the test both touch. The
    // atomics are read and set without it. `refusal` is set before the connection exists and read
    // under the lock afterwards.
    std::mutex lock;
    std::vector<Interface> interfaces;
    std::deque<Report> toHost;
    std::vector<Report> written;
    std::vector<std::string> opened;
    // Raised and lowered by FakeDevice's constructor and destructor, so it tells how many handles
    // the transport holds at this moment. A test waits for 0 to see that a device was really
    // released.
    std::atomic<int> openDevices { 0 }, enumerations { 0 };
    // Makes each read sleep this long before it does anything else, which keeps the transport's
    // thread busy while a test fills the send slot.
    std::atomic<int> readHoldMs { 0 };
    std::atomic<bool> readsFail { false }; // the device is gone: every read fails
    OpenRefusal refusal = OpenRefusal::other;

    // Returns a copy taken under the lock, so a test can look through it while the transport goes
    // on writing.
    std::vector<Report> writtenReports()
    {
        std::lock_guard<std::mutex> l (lock);
        return written;
    }
    void deliver (const Report& r)
    {
        std::lock_guard<std::mutex> l (lock);
        toHost.push_back (r);
    }
};

// One opened interface of the world. It keeps an index rather than a pointer, so it follows later
// changes to the interface's fields, and a reference to the world, which must outlive it. The
// tests declare the world before the connection, so that it is destroyed after it.
struct FakeDevice : HidDevice
{
    FakeDevice (FakeWorld& w, size_t i) : world (w), index (i) { ++world.openDevices; }
    ~FakeDevice() override { --world.openDevices; }

    bool getAttributes (uint16_t& v, uint16_t& p) override
    {
        std::lock_guard<std::mutex> l (world.lock);
        v = world.interfaces[index].vendor;
        p = world.interfaces[index].product;
        return true;
    }
    // Only string index 4 carries the serial; other indexes read as zeros. The rest of the buffer
    // is zero-filled: "AP1" with room for five units gives 'A', 'P', '1', 0, 0. A serial that
    // fills the whole buffer would be left without a closing zero.
    bool getIndexedString (int i, uint16_t* units, int maxUnits) override
    {
        std::lock_guard<std::mutex> l (world.lock);
        const auto& s = world.interfaces[index].serial;
        for (int k = 0; k < maxUnits; ++k)
            units[k] = (uint16_t) (i == 4 && k < (int) s.size() ? s[(size_t) k] : 0);
        return true;
    }
    // Returns 1 with a report, 0 when the time ran out and -1 when the device is gone. The hold
    // and the failure are looked at before the queue, so a failing device delivers nothing even if
    // reports are still waiting.
    int readReport (uint8_t* report, int timeoutMs) override
    {
        if (world.readHoldMs > 0)
            juce::Thread::sleep (world.readHoldMs);
        if (world.readsFail)
            return -1;
        {
            // The lock lives only in this block. Held through the sleep below, it would stop the
            // test from delivering reports or reading what was written for the whole timeout.
            std::lock_guard<std::mutex> l (world.lock);
            if (! world.toHost.empty())
            {
                std::memcpy (report, world.toHost.front().data(), hidReportSize);
                world.toHost.pop_front();
                return 1;
            }
        }
        // Stands in for a blocking read. The queue is looked at once per call, so a report
        // delivered during this sleep is handed over by the next read.
        juce::Thread::sleep (timeoutMs);
        return 0;
    }
    // Ignores the length it is given and copies a whole report, so the caller's buffer must hold
    // hidReportSize bytes. The write succeeds even when readsFail is set: only reads show that the
    // device is gone.
    bool writeReport (const uint8_t* report, int) override
    {
        Report r;
        std::memcpy (r.data(), report, hidReportSize);
        std::lock_guard<std::mutex> l (world.lock);
        world.written.push_back (r);
        return true;
    }

    FakeWorld& world;
    size_t index;
};

// Uses an interface's position in the world's list as its path. Interfaces are hidden with
// `present` instead of being erased, so a path keeps meaning the same interface after others are
// unplugged.
struct FakePlatform : HidPlatform
{
    explicit FakePlatform (FakeWorld& w) : world (w) {}
    std::vector<std::string> enumerate() override
    {
        ++world.enumerations;
        std::lock_guard<std::mutex> l (world.lock);
        std::vector<std::string> paths;
        for (size_t i = 0; i < world.interfaces.size(); ++i)
            if (world.interfaces[i].present)
                paths.push_back (std::to_string (i));
        return paths;
    }
    std::unique_ptr<HidDevice> open (const std::string& path) override
    {
        const size_t i = std::stoul (path);
        {
            std::lock_guard<std::mutex> l (world.lock);
            // Recorded before the refusal, so that attempts that failed are listed as well as
            // those that gave a device.
            world.opened.push_back (path);
            if (! world.interfaces[i].openable)
                return nullptr;
        }
        return std::make_unique<FakeDevice> (world, i);
    }
    OpenRefusal lastRefusal() const override
    {
        std::lock_guard<std::mutex> l (world.lock);
        return world.refusal;
    }
    FakeWorld& world;
};

// Collects what the transport posts.
struct Recipient : juce::MessageListener
{
    // Runs on the message thread, and so only while a test pumps messages. The tests read
    // `packets` on that same thread, which is why it needs no lock. Messages of another type are
    // ignored.
    void handleMessage (const juce::Message& m) override
    {
        if (auto* mm = dynamic_cast<const MyMessage*> (&m))
            packets.push_back (mm->packetBlock);
    }
    std::vector<juce::MemoryBlock> packets;
};

// Recognises the announcement, "/info" without arguments. The address is padded from 5 to 8 bytes
// and the empty type tag string from 1 to 4, which makes 12. Bytes after the packet are not
// compared.
bool isInfoReport (const Report& r)
{
    static const uint8_t info[12] = { '/', 'i', 'n', 'f', 'o', 0, 0, 0, ',', 0, 0, 0 };
    return r[0] == 0 && r[1] == 12 && std::memcmp (&r[2], info, 12) == 0;
}
} // namespace

//==============================================================================
TEST (UsbConnection, SearchesEvery200msWithoutADevice)
{
    FakeWorld world;
    Recipient recipient;
    UsbConnection usb (&recipient, 7, std::make_unique<FakePlatform> (world));
    juce::Thread::sleep (1000);
    EXPECT_EQ (usb.getLinkState(), -1);
    // The literal is a complete 8-byte OSC message, so the refusal comes from the missing device
    // and not from the packet.
    EXPECT_FALSE (usb.sendPacket ("/x\0\0,\0\0\0", 8));
    // One pass every 200 ms gives about five in the second slept above. The range from 4 to 7
    // leaves room for a first pass made at once and for a loaded machine.
    EXPECT_GE (usb.searchPasses(), 4);
    EXPECT_LE (usb.searchPasses(), 7);
}

TEST (UsbConnection, PluggingInAnnouncesOnce)
{
    FakeWorld world;
    world.interfaces.push_back ({});
    // The interface is in the list from the start but hidden, so the searches made during the next
    // 300 ms come back empty. Showing it later is then the plugging in.
    world.interfaces[0].present = false;
    Recipient recipient;
    UsbConnection usb (&recipient, 7, std::make_unique<FakePlatform> (world));
    juce::Thread::sleep (300);
    {
        std::lock_guard<std::mutex> l (world.lock);
        world.interfaces[0].present = true;
    }
    ASSERT_TRUE (pumpUntil ([&] { return usb.getLinkState() > 0; }, 2000));
    // Time for a second announcement to turn up, which the exact count below would catch.
    juce::Thread::sleep (300);
    const auto written = world.writtenReports();
    ASSERT_EQ (written.size(), 1u);
    EXPECT_TRUE (isInfoReport (written[0]));
}

TEST (UsbConnection, SkipsAnInterfaceThatIsNotTheAmplifier)
{
    FakeWorld world;
    world.interfaces.resize (4);
    world.interfaces[0].openable = false;
    world.interfaces[1].serial = "XP";        // right IDs, wrong string
    world.interfaces[2].product = 0x4702;     // wrong product
    Recipient recipient;
    UsbConnection usb (&recipient, 7, std::make_unique<FakePlatform> (world));
    ASSERT_TRUE (pumpUntil ([&] { return usb.getLinkState() > 0; }, 2000));
    // Declared after `usb`, so it is released before the connection is destroyed. The other way
    // round, the transport's thread could wait for the lock while the destructor waits for the
    // thread.
    std::lock_guard<std::mutex> l (world.lock);
    // The exact list shows that the interfaces are tried in order and that the search ends with
    // the first match. Interface 0 refused to open; 1 and 2 did open, but failed the check of
    // serial and product. The count of one open device shows that those two were closed again.
    EXPECT_EQ (world.opened, (std::vector<std::string> { "0", "1", "2", "3" }));
    EXPECT_EQ (world.openDevices.load(), 1);
}

TEST (UsbConnection, OneSlotAndOversizedPackets)
{
    FakeWorld world;
    world.interfaces.push_back ({});
    Recipient recipient;
    UsbConnection usb (&recipient, 7, std::make_unique<FakePlatform> (world));
    ASSERT_TRUE (pumpUntil ([&] { return usb.getLinkState() > 0; }, 2000));

    // While the thread is held in a read, the slot stays full.
    world.readHoldMs = 300;
    // Gives the thread time to finish the read it is in and enter one that is held for 300 ms.
    // Without that, it could empty the slot between the two sends and the second would be accepted
    // as well.
    juce::Thread::sleep (20);
    const char packet[8] = { '/', 'a', 0, 0, ',', 0, 0, 0 };
    EXPECT_TRUE (usb.sendPacket (packet, 8));
    EXPECT_FALSE (usb.sendPacket (packet, 8));
    world.readHoldMs = 0;
    // Two reports: the announcement written on connecting and the one accepted packet. The refused
    // packet must not appear later.
    ASSERT_TRUE (pumpUntil ([&] { return world.writtenReports().size() == 2; }, 2000));
    const auto written = world.writtenReports();
    EXPECT_EQ (written[1][1], 8);
    EXPECT_EQ (std::memcmp (&written[1][2], packet, 8), 0);

    // A 64-byte packet is taken, never written, and frees the slot.
    char big[64] = { '/' };
    // Sending is repeated because the slot may still be full. The wait ends with the first
    // acceptance, so the big packet is taken exactly once. The next send can only succeed after
    // that packet has left the slot.
    ASSERT_TRUE (pumpUntil ([&] { return usb.sendPacket (big, 64); }, 1000));
    ASSERT_TRUE (pumpUntil ([&] { return usb.sendPacket (packet, 8); }, 1000));
    // The third report is the small packet. Had the 64-byte one been written, it would stand here
    // instead and the length below would differ.
    ASSERT_TRUE (pumpUntil ([&] { return world.writtenReports().size() == 3; }, 2000));
    EXPECT_EQ (world.writtenReports()[2][1], 8);
}

TEST (UsbConnection, ReceivedReportsArePostedOnlyWhenWellFormed)
{
    FakeWorld world;
    world.interfaces.push_back ({});
    Recipient recipient;
    UsbConnection usb (&recipient, 0x1234, std::make_unique<FakePlatform> (world));
    ASSERT_TRUE (pumpUntil ([&] { return usb.getLinkState() > 0; }, 2000));

    // deliver() copies the report, so one variable is changed step by step and sent again. Of the
    // five reports, the first and the last must arrive. The three between them each break one
    // rule: a length that is no multiple of 4, one that is too long, and a packet that does not
    // start with '/'.
    Report r {};
    r[1] = 60;
    r[2] = '/';
    r[3] = 'a';
    world.deliver (r);   // posted
    r[1] = 62;
    world.deliver (r);   // read, not a multiple of 4
    r[1] = 63;
    world.deliver (r);   // too long
    r[1] = 8;
    r[2] = '#';
    world.deliver (r);   // not an OSC message
    r = {};
    r[1] = 4;
    r[2] = '/';
    r[3] = 'z';
    world.deliver (r);   // posted, behind the window of the first
    ASSERT_TRUE (pumpUntil ([&] { return recipient.packets.size() == 2; }, 2000));
    // The wait above ends as soon as two packets are there. Pumping on lets a wrongly posted one
    // arrive and spoil the count.
    pumpMessages (100);
    ASSERT_EQ (recipient.packets.size(), 2u);
    const auto* second = static_cast<const uint8_t*> (recipient.packets[1].getData());
    // A posted block is 68 bytes whatever the packet's length, here 4, and the packet starts at
    // offset 4. Reading it therefore means skipping the first four bytes.
    EXPECT_EQ (recipient.packets[1].getSize(), 68u);
    EXPECT_EQ (second[4], '/');
    EXPECT_EQ (second[5], 'z');
    EXPECT_EQ (second[6], 0);  // this packet's bytes
    EXPECT_EQ (second[0], 0);
}

TEST (UsbConnection, CloseLinkReleasesAndReconnectAnnouncesAgain)
{
    FakeWorld world;
    world.interfaces.push_back ({});
    Recipient recipient;
    UsbConnection usb (&recipient, 7, std::make_unique<FakePlatform> (world));
    ASSERT_TRUE (pumpUntil ([&] { return usb.getLinkState() > 0; }, 2000));
    usb.closeLink();
    // Longer than two search periods of 200 ms. A link that was closed on purpose must stay closed
    // even though the device is still there; only requestReconnect() starts the search again.
    juce::Thread::sleep (500);
    EXPECT_EQ (usb.getLinkState(), -1);
    EXPECT_TRUE (pumpUntil ([&] { return world.openDevices == 0; }, 1000));
    EXPECT_EQ (world.writtenReports().size(), 1u);
    usb.requestReconnect();
    ASSERT_TRUE (pumpUntil ([&] { return usb.getLinkState() > 0; }, 2000));
    const auto written = world.writtenReports();
    ASSERT_EQ (written.size(), 2u);
    EXPECT_TRUE (isInfoReport (written[1]));
}

TEST (UsbConnection, AFailingDeviceIsClosedAndAnnouncedToWhenBack)
{
    FakeWorld world;
    world.interfaces.push_back ({});
    Recipient recipient;
    UsbConnection usb (&recipient, 7, std::make_unique<FakePlatform> (world));
    ASSERT_TRUE (pumpUntil ([&] { return usb.getLinkState() > 0; }, 2000));
    EXPECT_FALSE (usb.takeDeviceLost());

    // Unplugged: reads fail, the device is closed and looked for again.
    {
        // Hidden before the reads start to fail. In the opposite order the transport could close
        // the device, find the interface still listed and open it again before it disappears.
        std::lock_guard<std::mutex> l (world.lock);
        world.interfaces[0].present = false;
    }
    world.readsFail = true;
    ASSERT_TRUE (pumpUntil ([&] { return usb.getLinkState() == -1; }, 1000));
    EXPECT_TRUE (pumpUntil ([&] { return world.openDevices == 0; }, 1000));
    // Asking clears the mark, so one loss is told to one caller once. The check before unplugging
    // shows that it is not set by an ordinary connection.
    EXPECT_TRUE (usb.takeDeviceLost());
    EXPECT_FALSE (usb.takeDeviceLost()); // reported once
    EXPECT_TRUE (pumpUntil ([&] { return usb.lastSearch() == UsbConnection::Search::noneFound; }, 1000));

    // Plugged in again: opened and announced to, as on the first plug.
    world.readsFail = false;
    {
        std::lock_guard<std::mutex> l (world.lock);
        // Shown only after the reads work again. An interface that came back while they still
        // failed would be opened and lost at once, and the count of announcements below would be
        // wrong.
        world.interfaces[0].present = true;
    }
    ASSERT_TRUE (pumpUntil ([&] { return usb.getLinkState() > 0; }, 2000));
    const auto written = world.writtenReports();
    ASSERT_EQ (written.size(), 2u);
    EXPECT_TRUE (isInfoReport (written[1]));
    EXPECT_EQ (usb.lastSearch(), UsbConnection::Search::looking);
}

TEST (UsbConnection, TellsWhyNoAmplifierWasOpened)
{
    // The refusal matters only if an interface was there to be refused: with none, the result is
    // noneFound. With interfaces, missing permission is told apart from other reasons, and two
    // refused interfaces give the same answer as one.
    const struct
    {
        int interfaces;
        OpenRefusal refusal;
        UsbConnection::Search expected;
    } cases[] = {
        { 0, OpenRefusal::other, UsbConnection::Search::noneFound },
        { 1, OpenRefusal::noPermission, UsbConnection::Search::noPermission },
        { 2, OpenRefusal::noPermission, UsbConnection::Search::noPermission },
        { 1, OpenRefusal::other, UsbConnection::Search::notOpened },
    };
    for (const auto& c : cases)
    {
        FakeWorld world;
        world.interfaces.resize ((size_t) c.interfaces);
        for (auto& i : world.interfaces)
            i.openable = false;
        world.refusal = c.refusal;
        Recipient recipient;
        // The connection comes last because its thread searches from then on. The world can be set
        // up without the lock until this point.
        UsbConnection usb (&recipient, 7, std::make_unique<FakePlatform> (world));
        EXPECT_TRUE (pumpUntil ([&] { return usb.lastSearch() == c.expected; }, 1000))
            << c.interfaces << " interfaces, refusal " << (int) c.refusal;
        EXPECT_EQ (usb.getLinkState(), -1);
    }
}

TEST (DeviceChoice, ParsesOneAmplifierOnUsb)
{
    // Empty text means the same as "usb": any serial and any path. After "usb:" something must
    // follow. A bus path needs the form of "1-2" or "3-1.4", so "12" without a dash and "../x" are
    // both refused.
    const struct
    {
        const char* text;
        bool ok;
        const char* serial;
        const char* busPath;
    } cases[] = {
        { "usb", true, "", "" },
        { "", true, "", "" },
        { "usb:TZV-0001", true, "TZV-0001", "" },
        { "usb:path=1-2", true, "", "1-2" },
        { "usb:path=3-1.4", true, "", "3-1.4" },
        { "usb:", false, "", "" },
        { "usb:path=", false, "", "" },
        { "usb:path=../x", false, "", "" },
        { "usb:path=12", false, "", "" },
        { "usb:two words", false, "", "" },
    };
    for (const auto& c : cases)
    {
        // Fresh for each case, so that a serial or path from the case before cannot make a wrong
        // result look right.
        DeviceChoice choice;
        std::string error;
        EXPECT_EQ (parseDeviceChoice (c.text, choice, error), c.ok) << c.text;
        if (! c.ok)
        {
            // A refusal must tell the user the accepted forms. The choice itself is not looked at
            // after a refusal, so nothing is promised about its contents.
            EXPECT_NE (error.find ("usb:SERIAL or usb:path=BUSPATH"), std::string::npos) << c.text;
            continue;
        }
        EXPECT_EQ (choice.kind, DeviceChoice::usb) << c.text;
        EXPECT_EQ (choice.serial, c.serial) << c.text;
        EXPECT_EQ (choice.busPath, c.busPath) << c.text;
    }
}

//==============================================================================
namespace
{
// Records what the session shows on the meters and LEDs. The starting values differ from the
// cleared state of zeros and false, so a test that expects a cleared surface fails if the session
// never called.
struct SurfaceSpy : MeterListener
{
    void setMeters (float a, float b, float c, float d) override
    {
        meters = { a, b, c, d };
        ++meterCalls;
    }
    void setLeds (bool a, bool b, bool c, bool d) override { leds = { a, b, c, d }; }
    std::array<float, 4> meters { -1, -1, -1, -1 };
    std::array<bool, 4> leds { true, true, true, true };
    int meterCalls = 0;
};

// A session over a scripted device, with the tree and a headless Setup page.
struct SessionFixture : ::testing::Test
{
    SessionFixture()
    {
        // Added before the session is created, as its transport starts searching from then on. The
        // link then comes up by itself, and tests that need it wait for linkState() to rise above
        // 0.
        world.interfaces.push_back ({});
        session = std::make_unique<osc::OscCom> (tree, std::make_unique<FakePlatform> (world));
        session->setPrompts (&prompts);
        setup = std::make_unique<HeadlessSetup> (*session);
        session->setMeterListener (&surface);
    }
    // Ends the session while everything it was given still exists. Left to the members' order,
    // `setup`, declared last, would be destroyed before it.
    ~SessionFixture() override { session.reset(); }

    BuiltinTree tree;


    // Feeds a received report to the session as the transport would.
    void receive (const Report& r)
    {
        // Built like the transport's posted block: 68 zeroed bytes with the packet at offset 4.
        // The report's length byte must therefore not exceed 64. The short pumping at the end lets
        // the session handle the message before receive() returns.
        juce::MemoryBlock block (68, true);
        std::memcpy (static_cast<char*> (block.getData()) + 4, &r[2], r[1]);
        session->postMessage (new MyMessage (osc::OscCom::usbMessageTag, block));
        pumpMessages (10);
    }

    // Active, with nothing going out: the queue can be looked at.
    void activateQuietly()
    {
        session->setActive (true);
        // The scripted device may already be open, so being active alone would let the session
        // send. Online state 0 keeps the queue as the test filled it; state 1 is what the tests
        // set to have it sent.
        session->setOnlineState (0);
    }

    ScriptedPrompts prompts;
    FakeWorld world;
    SurfaceSpy surface;
    std::unique_ptr<osc::OscCom> session;
    std::unique_ptr<HeadlessSetup> setup;
};

// Writes a packet's type tags and arguments as one line, such as "sfff PEQ 200.00 -6.00 1.00".
// Floats are rounded to two decimals so that the expected text does not depend on their binary
// value. It is meant for messages that carry arguments; an argument of any other type appears only
// in the tags.
std::string argsOf (const juce::MemoryBlock& packet)
{
    osc::ReceivedPacket p (static_cast<const char*> (packet.getData()), (osc::osc_bundle_element_size_t) packet.getSize());
    osc::ReceivedMessage m (p);
    std::string out = m.TypeTags();
    for (auto a = m.ArgumentsBegin(); a != m.ArgumentsEnd(); ++a)
    {
        out += " ";
        if (a->IsString())
            out += a->AsString();
        else if (a->IsInt32())
            out += std::to_string (a->AsInt32());
        else if (a->IsFloat())
            out += juce::String (a->AsFloat(), 2).toStdString();
    }
    return out;
}
} // namespace

TEST_F (SessionFixture, NothingIsQueuedWhileNotActive)
{
    tree.channels[0]->peq->bands[0]->sendToDevice ("/channel/1/peq/1");
    session->queueInt ("/lock", 1);
    EXPECT_EQ (session->queuedCount(), 0);
}

TEST_F (SessionFixture, SameAddressMergesInPlace)
{
    activateQuietly();
    auto* band = tree.channels[0]->peq->bands[2];
    auto* delay = tree.channels[0]->delay;
    band->gain->setValue (3.0f);
    band->sendToDevice (band->getAddress());
    delay->sendToDevice (delay->getAddress());
    band->gain->setValue (-6.0f);
    band->sendToDevice (band->getAddress());
    // The second edit of the band took the place of the first instead of joining the end, so the
    // band still goes out before the delay and only its last gain, -6, is sent.
    EXPECT_EQ (session->queuedAddresses(), (juce::StringArray { "/channel/1/peq/3", "/channel/1/delay" }));
    EXPECT_EQ (argsOf (session->queuedPacket (0)), "sfff PEQ 200.00 -6.00 1.00");

    // Preset names share one address but mean different presets by their first argument, so they
    // must not merge. Twenty of them on top of the two entries above make 22.
    for (int n = 1; n <= 20; ++n)
        session->queueIntIntString ("/preset/name", n, 0, "DUMMY");
    EXPECT_EQ (session->queuedCount(), 22);
}

TEST_F (SessionFixture, FullRingRefusesAndStaysIntact)
{
    activateQuietly();
    for (int n = 0; n < 511; ++n)
        session->queueIntIntString ("/preset/name", n, 0, "X");
    EXPECT_EQ (session->queuedCount(), 511);
    auto p = std::make_unique<OscPacket>();
    // A preset name is used because it does not merge. It needs an entry of its own, which the 511
    // waiting messages leave no room for, so enqueue() must return false.
    p->stream << osc::BeginMessage ("/preset/name") << (osc::int32) 999 << (osc::int32) 0 << "Y" << osc::EndMessage;
    EXPECT_FALSE (session->enqueue (std::move (p)));
    EXPECT_EQ (session->queuedCount(), 511);
    // The first and the last entry are both checked, because an overrun could overwrite either
    // end.
    EXPECT_EQ (argsOf (session->queuedPacket (0)), "iis 0 0 X");
    EXPECT_EQ (argsOf (session->queuedPacket (510)), "iis 510 0 X");
    // Merging still works on a full ring.
    session->queueFloat ("/meter", 1.0f);
    EXPECT_EQ (session->queuedCount(), 511);
}

TEST_F (SessionFixture, HeadInFlightIsNeverReplaced)
{
    ASSERT_TRUE (pumpUntil ([&] { return session->linkState() > 0; }, 2000));
    session->setActive (true);
    session->setOnlineState (1);
    auto* band = tree.channels[0]->peq->bands[0];
    band->gain->setValue (3.0f);
    band->sendToDevice (band->getAddress());
    ASSERT_TRUE (pumpUntil ([&] { return world.writtenReports().size() == 2; }, 2000)); // "/info", then the band
    band->gain->setValue (-3.0f);
    band->sendToDevice (band->getAddress());
    // The first edit has been sent and waits for its echo, so the second is added behind it.
    // Merging the two here would let the echo of gain 3 confirm a gain of -3 that never went out.
    ASSERT_EQ (session->queuedCount(), 2);
    EXPECT_EQ (argsOf (session->queuedPacket (0)), "sfff PEQ 40.00 3.00 1.00");
    EXPECT_EQ (argsOf (session->queuedPacket (1)), "sfff PEQ 40.00 -3.00 1.00");

    // The echo of the first removes only the first; the new values still go out.
    receive (messageReport ("/channel/1/peq/1", [] (auto& s) { s << "PEQ" << 40.0f << 3.0f << 1.0f; }));
    EXPECT_EQ (session->queuedCount(), 1);
    EXPECT_EQ (argsOf (session->queuedPacket (0)), "sfff PEQ 40.00 -3.00 1.00");
    ASSERT_TRUE (pumpUntil ([&] { return world.writtenReports().size() == 3; }, 2000));
}

TEST_F (SessionFixture, StopsPromptlyWhileWaitingForAnEcho)
{
    ASSERT_TRUE (pumpUntil ([&] { return session->linkState() > 0; }, 2000));
    session->setActive (true);
    session->setOnlineState (1);
    session->queueInt ("/lock", 0x31323334);
    ASSERT_TRUE (pumpUntil ([&] { return world.writtenReports().size() == 2; }, 2000));
    // Lets the session thread settle into its wait for the echo, which this world never sends.
    juce::Thread::sleep (20);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    session.reset();
    // A session whose echoes stay away needs at least 1500 ms to give the link up, as another test
    // here measures. Ending within 300 ms shows that the wait is broken off and not sat out.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 300.0);
}

TEST_F (SessionFixture, MeterMessages)
{
    activateQuietly();
    // Three values instead of four: the message is dropped whole, so it neither moves the meters
    // nor counts towards the renewal.
    receive (messageReport ("/meter", [] (auto& s) { s << 0.1f << 0.2f << 0.3f; }));
    EXPECT_EQ (surface.meterCalls, 0);
    EXPECT_EQ (session->metersSinceRenewal(), 0);

    for (int i = 0; i < 50; ++i)
        receive (messageReport ("/meter", [] (auto& s) { s << 0.1f << 0.2f << 0.3f << 0.4f; }));
    EXPECT_EQ (surface.meters, (std::array<float, 4> { 0.1f, 0.2f, 0.3f, 0.4f }));
    EXPECT_EQ (session->metersSinceRenewal(), 50);
    EXPECT_EQ (session->queuedCount(), 0);
    // The 51st message triggers the renewal: the count returns to 0 and "/meter" with 10 is
    // queued. The fifty before it queued nothing.
    receive (messageReport ("/meter", [] (auto& s) { s << 0.5f << 0.2f << 0.3f << 0.4f; }));
    EXPECT_EQ (session->metersSinceRenewal(), 0);
    EXPECT_EQ (session->queuedAddresses(), juce::StringArray { "/meter" });
    EXPECT_EQ (argsOf (session->queuedPacket (0)), "f 10.00");

    // The LEDs arrive as integers, and any value but 0 means lit: the 5 turns the fourth on just
    // as the 1 does the first.
    receive (messageReport ("/peaklimit", [] (auto& s) { s << (osc::int32) 1 << (osc::int32) 0 << (osc::int32) 0 << (osc::int32) 5; }));
    EXPECT_EQ (surface.leds, (std::array<bool, 4> { true, false, false, true }));
}

TEST_F (SessionFixture, AcknowledgementRules)
{
    ASSERT_TRUE (pumpUntil ([&] { return session->linkState() > 0; }, 2000));
    session->setActive (true);
    session->setOnlineState (1);
    session->queueInt ("/unlock", 0x34333231);
    session->queueAmpName ("NEW");
    // The announcement and "/unlock". The name is queued too, but it is not sent until the message
    // ahead of it is confirmed.
    ASSERT_TRUE (pumpUntil ([&] { return world.writtenReports().size() == 2; }, 2000));

    // An echo for another address changes nothing.
    receive (messageReport ("/ampname", [] (auto& s) { s << "NEW"; }));
    EXPECT_EQ (session->queuedCount(), 2);
    // "/lock" confirms a queued "/unlock".
    receive (messageReport ("/lock", [] (auto& s) { s << (osc::int32) 0; }));
    EXPECT_EQ (session->queuedAddresses(), juce::StringArray { "/ampname" });
    EXPECT_EQ (setup->lockCode, 0);
    ASSERT_TRUE (pumpUntil ([&] { return world.writtenReports().size() == 3; }, 2000));
    receive (messageReport ("/ampname", [] (auto& s) { s << "NEW"; }));
    EXPECT_EQ (session->queuedCount(), 0);
}

TEST_F (SessionFixture, PowerOffOnlyWhileOnline)
{
    session->setActive (true);
    session->setOnlineState (0);
    // Offline, switching off is no loss and the user is told nothing. Online, "ON" is equally
    // silent; only "OFF" reports a lost link and sets the online state back to 0.
    receive (messageReport ("/power", [] (auto& s) { s << "OFF"; }));
    EXPECT_TRUE (prompts.messages.isEmpty());
    session->setOnlineState (1);
    receive (messageReport ("/power", [] (auto& s) { s << "ON"; }));
    EXPECT_TRUE (prompts.messages.isEmpty());
    receive (messageReport ("/power", [] (auto& s) { s << "OFF"; }));
    EXPECT_EQ (prompts.messages, juce::StringArray { ScriptedPrompts::linkWasLost });
    EXPECT_EQ (session->onlineState(), 0);
}

TEST_F (SessionFixture, InfoAsksEvenWhenNotActive)
{
    prompts.answerOk = false;
    // Lacks the model number, so it is dropped before the user is asked. The complete one below
    // fills in the name and the model even though the question is then refused.
    receive (messageReport ("/info", [] (auto& s) { s << "AMP" << "x"; }));
    EXPECT_TRUE (prompts.questions.isEmpty());
    receive (messageReport ("/info", [] (auto& s) { s << "AMP" << "x" << (osc::int32) 2; }));
    EXPECT_EQ (prompts.questions, juce::StringArray { ScriptedPrompts::askedToConnect });
    EXPECT_EQ (setup->deviceName, "AMP");
    EXPECT_EQ (setup->modelIndex, 2);
    EXPECT_FALSE (session->isActive());
}

// The connection question is asked once, however often the amplifier
// announces itself while it is open; once answered, it can be asked again.
// A lost link is told each time it is reported, and the session ends
// offline (the program's boxes show one message at a time).
TEST_F (SessionFixture, TheQuestionIsAskedOnceWhileOpenAndEachLostLinkIsTold)
{
    const auto info = messageReport ("/info", [] (auto& s) { s << "AMP" << "x" << (osc::int32) 1; });
    const juce::String question = ScriptedPrompts::askedToConnect;
    prompts.answerOk = false;
    // Runs while the question is open, so these two announcements arrive inside the handling of
    // the first. They must not open a second question.
    prompts.whileOpen = [&] {
        receive (info);
        receive (info);
    };
    receive (info);
    EXPECT_EQ (prompts.questions, juce::StringArray { question });
    EXPECT_FALSE (session->isActive());
    prompts.whileOpen = nullptr;
    receive (info);
    EXPECT_EQ (prompts.questions, juce::StringArray (question, question));

    // Lost twice more while the first is being told: from the session
    // thread's report and from the amplifier switching off.
    session->setActive (true);
    session->setOnlineState (1);
    // Tag -1 is the session thread's report of a lost link. It is posted and needs pumping to be
    // handled, while connectionLost() acts directly. With the call that opened the first message,
    // that makes the three expected below.
    prompts.whileOpen = [&] {
        session->postMessage (new MyMessage (-1, {}));
        pumpMessages (10);
        session->connectionLost();
    };
    session->connectionLost();
    EXPECT_EQ (prompts.messages.size(), 3);
    EXPECT_EQ (session->onlineState(), 0);
}

TEST_F (SessionFixture, WrongArgumentsAndUnknownAddressesAreDropped)
{
    activateQuietly();
    auto* band = tree.channels[1]->peq->bands[3];
    // Taken before the bad messages, so that one comparison covers every parameter and not only
    // the band they are aimed at.
    const auto before = presetDataLines (tree);
    // Each message breaks one thing: too few arguments, a number in place of the type's name, a
    // channel that does not exist, a text in place of the second number, a float in place of the
    // lock code. The last report has a valid address, but its type tags do not start with a comma.
    receive (messageReport ("/channel/2/peq/4", [] (auto& s) { s << "PEQ" << 1.0f; }));
    receive (messageReport ("/channel/2/peq/4", [] (auto& s) { s << (osc::int32) 1 << 1.0f << 1.0f << 1.0f; }));
    receive (messageReport ("/channel/9/peq/4", [] (auto& s) { s << "PEQ" << 1.0f << 1.0f << 1.0f; }));
    receive (messageReport ("/preset/name", [] (auto& s) { s << (osc::int32) 1 << "x" << "y"; }));
    receive (messageReport ("/lock", [] (auto& s) { s << 1.0f; }));
    Report garbage {};
    garbage[1] = 8;
    std::memcpy (&garbage[2], "/x\0\0zzzz", 8);
    receive (garbage);
    EXPECT_EQ (presetDataLines (tree), before);
    EXPECT_EQ (setup->presetNames[1], "");
    // The same address with proper arguments is accepted, which shows that the messages above were
    // refused for their contents. Addresses count from 1 and the arrays from 0, so
    // "/channel/2/peq/4" is channels[1], bands[3].
    receive (messageReport ("/channel/2/peq/4", [] (auto& s) { s << "HS6" << 1000.0f << 1.0f << 2.0f; }));
    EXPECT_EQ (band->type->index, 4);
}

TEST_F (SessionFixture, NamesThatAreNotUtf8)
{
    activateQuietly();
    // 0xfc followed by 'h' is not UTF-8, so each byte of the name is read as one Latin-1
    // character. 0xfc becomes U+00FC, in UTF-8 c3 bc, and the closing 0xc3 becomes U+00C3, in
    // UTF-8 c3 83.
    receive (messageReport ("/preset/name", [] (auto& s) { s << (osc::int32) 3 << (osc::int32) 0 << "B\xfchne\xc3"; }));
    EXPECT_EQ (setup->presetNames[3], juce::String::fromUTF8 ("B\xc3\xbchne\xc3\x83"));
    receive (messageReport ("/ampname", [] (auto& s) { s << "\xff\xfe"; }));
    EXPECT_EQ (setup->ampName, juce::String::fromUTF8 ("\xc3\xbf\xc3\xbe"));
}

TEST_F (SessionFixture, GoOfflineClearsEverything)
{
    activateQuietly();
    session->queueFloat ("/meter", 10.0f);
    session->queueInt ("/lock", 1);
    // Lit by hand, so that the darkness checked below must come from goOffline(). The meters need
    // no such step, as they start at -1 and must read 0.
    surface.leds = { true, true, true, true };
    session->goOffline();
    EXPECT_EQ (session->queuedCount(), 0);
    EXPECT_FALSE (session->isActive());
    EXPECT_EQ (surface.meters, (std::array<float, 4> { 0, 0, 0, 0 }));
    EXPECT_EQ (surface.leds, (std::array<bool, 4> { false, false, false, false }));
}

TEST_F (SessionFixture, AConfirmedRecallReadsTheWholeStateAgain)
{
    activateQuietly();
    const auto preset = [] (const char* address) {
        return messageReport (address, [] (auto& s) { s << (osc::int32) 5 << (osc::int32) 0 << "LIVE"; });
    };
    // Storing, or any other preset answer, asks nothing.
    receive (preset ("/preset/save"));
    receive (preset ("/preset/name"));
    EXPECT_EQ (session->queuedCount(), 0);

    // An edit made before the recall's echo still goes out first.
    auto* band = tree.channels[0]->peq->bands[2];
    // readText returns 0 when the text was understood. The band is one that the recall asks for
    // again, which brings an edit and a query for the same address into the queue together.
    ASSERT_EQ (band->readText ("PEQ 200.0 +0.0 1.00"), 0);
    band->sendToDevice (band->getAddress());
    receive (preset ("/preset/load"));
    EXPECT_EQ (setup->recalled, "LIVE");
    // The edit leads, followed by one query for each parameter node in the tree's order: 1 + 39 =
    // 40. The queries must not replace the edit, or the user's last change would be lost.
    juce::StringArray expected { "/channel/1/peq/3" };
    tree.forEachParamNode ([&] (Cnode* node) { expected.add (node->getAddress()); });
    EXPECT_EQ (session->queuedAddresses(), expected);
    EXPECT_EQ (expected.size(), 40);
    EXPECT_EQ (argsOf (session->queuedPacket (0)), "sfff PEQ 200.00 0.00 1.00");
    // "/channel/1/peq/3" is asked again after the edit: a message without arguments.
    const auto query = session->queuedPacket (4);
    osc::ReceivedPacket packet (static_cast<const char*> (query.getData()), (osc::osc_bundle_element_size_t) query.getSize());
    osc::ReceivedMessage message (packet);
    EXPECT_STREQ (message.AddressPattern(), "/channel/1/peq/3");
    EXPECT_EQ (message.ArgumentCount(), 0u);
    EXPECT_TRUE (session->queueIsConsistent());

    // Not active: a recall echo asks nothing, and neither does pullState.
    session->goOffline();
    // The echo is the one that queued the whole tree before. With the session no longer active,
    // neither it nor a direct pullState() may leave anything in the queue.
    receive (preset ("/preset/load"));
    session->pullState (tree);
    EXPECT_EQ (session->queuedCount(), 0);
}

TEST_F (SessionFixture, PullingLastsUntilTheLastQueryIsAnswered)
{
    activateQuietly();
    EXPECT_FALSE (session->isPulling());
    // Edits and messages with arguments are no pull.
    auto* band = tree.channels[0]->peq->bands[2];
    band->sendToDevice (band->getAddress());
    session->queueIntIntString ("/preset/name", 1, 0, "DUMMY");
    EXPECT_FALSE (session->isPulling());

    session->pullState (*tree.channels[1]);
    const int queued = session->queuedCount();
    ASSERT_GT (queued, 3);
    // Each round confirms the head by its own address, so exactly one entry goes. The two messages
    // with arguments leave first without ending the pull, and it lasts until the final query is
    // gone.
    for (int answered = 0; answered < queued; ++answered)
    {
        EXPECT_TRUE (session->isPulling()) << answered << " answered of " << queued;
        session->acknowledge (session->queuedAddresses()[0].toRawUTF8());
    }
    EXPECT_EQ (session->queuedCount(), 0);
    EXPECT_FALSE (session->isPulling());

    // A recall's answer starts a pull: it counts from the moment it is queued.
    session->queueIntIntString ("/preset/load", 2, 0, "LIVE");
    EXPECT_TRUE (session->isPulling());
    session->acknowledge ("/preset/load");
    EXPECT_FALSE (session->isPulling());

    // Offline, nothing is pending.
    session->pullState (tree);
    EXPECT_TRUE (session->isPulling());
    session->goOffline();
    EXPECT_FALSE (session->isPulling());
}

//==============================================================================
namespace
{
// The real transport over the virtual amplifier.
struct VirtualFixture : ::testing::Test
{
    VirtualFixture()
    {
        amp = std::make_shared<VirtualAmplifier> (2, "BENCH AMP");
        session = std::make_unique<osc::OscCom> (tree, createVirtualPlatform (amp));
        session->setPrompts (&prompts);
        setup = std::make_unique<HeadlessSetup> (*session);
    }
    ~VirtualFixture() override { session.reset(); }

    BuiltinTree tree;


    // Needs prompts that accept the connection. Being online is waited for first because the queue
    // is also empty before anything has happened; the second wait then covers the answers to the
    // state that is pulled on connecting.
    bool connect()
    {
        return pumpUntil ([&] { return ! setup->offline(); }, 5000)
               && pumpUntil ([&] { return session->queuedCount() == 0; }, 5000);
    }

    ScriptedPrompts prompts;
    std::shared_ptr<VirtualAmplifier> amp;
    std::unique_ptr<osc::OscCom> session;
    std::unique_ptr<HeadlessSetup> setup;
};
} // namespace

TEST_F (VirtualFixture, AcceptedConnectionPullsTheWholeState)
{
    // The program's tree differs from the amplifier's before connecting.
    auto* band = tree.channels[1]->peq->bands[7];
    // Two values the amplifier does not hold. Without them the trees could agree even if nothing
    // had been pulled.
    band->gain->setValue (9.0f);
    tree.ampmode->mode->setStep (4);
    ChangeCounter counter (*band);

    ASSERT_TRUE (connect());
    EXPECT_EQ (setup->deviceName, "BENCH AMP");
    EXPECT_EQ (setup->modelIndex, 2);
    EXPECT_EQ (presetDataLines (tree).joinIntoString ("\n"), amp->stateLines());
    EXPECT_EQ (setup->presetNames[1], "INIT_DATA");
    EXPECT_EQ (setup->presetNames[20], "PRESET 20");
    // Change notices may come after the queue has emptied, so they get a moment. At least one is
    // asked for, as the number of notices for one pull is not fixed here.
    pumpMessages (50);
    EXPECT_GE (counter.count, 1);
}

// The session asks the prompts it was given last: refused, it stays
// offline; asked again after a new announcement and accepted, it connects.
TEST_F (VirtualFixture, TheConnectionQuestionGoesToTheSessionsPrompts)
{
    struct Prompts : SessionPrompts
    {
        void acceptConnection (std::function<void (bool)> reply) override
        {
            ++asked;
            reply (answer);
        }
        void linkLost() override { ++lost; }
        int asked = 0, lost = 0;
        bool answer = false;
    } own;
    // No messages have been pumped yet, so the first announcement cannot have reached the
    // fixture's prompts. Those must stay empty to the end, which is checked below.
    session->setPrompts (&own);

    ASSERT_TRUE (pumpUntil ([&] { return own.asked == 1; }, 5000));
    // Time for a refused connection to go online after all or to ask again. The total of two
    // questions at the end counts any repeat.
    pumpMessages (200);
    EXPECT_TRUE (setup->offline());
    EXPECT_FALSE (session->isActive());

    own.answer = true;
    session->requestReconnect();
    ASSERT_TRUE (connect());
    EXPECT_EQ (own.asked, 2);
    EXPECT_EQ (own.lost, 0);
    EXPECT_TRUE (prompts.questions.isEmpty());
    EXPECT_TRUE (prompts.messages.isEmpty());
    setup->session.enterOffline();
}

// The session owns the connection: every listener hears that it went online
// and offline, after the session acted; going offline tells them even when
// the session was offline already. The typed commands go out only online.
TEST_F (VirtualFixture, EveryListenerFollowsTheConnectionTheSessionOwns)
{
    struct Follower : SessionListener
    {
        explicit Follower (osc::OscCom& s) : session (s) {}
        // Notes what the session says about itself at the moment of the call. A listener told
        // before the session had changed its state would record "not yet" and fail the comparison.
        void wentOnline() override { seen.add (session.isOnline() && session.isActive() ? "online" : "not yet"); }
        void wentOffline() override { seen.add (session.isOnline() || session.isActive() ? "not yet" : "offline"); }
        osc::OscCom& session;
        juce::StringArray seen;
    } first (*session), second (*session);
    session->addListener (&first);
    session->addListener (&second);

    ASSERT_TRUE (connect());
    EXPECT_TRUE (session->isOnline());
    session->lock (0x31323334);
    ASSERT_TRUE (pumpUntil ([&] { return session->queuedCount() == 0; }, 3000));
    EXPECT_EQ (amp->getLockCode(), 0x31323334);
    session->unlock (0x31323334);
    // An empty queue means the amplifier has answered. The lock code is waited for as well, so the
    // test also sees that it took effect.
    ASSERT_TRUE (pumpUntil ([&] { return session->queuedCount() == 0 && amp->getLockCode() == 0; }, 3000));

    session->enterOffline();
    // Offline already, and still told: each listener must end with one "online" and two "offline".
    session->enterOffline();
    EXPECT_FALSE (session->isOnline());
    for (auto* f : { &first, &second })
        EXPECT_EQ (f->seen, (juce::StringArray { "online", "offline", "offline" }));
    // Offline, the commands send nothing.
    session->recallPreset (3, "PRESET 03");
    session->rename ("NEW");
    session->lock (0x31323334);
    EXPECT_EQ (session->queuedCount(), 0);
    EXPECT_EQ (amp->getLockCode(), 0);
    // The listeners end with this test's body, the session only with the fixture. They must be
    // taken off the list before they go.
    session->removeListener (&first);
    session->removeListener (&second);
}

// The connection question stays open as long as the user takes: the session
// goes online when "Connect" comes. An answer that comes after the link was
// lost meanwhile connects nothing; asked afresh, the answer counts again.
TEST_F (VirtualFixture, ALateConnectAfterALostLinkDoesNotGoOnline)
{
    const juce::String question = ScriptedPrompts::askedToConnect;
    // The prompts keep each answer back until answerHeld(), so the question stays open while
    // messages are pumped.
    prompts.holdAnswers = true;
    ASSERT_TRUE (pumpUntil ([&] { return prompts.held.size() == 1; }, 5000));
    EXPECT_EQ (prompts.questions, juce::StringArray { question });
    EXPECT_TRUE (session->connectionQuestionOpen());
    pumpMessages (100);
    EXPECT_TRUE (setup->offline());

    // The link is lost while the question waits (as the session thread
    // reports it); then "Connect" is clicked.
    session->postMessage (new MyMessage (-1, {}));
    ASSERT_TRUE (pumpUntil ([&] { return prompts.messages.size() == 1; }, 2000));
    EXPECT_FALSE (session->connectionQuestionOpen());
    prompts.answerHeld();
    // Time for the late answer to take effect if it were wrongly accepted. The loss closed the
    // question it belonged to, so it must be ignored.
    pumpMessages (200);
    EXPECT_TRUE (setup->offline());
    EXPECT_FALSE (session->isActive());
    EXPECT_EQ (session->onlineState(), 0);

    // Reconnected, asked again and answered: online.
    session->requestReconnect();
    // One held answer again, not two: the late one was used up when it was given.
    ASSERT_TRUE (pumpUntil ([&] { return prompts.held.size() == 1; }, 5000));
    EXPECT_EQ (prompts.questions, juce::StringArray (question, question));
    prompts.answerHeld();
    EXPECT_TRUE (connect());
    setup->session.enterOffline();
}

// A session that ends while its question is open ignores the late answer.
TEST_F (VirtualFixture, AnAnswerAfterTheSessionIsGoneDoesNothing)
{
    prompts.holdAnswers = true;
    ASSERT_TRUE (pumpUntil ([&] { return prompts.held.size() == 1; }, 5000));
    // Only the session ends; the Setup page stays and can still be asked. The held answer must
    // notice that its session is gone instead of calling into it.
    session.reset();
    prompts.answerHeld();
    pumpMessages (50);
    EXPECT_TRUE (setup->offline());
    EXPECT_EQ (setup->infoCount, 1);
}

TEST_F (VirtualFixture, EditsReachTheAmplifierAndEchoBack)
{
    ASSERT_TRUE (connect());
    auto* lim = tree.channels[0]->limiter;
    lim->thres->setValue (50.0f);
    lim->rel->setValue (5.0f); // below range: the amplifier keeps 20
    // The amplifier raises the release from 5 to 20 and echoes its own values, so the tree changes
    // again without the user. The counter sees whether the limiter's listeners hear of it.
    ChangeCounter counter (*lim);
    lim->sendToDevice (lim->getAddress());
    ASSERT_TRUE (pumpUntil ([&] { return session->queuedCount() == 0; }, 3000));
    // The second value is the limited release. The third was not edited and keeps its built-in 50.
    EXPECT_TRUE (amp->stateLines().contains ("/channel/1/limiter fff 50.0  20.0  50.0"));
    pumpMessages (20);
    EXPECT_GE (counter.count, 1);

    session->queueAmpName ("RENAMED");
    session->queueInt ("/lock", 0x34333231);
    ASSERT_TRUE (pumpUntil ([&] { return session->queuedCount() == 0; }, 3000));
    EXPECT_EQ (amp->getName(), "RENAMED");
    EXPECT_EQ (setup->ampName, "RENAMED");
    EXPECT_EQ (setup->lockCode, 0x34333231);
    EXPECT_EQ (amp->getLockCode(), 0x34333231);
}

TEST_F (VirtualFixture, MalformedReportsAreIgnored)
{
    ASSERT_TRUE (connect());
    const auto before = presetDataLines (tree);
    amp->sendMalformedReports();
    pumpMessages (100);
    EXPECT_EQ (presetDataLines (tree), before);
    // An ordinary edit after the malformed reports: its echo empties the queue only if the session
    // still receives and the link was not given up.
    auto* delay = tree.channels[1]->delay;
    delay->del->setValue (1.5f);
    delay->sendToDevice (delay->getAddress());
    EXPECT_TRUE (pumpUntil ([&] { return session->queuedCount() == 0; }, 3000));
    EXPECT_TRUE (prompts.messages.isEmpty());
}

TEST_F (VirtualFixture, SwallowedEchoesEndTheSessionAsLost)
{
    ASSERT_TRUE (connect());
    amp->swallowEchoes = true;
    const auto start = juce::Time::getMillisecondCounter();
    auto* band = tree.channels[0]->peq->bands[0];
    band->sendToDevice (band->getAddress());
    ASSERT_TRUE (pumpUntil ([&] { return ! prompts.messages.isEmpty(); }, 5000));
    const auto elapsed = juce::Time::getMillisecondCounter() - start;
    // The lower bound shows that the session keeps waiting for an echo before it gives up, the
    // upper one that the user is not left without word for long.
    EXPECT_GE (elapsed, 1500u);
    EXPECT_LE (elapsed, 3500u);
    EXPECT_EQ (prompts.messages[0], ScriptedPrompts::linkWasLost);
    EXPECT_TRUE (setup->offline());
    EXPECT_FALSE (session->isActive());
    EXPECT_EQ (session->onlineState(), 0);
    EXPECT_EQ (session->linkState(), -1);
    // An amplifier on a cable stays released: nothing more is sent to it.
    amp->swallowEchoes = false;
    // Counted after the loss. The 600 ms that follow cover about three search periods, enough for
    // the transport to open the amplifier again and announce itself if it were still looking.
    const int received = amp->reportsReceived();
    pumpMessages (600);
    EXPECT_EQ (session->linkState(), -1);
    EXPECT_EQ (amp->reportsReceived(), received);
}

TEST_F (VirtualFixture, CancelledConnectionStaysAnnounced)
{
    prompts.answerOk = false;
    ASSERT_TRUE (pumpUntil ([&] { return ! prompts.questions.isEmpty(); }, 5000));
    pumpMessages (100);
    EXPECT_TRUE (setup->offline());
    EXPECT_FALSE (session->isActive());
    // A refusal leaves the device open, unlike a lost link, which releases it and reads -1.
    EXPECT_GT (session->linkState(), 0);
    // Asking again reconnects and asks again.
    prompts.answerOk = true;
    session->requestReconnect();
    EXPECT_TRUE (connect());
    EXPECT_EQ (prompts.questions.size(), 2);
}

//==============================================================================
TEST (DeviceTasks, PushThenPullGivesBackTheSameLines)
{
    BuiltinTree tree;
    auto amp = std::make_shared<VirtualAmplifier> (2, "STAGE");
    // Changes four lines' worth of ground in three: a mode, a band and a limiter. A search text
    // that no longer matches the built-in settings would change nothing and raise no error, so
    // both must be kept alike.
    const auto pushed = juce::String (builtinSettingsText)
                            .replace ("/ampmode s DUAL", "/ampmode s BIAMP2")
                            .replace ("/channel/2/peq/4 sfff PEQ 400.0 +0.0 1.0", "/channel/2/peq/4 sfff HS6 3k15 -4.5 2.2")
                            .replace ("/channel/1/limiter fff  100 100.0 50.0", "/channel/1/limiter fff 42.5 250.0 12.5");
    // The tasks return an empty text on success and otherwise the reason as a message. Each call
    // gets its own platform, while the amplifier behind it is shared and keeps its state between
    // them.
    ASSERT_EQ (pushPreset (tree, createVirtualPlatform (amp), pushed), "");

    // A fresh program tree, so the pull must fetch everything from the amplifier.
    BuiltinTree fresh;
    juce::String pulled;
    ASSERT_EQ (pullPreset (fresh, createVirtualPlatform (amp), pulled), "");
    auto lines = splitPresetLines (pulled);
    EXPECT_EQ (lines[0], "STAGE");
    // The first line is the amplifier's name. It is no parameter and would shift the comparison
    // below.
    lines.remove (0);

    // The pushed text is read into a tree and written out again, because the amplifier's lines are
    // formatted anew: "-4.5 2.2" comes back as " -4.5 2.20". The addresses must be built first, as
    // the text's lines are matched to nodes by them.
    Croot expected;
    expected.buildAddresses();
    ASSERT_TRUE (readPresetText (pushed, expected).wasOk());
    EXPECT_EQ (lines, presetDataLines (expected));
    EXPECT_TRUE (lines.contains ("/channel/2/peq/4 sfff HS6 3k15  -4.5 2.20"));

    DeviceInfo info;
    ASSERT_EQ (readDeviceInfo (createVirtualPlatform (amp), info), "");
    EXPECT_EQ (info.name, "STAGE");
    EXPECT_EQ (info.model, 2);
}

TEST (DeviceTasks, RefusedPresetAndSilentDevice)
{
    BuiltinTree tree;
    auto amp = std::make_shared<VirtualAmplifier> (1);
    const auto before = amp->stateLines();
    EXPECT_TRUE (pushPreset (tree, createVirtualPlatform (amp), "x\nBEGIN_OSC_DATA\n/channel/5 f 1\nEND_OSC_DATA").contains ("unknown address"));
    EXPECT_EQ (amp->stateLines(), before);
    // Not even an announcement was sent: the text is checked as a whole before the amplifier is
    // contacted, so a bad line cannot leave it with half a preset.
    EXPECT_EQ (amp->reportsReceived(), 0);

    // From here no interface is found, so the pull runs into its time limit and the test really
    // takes about five seconds.
    amp->present = false;
    juce::String text;
    EXPECT_EQ (pullPreset (tree, createVirtualPlatform (amp), text), "no amplifier answered within 5 seconds");
}
