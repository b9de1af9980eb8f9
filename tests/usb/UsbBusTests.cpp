// The USB path end to end: hidapi, libusb and the transport against
// amplifiers on a fake USB bus.
#include "app/RemoteControl.h"
#include "link/DeviceTasks.h"
#include "link/HeadlessSetup.h"
#include "model/Nodes.h"
#include "app/ProgramGlobals.h"
#include "pages/SetupPage.h"
#include "model/PresetText.h"
#include "tests/TestSupport.h"
#include "tests/usb/FakeUsbBus.h"

#include <gtest/gtest.h>

namespace
{
// The amplifier is returned rather than the port, so a test can read its state while the bus also
// holds it. Tests that need a port rely on plug order: after an empty bus the first call gets port
// 1, the second port 2. Models 0 and 1 both carry the product string TZV2000.
std::shared_ptr<VirtualAmplifier> plugAmplifier (const std::string& serial, int model, const juce::String& name,
                                                 bool outEndpoint = true)
{
    FakeAmplifierPlan plan;
    plan.serial = serial;
    plan.product = model == 2 ? "TZV3000" : "TZV2000";
    plan.outEndpoint = outEndpoint;
    plan.amplifier = std::make_shared<VirtualAmplifier> (model, name);
    FakeUsbBus::instance().plug (plan);
    return plan.amplifier;
}

// An empty string leaves that criterion open, so a call without arguments accepts whatever
// amplifier is on the bus. Each call makes a new platform, which is handed over to the session or
// task that uses it.
std::unique_ptr<HidPlatform> usbPlatform (const std::string& serial = {}, const std::string& busPath = {})
{
    DeviceChoice choice;
    choice.serial = serial;
    choice.busPath = busPath;
    return createPlatform (choice);
}

struct Meters : MeterListener
{
    // Only the first of the four values is kept. The count lets a test tell a steady flow of calls
    // from a single one.
    void setMeters (float a, float, float, float) override
    {
        ++count;
        last = a;
    }
    void setLeds (bool, bool, bool, bool) override {}
    int count = 0;
    float last = 0.0f;
};

struct UsbBus : ::testing::Test
{
    // This body runs after a derived fixture's destructor and before tree and dialogs are
    // destroyed, so a session has already gone when the cables are pulled. It also frees the
    // ports, which lets the next test count from port 1 again.
    ~UsbBus() override { FakeUsbBus::instance().unplugAll(); }
    ScopedRootTree tree;
    ScriptedDialogs dialogs;
};

// A session over USB as the program runs it, with the Setup page's side headless.
struct UsbSession : UsbBus
{
    // The session must exist before the HeadlessSetup, which is built on a reference to it. The
    // amplifier has to be plugged in by the test itself, before or after this call; connecting
    // happens later, while messages are pumped.
    void start()
    {
        session = std::make_unique<osc::OscCom> (*rootNode, usbPlatform());
        oscSession = session.get();
        session->setPrompts (&dialogPrompts());
        setup = std::make_unique<HeadlessSetup> (*session);
        session->setMeterListener (&meters);
    }
    ~UsbSession() override
    {
        // The session may be gone already (a test reset it) or inactive (its cable was pulled),
        // and then there is nothing to take offline. The explicit reset ends the session while
        // setup is still alive; by declaration order alone setup would be destroyed first.
        if (session != nullptr && session->isActive())
            setup->session.enterOffline();
        session.reset();
    }
    bool online (int timeoutMs = 5000)
    {
        // Going online is only half of it: the second wait lets the queue run empty, so that tests
        // can compare settings afterwards. Each wait has its own limit, so with the default a
        // failure can take up to 10 s.
        return pumpUntil ([&] { return ! setup->offline(); }, timeoutMs)
               && pumpUntil ([&] { return session->queuedCount() == 0; }, timeoutMs);
    }

