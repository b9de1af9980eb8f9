// The A/B settings memories: what each holds, what a switch writes and sends.
#include "model/Nodes.h"
#include "model/ChannelBKeeper.h"
#include "app/ProgramGlobals.h"
#include "model/PresetText.h"
#include "presets/SettingsMemories.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct MemoriesFixture : ::testing::Test
{
    Cpeq& band (int c, int b) { return *rootNode->channels[c - 1]->peq->bands[b - 1]; }
    juce::String lines() { return presetDataLines (*rootNode).joinIntoString ("\n"); }
    static std::vector<juce::String> addresses (const std::vector<Cnode*>& nodes)
    {
        std::vector<juce::String> out;
        for (auto* n : nodes)
            out.push_back (n->getAddress());
        return out;
    }

    ScopedRootTree tree; // the built-in settings

    PageWorld world;
    HeldSession held;    // keeps what is sent in its queue
    SettingsMemories memories { *rootNode };
};
} // namespace

TEST_F (MemoriesFixture, AtStartBothHoldTheCurrentSettings)
{
    const auto start = lines();
    EXPECT_EQ (memories.active(), SettingsMemories::A);
    EXPECT_TRUE (memories.switchTo (SettingsMemories::B).empty());
    EXPECT_EQ (memories.active(), SettingsMemories::B);
    EXPECT_TRUE (memories.switchTo (SettingsMemories::A).empty());
    EXPECT_EQ (lines(), start);
    EXPECT_TRUE (held.sent().isEmpty());
}

TEST_F (MemoriesFixture, EditsGoToTheActiveMemory)
{
    const auto start = lines();
    band (1, 3).gain->setValue (3.0f); // on A
    const auto a = lines();

    // B still holds the start; only band 3 differs.
    EXPECT_EQ (addresses (memories.switchTo (SettingsMemories::B)), std::vector<juce::String> { "/channel/1/peq/3" });
    EXPECT_EQ (lines(), start);

    band (2, 8).type->setStep (0); // on B
    band (1, 1).freq->setValue (50.0f);
    const auto b = lines();

    // Back to A: the nodes that differ between A and B, in tree order.
    EXPECT_EQ (addresses (memories.switchTo (SettingsMemories::A)),
               (std::vector<juce::String> { "/channel/1/peq/1", "/channel/1/peq/3", "/channel/2/peq/8" }));
    EXPECT_EQ (lines(), a);
    EXPECT_FLOAT_EQ (band (1, 3).gain->getValue(), 3.0f);

    // Switching to the active memory changes nothing.
    EXPECT_TRUE (memories.switchTo (SettingsMemories::A).empty());
    EXPECT_EQ (lines(), a);
    memories.switchTo (SettingsMemories::B);
    EXPECT_EQ (lines(), b);
}

TEST_F (MemoriesFixture, SwitchGivesBackExactSteps)
{
    // A step finer than the text shows ("15k00" for both) still comes back.
    auto& lp = *rootNode->channels[1]->xover->lp;
    const int builtIn = lp.freq->index;
    lp.freq->index = builtIn - 1;
    EXPECT_EQ (memories.switchTo (SettingsMemories::B).size(), 1u);
    EXPECT_EQ (lp.freq->index, builtIn);
    memories.switchTo (SettingsMemories::A);
    EXPECT_EQ (lp.freq->index, builtIn - 1);
}

