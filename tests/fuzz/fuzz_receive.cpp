// Feeds whatever an amplifier could send, 64 bytes to a report, through the
// transport's report check into the session's dispatch, with the session
// online and its initial pull waiting for answers. The headless Setup page
// and a surface stand-in take the page calls. Whatever arrives: no crash,
// the queue stays consistent and the tree still writes a preset text that
// the preset reader takes.
#include "link/HeadlessSetup.h"
#include "model/Nodes.h"
#include "model/PresetText.h"
#include "tests/BuiltinTree.h"
#include "tests/ScriptedPrompts.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// A device that is always there and takes every report; it never answers.
struct SinkDevice : HidDevice
{
    bool getAttributes (uint16_t& v, uint16_t& p) override
    {
        v = 0x1220;
        p = 0x4701;
        return true;
    }
    bool getIndexedString (int, uint16_t* u, int n) override
    {
        for (int i = 0; i < n; ++i)
            u[i] = (uint16_t) (i == 0 ? 'A' : i == 1 ? 'P' : 0);
        return true;
    }
    int readReport (uint8_t*, int timeoutMs) override
    {
        wake.wait (timeoutMs);
        return 0;
    }
    void interruptRead() override { wake.signal(); }
    bool writeReport (const uint8_t*, int) override { return true; }
    juce::WaitableEvent wake;
};

struct SinkPlatform : HidPlatform
{
    std::vector<std::string> enumerate() override { return { "sink" }; }
    std::unique_ptr<HidDevice> open (const std::string&) override { return std::make_unique<SinkDevice>(); }
};

struct SurfaceStandIn : MeterListener
{
    void setMeters (float a, float b, float c, float d) override { sum += a + b + c + d; }
    void setLeds (bool a, bool b, bool c, bool d) override { lit = a || b || c || d; }
    float sum = 0.0f;
    bool lit = false;
};

bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::yield();
    }
    return true;
}

struct Harness
{
    Harness()
    {
        session = std::make_unique<osc::OscCom> (tree, std::make_unique<SinkPlatform>());
        session->setPrompts (&prompts);
        setup = std::make_unique<HeadlessSetup> (*session);
        session->setMeterListener (&surface);
        prompts.answerOk = false; // an "/info" asks, and the answer keeps the session as it is
    }

    // Online, with the whole initial pull queued and its first query sent.
    void startPull()
    {
        if (session->linkState() <= 0)
        {
            session->requestReconnect();
            if (! waitFor ([this] { return session->linkState() > 0; }, 2000))
                std::abort(); // the sink is always there: the link must open
        }
        session->setOnlineState (0);
        setup->session.enterOffline();
        const int before = session->offerCount();
        session->setOnlineState (1);
        setup->session.enterOnline();
        waitFor ([&] { return session->offerCount() > before; }, 50); // the head awaits its echo
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    BuiltinTree tree;
    ScriptedPrompts prompts;
    SurfaceStandIn surface;
    std::unique_ptr<osc::OscCom> session;
    std::unique_ptr<HeadlessSetup> setup;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Harness* harness = new Harness();
    auto& session = *harness->session;
    harness->startPull();

    juce::MemoryBlock receiveBlock (68, true);
    for (size_t at = 0; at < size; at += hidReportSize)
    {
        uint8_t report[hidReportSize] {};
        std::memcpy (report, data + at, std::min<size_t> (hidReportSize, size - at));
        if (UsbConnection::takeReport (report, receiveBlock) > 0)
        {
            juce::Message::Ptr message = new MyMessage (osc::OscCom::usbMessageTag, receiveBlock);
            static_cast<juce::MessageListener&> (session).handleMessage (*message);
        }
        if (! session.queueIsConsistent())
            std::abort();
    }

    Croot again;
    again.buildAddresses();
    if (! readPresetText (presetFileText ("t", harness->tree), again).wasOk())
        std::abort(); // the tree holds something the preset reader refuses
    return 0;
}