    // Declared before the session so that it is destroyed after it, since the session is given its
    // address as listener.
    Meters meters;
    std::unique_ptr<osc::OscCom> session;
    std::unique_ptr<HeadlessSetup> setup;
};

// Every parameter of the tree at a random step of its grid.
void randomise (Croot& root, juce::Random& random)
{
    root.forEachParamNode ([&] (Cnode* node) {
        for (auto* c = node->firstChildOrNull(); c != nullptr; c = node->childAfter (c))
        {
            auto* p = static_cast<Cparam*> (c);
            // Logarithmic parameters are stepped on a grid 1000 times coarser than their maxIndex:
            // a maxIndex of 20000 would give 20 steps. As nextInt excludes its upper bound, the +
            // 1 makes the last step reachable, here 0 to 20.
            const int steps = p->getKind() == ParamLog ? p->maxIndex / 1000 : p->maxIndex;
            p->setStep (random.nextInt (steps + 1));
        }
    });
}
// The settings of two preset texts agree: the same addresses and keywords,
// numbers within 0.1 % ("16k62" is 16620). A frequency sent as a float may
// come back one digit off.
void expectSameSettings (const juce::StringArray& expected, const juce::StringArray& actual)
{
    // A failed ASSERT leaves only this helper, not the test that called it. It is needed here
    // because the loop indexes both lists by the first one's size.
    ASSERT_EQ (expected.size(), actual.size());
    // Reads a token as a number, with "k" standing in for the decimal point: "2k5" becomes "2.5",
    // then 2500. The second check turns away tokens such as "-" that hold no digit; they are
    // compared as text, like keywords.
    const auto number = [] (const juce::String& t, double& v) {
        const auto plain = t.replace ("k", ".");
        if (! plain.containsOnly ("+-.0123456789") || ! plain.containsAnyOf ("0123456789"))
            return false;
        v = plain.getDoubleValue() * (t.containsChar ('k') ? 1000.0 : 1.0);
        return true;
    };
    for (int i = 0; i < expected.size(); ++i)
    {
        // Runs of spaces produce empty tokens, which are dropped below, so differences in column
        // alignment don't count.
        const auto a = juce::StringArray::fromTokens (expected[i], " ", "");
        const auto b = juce::StringArray::fromTokens (actual[i], " ", "");
        juce::StringArray aw, bw;
        for (auto& t : a) if (t.isNotEmpty()) aw.add (t);
        for (auto& t : b) if (t.isNotEmpty()) bw.add (t);
        ASSERT_EQ (aw.size(), bw.size()) << expected[i] << " | " << actual[i];
        for (int k = 0; k < aw.size(); ++k)
        {
            double x = 0, y = 0;
            // The tolerance is relative, but never below 0.001: 16620 may be off by 16.62, and 0.5
            // by 0.001. When just one of the two tokens is a number, the text comparison applies
            // and fails.
            if (number (aw[k], x) && number (bw[k], y))
                EXPECT_LE (std::abs (x - y), 0.001 * std::max (std::abs (x), 1.0)) << expected[i] << " | " << actual[i];
            else
                EXPECT_EQ (aw[k], bw[k]) << expected[i] << " | " << actual[i];
        }
    }
}
} // namespace

TEST_F (UsbBus, ListsEveryAmplifierWithItsSerialProductAndPort)
{
    plugAmplifier ("TZV-0001", 1, "LEFT");
    plugAmplifier ("TZV-0002", 2, "RIGHT");
    // The list is expected in port order. The path adds configuration 1 and interface 0 to the bus
    // path, hence "1-1:1.0" for port 1.
    const auto found = listUsbAmplifiers();
    ASSERT_EQ (found.size(), 2u);
    EXPECT_EQ (found[0].serial + " " + found[0].product + " " + found[0].busPath + " " + found[0].path,
               "TZV-0001 TZV2000 1-1 1-1:1.0");
    EXPECT_EQ (found[1].serial + " " + found[1].product + " " + found[1].busPath, "TZV-0002 TZV3000 1-2");
    EXPECT_EQ (found[0].manufacturer, "TZV Audio");
    EXPECT_TRUE (found[0].mayOpen && found[1].mayOpen);

    // Pulling port 1 must remove exactly that entry; the amplifier in port 2 stays listed.
    FakeUsbBus::instance().unplug (1);
    const auto left = listUsbAmplifiers();
    ASSERT_EQ (left.size(), 1u);
    EXPECT_EQ (left[0].serial, "TZV-0002");
}

TEST_F (UsbBus, ControlCharactersFromTheDeviceAreNotPassedOn)
{
    FakeAmplifierPlan plan;
    // These are terminal escape sequences: one sets the window title, the other clears the screen.
    // Each control byte becomes one "?", while the printable rest stays, so the text can be shown
    // but no longer acts on a terminal.
    plan.serial = "EVIL\x1b]0;x\x07";
    plan.product = "TZV\x1b[2J";
    FakeUsbBus::instance().plug (plan);
    const auto found = listUsbAmplifiers();
    ASSERT_EQ (found.size(), 1u);
    EXPECT_EQ (found[0].serial, "EVIL?]0;x?");
    EXPECT_EQ (found[0].product, "TZV?[2J");
}