TEST_F (MemoriesFixture, SwitchSendsExactlyTheDifferingNodes)
{
    band (1, 3).gain->setValue (-4.5f);
    ChangeCounter heard (band (1, 3));
    ChangeCounter quiet (band (1, 4));
    const auto arrivals = band (1, 3).arrivals();

    memories.switchTo (SettingsMemories::B);
    EXPECT_EQ (held.sent(), juce::StringArray ("/channel/1/peq/3"));
    // The message carries B's values: the same bytes as the node's own message.
    const auto expected = buildNodeMessage (band (1, 3), "/channel/1/peq/3");
    const auto queued = held.session->queuedPacket (0);
    EXPECT_EQ (juce::MemoryBlock (expected->data(), (size_t) expected->size()), queued);
    EXPECT_FLOAT_EQ (band (1, 3).gain->getValue(), 0.0f);

    pumpMessages();
    EXPECT_EQ (heard.count, 1);
    EXPECT_EQ (quiet.count, 0);
    EXPECT_EQ (band (1, 3).arrivals(), arrivals + 1); // as values from outside

    // Two memories that differ in several nodes send each of them once.
    held.clear();
    band (2, 1).qual->setStep (70);
    rootNode->ampmode->mode->setStep (4);
    memories.switchTo (SettingsMemories::A);
    EXPECT_EQ (held.sent(), juce::StringArray ({ "/ampmode", "/channel/1/peq/3", "/channel/2/peq/1" }));
}

TEST_F (MemoriesFixture, HoldCurrentInBothForgetsTheOther)
{
    band (1, 3).gain->setValue (6.0f);
    memories.holdCurrentInBoth(); // as after the amplifier's state came in
    const auto now = lines();
    EXPECT_TRUE (memories.switchTo (SettingsMemories::B).empty());
    EXPECT_EQ (lines(), now);
}

TEST_F (MemoriesFixture, APageShowsTheMemorySwitchedTo)
{
    ScriptedDialogs dialogs;
    EqDisplayState display;
    CPeqPage page (world.context, display);
    peqPage = &page;
    auto& tab = page.channelTab (0);
    for (int b = 0; b < 8; ++b)
        tab.refreshFromNode (tab.handleBand (b));
    EXPECT_DOUBLE_EQ (tab.gainKnob (2)->getValue(), 0.0);

    memories.switchTo (SettingsMemories::B);
    band (1, 3).gain->setValue (4.5f);
    band (1, 3).freq->setValue (1000.0f);
    memories.switchTo (SettingsMemories::A);
    memories.switchTo (SettingsMemories::B);
    pumpMessages();
    EXPECT_DOUBLE_EQ (tab.gainKnob (2)->getValue(), 4.5);
    EXPECT_EQ (tab.frequencyField (2)->getText(), "1k00");

    memories.switchTo (SettingsMemories::A);
    pumpMessages();
    EXPECT_DOUBLE_EQ (tab.gainKnob (2)->getValue(), 0.0);
    EXPECT_EQ (tab.frequencyField (2)->getText(), "200.0");
    peqPage = nullptr;
}

// In STEREO the pages mirror channel A into channel B in the tree only; the
// amplifier keeps channel B's own settings. A switch between two STEREO
// memories sends channel A's band alone and leaves channel B's own band for
// the keeper to give back.
TEST_F (MemoriesFixture, StereoSwitchKeepsChannelBOwn)
{
    ScriptedDialogs dialogs;
    EqDisplayState display;
    CPeqPage page (world.context, display);
    peqPage = &page;
    band (2, 3).gain->setValue (-6.0f); // channel B's own band 3 (DUAL)
    ChannelBKeeper keeper;
    rootNode->ampmode->mode->setStep (1); // STEREO, as the Configuration page does it
    keeper.linkBegins (*rootNode->channels[1]);
    world.modes.show (modeOfStep (1)); // the page mirrors A into B, tree only
    pumpMessages();
    ASSERT_FLOAT_EQ (band (2, 3).gain->getValue(), 0.0f);
    memories.holdCurrentInBoth();
    held.clear();

    memories.switchTo (SettingsMemories::B);
    page.channelTab (0).gainKnob (2)->setValue (4.5, juce::sendNotificationSync);
    pumpMessages();
    EXPECT_EQ (held.sent(), juce::StringArray ("/channel/1/peq/3")) << "page edit in STEREO sends channel A only";
    EXPECT_FLOAT_EQ (band (2, 3).gain->getValue(), 4.5f); // mirrored in the tree
    held.clear();

    const auto switched = addresses (memories.switchTo (SettingsMemories::A));
    pumpMessages();
    EXPECT_EQ (held.sent(), juce::StringArray ("/channel/1/peq/3")) << "switch sent: " << held.sent().joinIntoString (" ");
    // Both bands changed in the tree: the mirror follows channel A.
    EXPECT_EQ (switched, (std::vector<juce::String> { "/channel/1/peq/3", "/channel/2/peq/3" }));
    EXPECT_FLOAT_EQ (band (2, 3).gain->getValue(), 0.0f);

    // Back to DUAL: channel B shows its own band 3 again.
    rootNode->ampmode->mode->setStep (0);
    keeper.linkEnds (*rootNode->channels[1], nullptr);
    EXPECT_FLOAT_EQ (band (2, 3).gain->getValue(), -6.0f);
    peqPage = nullptr;
}

