// A UDP peer is treated like an amplifier on a cable that can be plugged in
// and out: the program announces itself until the peer answers, and a peer
// that goes away ends the session as a lost link.
#include "link/HeadlessSetup.h"
#include "link/UdpSimulator.h"
#include "model/Nodes.h"
#include "model/PresetText.h"
#include "tests/BuiltinTree.h"
#include "tests/MessageLoop.h"
#include "tests/ScriptedPrompts.h"

#include <gtest/gtest.h>

namespace
{
// A UDP port of 127.0.0.1 that nothing is bound to right now.
int freePort()
{
    juce::DatagramSocket probe (false);
    probe.bindToPort (0, "127.0.0.1");
    return probe.getBoundPort();
}

bool isInfo (const uint8_t* report)
{
    static const uint8_t info[12] = { '/', 'i', 'n', 'f', 'o', 0, 0, 0, ',', 0, 0, 0 };
    return report[0] == 0 && report[1] == 12 && std::memcmp (report + 2, info, 12) == 0;
}
} // namespace

TEST (UdpPeer, AnnouncesUntilThePeerAnswersAndAgainAfterItWentAway)
{
    BuiltinTree tree;
    ScriptedPrompts prompts;
    const int port = freePort();
    osc::OscCom session (tree, createUdpPlatform ("127.0.0.1", port));
    session.setPrompts (&prompts);
    HeadlessSetup setup (session);

    // Nobody answers yet: the program says "/info" about once a second, no faster.
    std::vector<double> announcedAt;
    {
        juce::DatagramSocket listener (false);
        ASSERT_TRUE (listener.bindToPort (port, "127.0.0.1"));
        const auto start = juce::Time::getMillisecondCounterHiRes();
        while (juce::Time::getMillisecondCounterHiRes() - start < 3500.0)
        {
            uint8_t report[hidReportSize + 1];
            if (listener.waitUntilReady (true, 50) == 1 && listener.read (report, sizeof (report), false) == hidReportSize
                && isInfo (report))
                announcedAt.push_back (juce::Time::getMillisecondCounterHiRes() - start);
        }
    }
    ASSERT_GE (announcedAt.size(), 3u);
    ASSERT_LE (announcedAt.size(), 4u);
    for (size_t i = 1; i < announcedAt.size(); ++i)
    {
        EXPECT_GE (announcedAt[i] - announcedAt[i - 1], 950.0);
        EXPECT_LE (announcedAt[i] - announcedAt[i - 1], 1300.0);
    }
    EXPECT_TRUE (prompts.questions.isEmpty());

    // The peer comes up: the question appears, and the whole state is pulled.
    auto amp = std::make_shared<VirtualAmplifier> (0, "LATE PEER");
    auto peer = std::make_unique<UdpSimulator> (amp, port);
    ASSERT_TRUE (peer->isRunning());
    ASSERT_TRUE (pumpUntil ([&] { return prompts.questions.size() == 1; }, 2500));
    EXPECT_EQ (setup.deviceName, "LATE PEER");
    ASSERT_TRUE (pumpUntil ([&] { return ! setup.offline() && session.queuedCount() == 0; }, 5000));
    EXPECT_EQ (presetDataLines (tree).joinIntoString ("\n"), amp->stateLines());

    // The peer stops: quiet for 2 s, then the meter request goes unanswered
    // four times; the program reports the lost link and goes offline.
    peer.reset();
    const auto stoppedAt = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (pumpUntil ([&] { return ! prompts.messages.isEmpty(); }, 8000));
    const auto noticedAfter = juce::Time::getMillisecondCounter() - stoppedAt;
    EXPECT_GE (noticedAfter, 3500u); // 2 s quiet + 4 offers 500 ms apart, less the last meters' gap
    EXPECT_EQ (prompts.messages[0], ScriptedPrompts::linkWasLost);
    EXPECT_TRUE (setup.offline());
    EXPECT_FALSE (session.isActive());

    // It comes back: the program, announcing again, asks again.
    peer = std::make_unique<UdpSimulator> (amp, port);
    ASSERT_TRUE (peer->isRunning());
    ASSERT_TRUE (pumpUntil ([&] { return prompts.questions.size() == 2; }, 2500));
    EXPECT_TRUE (pumpUntil ([&] { return ! setup.offline() && session.queuedCount() == 0; }, 5000));
    EXPECT_EQ (prompts.messages.size(), 1);
}