TEST_F (UsbBus, InfoThroughHidapiAndLibusb)
{
    plugAmplifier ("TZV-0001", 2, "STAGE LEFT");
    DeviceInfo info;
    ASSERT_EQ (readDeviceInfo (usbPlatform(), info), "");
    EXPECT_EQ (info.name, "STAGE LEFT");
    EXPECT_EQ (info.model, 2);
    // The count of reports shows that the request really crossed the bus.
    EXPECT_GE (FakeUsbBus::instance().reportsWritten (1), 1);
}

TEST_F (UsbBus, WritesAsSetReportWhereThereIsNoOutEndpoint)
{
    // The same query as above, but the answer can only arrive if the request got through without
    // an OUT endpoint.
    plugAmplifier ("TZV-0001", 0, "NO OUT", false);
    DeviceInfo info;
    ASSERT_EQ (readDeviceInfo (usbPlatform(), info), "");
    EXPECT_EQ (info.name, "NO OUT");
    EXPECT_EQ (info.model, 0);
}

TEST_F (UsbBus, RandomPresetsPushedConfirmedAndPulledByteExact)
{
    auto amp = plugAmplifier ("TZV-0001", 1, "RANDOM");
    // Fixed seeds make a failure repeatable, and the messages name the one that failed.
    for (juce::int64 seed : { 7, 1234567 })
    {
        juce::Random random (seed);
        // The wanted settings live in a tree of their own, so the program's tree can only come to
        // hold them through the push.
        Croot wanted;
        wanted.buildAddresses();
        randomise (wanted, random);
        const auto text = presetFileText ("RANDOM", wanted);
        ASSERT_EQ (pushPreset (*rootNode, usbPlatform(), text), "") << "seed " << seed;
        // Every echo was taken: the program holds what the amplifier holds.
        const auto held = amp->stateLines();
        EXPECT_EQ (presetDataLines (*rootNode).joinIntoString ("\n"), held) << "seed " << seed;
        // Compared with tolerance, because these values went out from the wanted tree and may have
        // been rounded on the way. The two comparisons with what the amplifier holds are exact.
        expectSameSettings (presetDataLines (wanted), juce::StringArray::fromLines (held));

        // The pull starts from a new tree, so values left over from the push can't make the texts
        // agree.
        ScopedRootTree fresh;
        juce::String pulled;
        ASSERT_EQ (pullPreset (*rootNode, usbPlatform(), pulled), "") << "seed " << seed;
        EXPECT_EQ (pulled, "RANDOM\n" + held) << "seed " << seed;
    }
}

TEST_F (UsbSession, MetersFlowWhileOnline)
{
    plugAmplifier ("TZV-0001", 1, "METERS");
    start();
    ASSERT_TRUE (online());
    // Meters may have arrived while going online, so counting starts here. Ten more at 50 ms take
    // about half a second, well within the 3 s allowed.
    const int before = meters.count;
    // The virtual amplifier sends its meters every 50 ms.
    EXPECT_TRUE (pumpUntil ([&] { return meters.count >= before + 10; }, 3000));
    EXPECT_GT (meters.last, 0.0f);
    EXPECT_TRUE (dialogs.messages.isEmpty());
}

TEST_F (UsbSession, UnpluggedDuringASessionThenPluggedInAgain)
{
    plugAmplifier ("TZV-0001", 1, "FIRST");
    start();
    ASSERT_TRUE (online());
    ASSERT_EQ (dialogs.questions.size(), 1);

    FakeUsbBus::instance().unplug (1);
    ASSERT_TRUE (pumpUntil ([&] { return ! dialogs.messages.isEmpty(); }, 2000));
    EXPECT_EQ (dialogs.messages[0], "USB connection error! | Device will be disconnected");
    EXPECT_TRUE (setup->offline());
    EXPECT_FALSE (session->isActive());
    EXPECT_EQ (session->onlineState(), 0);
    EXPECT_EQ (meters.last, 0.0f);
    // Waits until a search has run without the device, so that plugging it in again counts as a
    // new arrival.
    EXPECT_TRUE (pumpUntil ([&] { return session->lastSearch() == UsbConnection::Search::noneFound; }, 2000));

    // Plugged in again, it is found and asked about as on the first plug.
    auto again = plugAmplifier ("TZV-0001", 2, "AGAIN");
    ASSERT_TRUE (online());
    EXPECT_EQ (dialogs.questions.size(), 2);
    EXPECT_EQ (setup->deviceName, "AGAIN");
    EXPECT_EQ (presetDataLines (*rootNode).joinIntoString ("\n"), again->stateLines());

    // Unplugged while online once more, the program ends without waiting on the dead device.
    FakeUsbBus::instance().unplug (1);
    // The unsigned difference stays right even if the millisecond counter wraps in between. No
    // messages are pumped after the unplug, so the session has had no chance to handle the loss
    // before it is ended.
    const auto start = juce::Time::getMillisecondCounter();
    setup->session.enterOffline();
    session.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1000u);
}