// A switch between a DUAL and a STEREO memory changes the mode as the user's
// own change does: channel B's own values are kept before the STEREO
// memory's mirror is written, and given back before channel B is compared
// with the DUAL memory, so that only what the amplifier lacks is sent.
TEST_F (MemoriesFixture, AModeChangeGoesThroughTheModeHandlingFirst)
{
    ChannelBKeeper keeper;
    std::vector<int> handled;
    std::vector<float> channelBSeen; // channel B's band 3 when the handling runs
    memories.setModeHandling ([&] (int mode) {
        handled.push_back (mode);
        EXPECT_EQ (rootNode->ampmode->mode->getStep(), mode);
        channelBSeen.push_back (band (2, 3).gain->getValue());
        if (mode == 1)
            keeper.linkBegins (*rootNode->channels[1]);
        else
            keeper.linkEnds (*rootNode->channels[1], nullptr);
    });
    band (2, 3).gain->setValue (-6.0f); // channel B's own band 3
    memories.holdCurrentInBoth();

    // B goes STEREO, as the Configuration and Parametric EQ pages do it.
    memories.switchTo (SettingsMemories::B);
    rootNode->ampmode->mode->setStep (1);
    keeper.linkBegins (*rootNode->channels[1]);
    for (int c = 1; c <= 2; ++c)
        band (c, 3).gain->setValue (4.5f);
    held.clear();

    const auto arrivals = band (2, 3).arrivals();
    memories.switchTo (SettingsMemories::A); // DUAL
    EXPECT_EQ (handled, std::vector<int> { 0 });
    EXPECT_EQ (held.sent(), juce::StringArray ({ "/ampmode", "/channel/1/peq/3" }))
        << "channel B's own band is what the amplifier holds: nothing to send";
    EXPECT_FLOAT_EQ (band (2, 3).gain->getValue(), -6.0f);
    EXPECT_FLOAT_EQ (band (1, 3).gain->getValue(), 0.0f);
    held.clear();

    memories.switchTo (SettingsMemories::B); // STEREO
    EXPECT_EQ (handled, (std::vector<int> { 0, 1 }));
    EXPECT_EQ (channelBSeen, (std::vector<float> { 4.5f, -6.0f })) << "the keeper took channel B's own band";
    EXPECT_EQ (held.sent(), juce::StringArray ({ "/ampmode", "/channel/1/peq/3" }));
    EXPECT_FLOAT_EQ (band (2, 3).gain->getValue(), 4.5f); // the mirror, in the tree only
    EXPECT_EQ (band (2, 3).arrivals(), arrivals);

    // The user goes back to DUAL: channel B is its own again.
    rootNode->ampmode->mode->setStep (0);
    keeper.linkEnds (*rootNode->channels[1], nullptr);
    EXPECT_FLOAT_EQ (band (2, 3).gain->getValue(), -6.0f);

    // Without a mode change the handling is not called.
    memories.holdCurrentInBoth();
    band (1, 3).gain->setValue (1.5f);
    memories.switchTo (SettingsMemories::A);
    EXPECT_EQ (handled.size(), 2u);
}