TEST_F (UsbBus, ChoosesOneAmplifierBySerialOrByPort)
{
    plugAmplifier ("TZV-0001", 1, "LEFT");
    plugAmplifier ("TZV-0002", 2, "RIGHT");
    // Ports follow plug order: LEFT is 1-1, RIGHT 1-2 and TWIN 1-3.
    plugAmplifier ("TZV-0002", 0, "TWIN");
    DeviceInfo info;
    ASSERT_EQ (readDeviceInfo (usbPlatform ("TZV-0001"), info), "");
    EXPECT_EQ (info.name, "LEFT");
    // The same serial twice: the port tells them apart.
    ASSERT_EQ (readDeviceInfo (usbPlatform ({}, "1-3"), info), "");
    EXPECT_EQ (info.name, "TWIN");
    ASSERT_EQ (readDeviceInfo (usbPlatform ({}, "1-2"), info), "");
    EXPECT_EQ (info.name, "RIGHT");
    // An unknown serial gives an empty list, not some other amplifier; a shared serial gives both.
    EXPECT_TRUE (usbPlatform ("TZV-0009")->enumerate().empty());
    EXPECT_EQ (usbPlatform ("TZV-0002")->enumerate().size(), 2u);
}

TEST_F (UsbSession, SilentAndGarbageDevicesNeverConnect)
{
    for (auto behaviour : { FakeAmplifierPlan::Behaviour::silent, FakeAmplifierPlan::Behaviour::garbage })
    {
        FakeAmplifierPlan plan;
        plan.behaviour = behaviour;
        const int port = FakeUsbBus::instance().plug (plan);
        // Taken anew in each round, as the reference for what noise must not change.
        const auto before = presetDataLines (*rootNode);
        start();
        // The device opens and is announced to, and what comes back (nothing,
        // or noise) asks nothing and changes nothing.
        ASSERT_TRUE (pumpUntil ([&] { return session->linkState() > 0; }, 3000));
        // Time for replies to arrive; without it the checks for "nothing happened" would pass too
        // early.
        pumpMessages (600);
        EXPECT_GE (FakeUsbBus::instance().reportsWritten (port), 1);
        EXPECT_EQ (setup->infoCount, 0);
        EXPECT_TRUE (dialogs.questions.isEmpty());
        EXPECT_TRUE (dialogs.messages.isEmpty());
        EXPECT_EQ (presetDataLines (*rootNode), before);
        // The session ends before the cable is pulled, so no disconnect is handled here and the
        // next round can start a new one.
        session.reset();
        FakeUsbBus::instance().unplug (port);
    }
}

TEST_F (UsbBus, TheProgramAsksWhichOfSeveralAmplifiers)
{
    // A value inherited from the shell must not influence which amplifier is used.
    unsetenv ("TZV_DEVICE");
    plugAmplifier ("TZV-0001", 1, "LEFT");
    plugAmplifier ("TZV-0002", 2, "RIGHT");
    // The index counts from 0, so this picks RIGHT. It must be set before RemoteControl is built,
    // because the question is expected as soon as its constructor returns.
    dialogs.itemToChoose = 1;
    {
        juce::DocumentWindow window ("w", juce::Colours::black, 0, false);
        RemoteControl surface (&window, *rootNode);
        ASSERT_GE (dialogs.questions.size(), 1);
        EXPECT_EQ (dialogs.questions[0], "Several amplifiers found | Which amplifier should TZV Controller connect to? | "
                                         "TZV2000 (serial TZV-0001, USB path 1-1) | TZV3000 (serial TZV-0002, USB path 1-2)");
        ASSERT_TRUE (pumpUntil ([&] { return ! setupPage->isOffline(); }, 5000));
        EXPECT_EQ (setupPage->shownDeviceName(), "RIGHT");
        EXPECT_EQ (setupPage->shownModel(), 2);
        // A backup from the Setup page names the amplifier's USB serial.
        ASSERT_TRUE (pumpUntil ([&] { return oscSession->queuedCount() == 0; }, 5000));
        const auto folder = juce::File::createTempFile ("usb-backup");
        // The backup reports its end with a message, so one more than before marks completion,
        // whatever was shown earlier.
        const int messages = dialogs.messages.size();
        setupPage->backupPanel().backUpInto (folder);
        ASSERT_TRUE (pumpUntil ([&] { return dialogs.messages.size() > messages; }, 30000));
        const auto facts = juce::JSON::parse (folder.getChildFile ("amplifier.json"));
        EXPECT_EQ (facts["serial"].toString(), "TZV-0002");
        EXPECT_EQ (facts["model"].toString(), "TZV3000");
        folder.deleteRecursively();
        oscSession->enterOffline();
    }

    // With one amplifier there is nothing to ask.
    FakeUsbBus::instance().unplug (2);
    // Cleared so that the count below covers the second start alone: its single question must be
    // the connection question.
    dialogs.questions.clear();
    juce::DocumentWindow window ("w", juce::Colours::black, 0, false);
    RemoteControl surface (&window, *rootNode);
    ASSERT_TRUE (pumpUntil ([&] { return ! setupPage->isOffline(); }, 5000));
    EXPECT_EQ (setupPage->shownDeviceName(), "LEFT");
    EXPECT_EQ (dialogs.questions.size(), 1);
    EXPECT_TRUE (dialogs.questions[0].startsWith ("VIVirizav amplifier connected"));
    oscSession->enterOffline();
}

// Unplugged while its connection question is open: "Connect" clicked later
// connects nothing. Plugged in again, it is asked for afresh.
TEST_F (UsbSession, ConnectAnsweredAfterTheCableWasPulledDoesNotGoOnline)
{
    plugAmplifier ("TZV-0001", 1, "LATE");
    // The question stays open in dialogs.held until answerHeld() is called, which leaves room to
    // pull the cable in between.
    dialogs.holdAnswers = true;
    start();
    ASSERT_TRUE (pumpUntil ([&] { return dialogs.held.size() == 1; }, 5000));
    FakeUsbBus::instance().unplug (1);
    ASSERT_TRUE (pumpUntil ([&] { return session->lastSearch() == UsbConnection::Search::noneFound; }, 2000));
    dialogs.answerHeld();
    // Gives a wrongly started connection time to show itself before the state is checked.
    pumpMessages (200);
    EXPECT_TRUE (setup->offline());
    EXPECT_EQ (session->onlineState(), 0);
    EXPECT_FALSE (session->isActive());

    plugAmplifier ("TZV-0001", 1, "LATE");
    ASSERT_TRUE (pumpUntil ([&] { return dialogs.held.size() == 1; }, 5000));
    EXPECT_EQ (dialogs.questions.size(), 2);
    dialogs.answerHeld();
    EXPECT_TRUE (online());
}

TEST_F (UsbSession, UnpluggedBeforeConnectingAsksNothingAndIsFoundAgain)
{
    plugAmplifier ("TZV-0001", 1, "DECLINED");
    // Declining keeps the session offline, yet the link itself stays open, as the linkState check
    // shows.
    dialogs.answerOk = false;
    start();
    ASSERT_TRUE (pumpUntil ([&] { return dialogs.questions.size() == 1; }, 5000));
    ASSERT_GT (session->linkState(), 0);

    // Not online: pulling the cable closes the link without a lost-link message.
    FakeUsbBus::instance().unplug (1);
    ASSERT_TRUE (pumpUntil ([&] { return session->lastSearch() == UsbConnection::Search::noneFound; }, 2000));
    pumpMessages (200);
    EXPECT_TRUE (dialogs.messages.isEmpty());
    EXPECT_EQ (session->linkState(), -1);

    dialogs.answerOk = true;
    plugAmplifier ("TZV-0001", 1, "DECLINED");
    ASSERT_TRUE (online());
    // The earlier refusal isn't remembered: after a new plug the question comes again.
    EXPECT_EQ (dialogs.questions.size(), 2);
}
