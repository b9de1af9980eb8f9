// The amplifier mode the pages show, and two amplifiers' trees side by side.
#include "model/AmpModes.h"
#include "model/Nodes.h"
#include "model/PresetText.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct ModesFixture : ::testing::Test
{
    ModesFixture() { loadBuiltinSettings (tree); }

    struct Recorder : AmpModes::Follower
    {
        void ampModeShown (AmpMode mode) override { shown.push_back (mode); }
        std::vector<AmpMode> shown;
    };

    Cpeq& band (int channel, int b) { return *tree.channels[channel]->peq->bands[b]; }

    Croot tree;
    AmpModes modes { tree };
};
} // namespace

TEST_F (ModesFixture, FollowersHearEachModeShownAndStopHearingOnceRemoved)
{
    Recorder first, second;
    modes.addFollower (&first);
    modes.addFollower (&second);
    modes.show (AmpMode::biAmp2);
    tree.ampmode->mode->setStep (1);
    modes.showStored();
    modes.removeFollower (&first);
    modes.show (AmpMode::dual);

    EXPECT_EQ (first.shown, (std::vector<AmpMode> { AmpMode::biAmp2, AmpMode::stereo }));
    EXPECT_EQ (second.shown, (std::vector<AmpMode> { AmpMode::biAmp2, AmpMode::stereo, AmpMode::dual }));
    EXPECT_EQ (modes.shown(), AmpMode::dual);
    EXPECT_EQ (modes.stored(), AmpMode::stereo);
}

TEST_F (ModesFixture, ModeOfAStepOutsideTheKeywordsIsDual)
{
    const struct { int step; AmpMode mode; } cases[] = {
        { 0, AmpMode::dual }, { 1, AmpMode::stereo }, { 2, AmpMode::biAmp1 }, { 3, AmpMode::biAmp2 },
        { 4, AmpMode::bridge }, { 5, AmpMode::dual }, { -1, AmpMode::dual },
    };
    for (const auto& c : cases)
        EXPECT_EQ (modeOfStep (c.step), c.mode) << c.step;
    EXPECT_TRUE (channelsLinked (AmpMode::stereo));
    EXPECT_FALSE (channelsLinked (AmpMode::bridge));
    EXPECT_TRUE (isBiAmp (AmpMode::biAmp1) && isBiAmp (AmpMode::biAmp2));
    EXPECT_FALSE (isBiAmp (AmpMode::dual));
}

// Channel B's own values come back when the link ends, except where values
// came from outside meanwhile; channel B is then read again.
TEST_F (ModesFixture, ChannelBKeepsItsOwnValuesAcrossStereo)
{
    std::vector<std::string> readAgain;
    modes.readAgain = [&] (Cnode& node) { readAgain.push_back (node.getAddress()); };
    band (1, 2).gain->setValue (-6.0f);
    band (1, 3).gain->setValue (-3.0f);

    modes.show (AmpMode::stereo);
    band (1, 2).gain->setValue (4.5f);            // the pages' mirror of channel A
    band (1, 3).gain->setValue (2.0f);
    band (1, 3).valuesArrived();                  // from the amplifier meanwhile
    modes.show (AmpMode::dual);

    EXPECT_FLOAT_EQ (band (1, 2).gain->getValue(), -6.0f);
    EXPECT_FLOAT_EQ (band (1, 3).gain->getValue(), 2.0f);
    EXPECT_EQ (readAgain, (std::vector<std::string> { "/channel/2" }));
}

TEST_F (ModesFixture, CopyIntoChannelBCopiesEveryParameterOfTheNodeOnly)
{
    band (0, 4).type->setStep (3);
    band (0, 4).freq->setValue (3150.0f);
    band (0, 4).gain->setValue (-4.5f);
    band (0, 4).qual->setValue (2.2f);
    const auto otherBand = presetLine (band (1, 5));

    Cnode* twin = modes.copyIntoChannelB (band (0, 4));

    ASSERT_EQ (twin, &band (1, 4));
    EXPECT_EQ (presetLine (band (1, 4)).fromFirstOccurrenceOf (" ", false, false),
               presetLine (band (0, 4)).fromFirstOccurrenceOf (" ", false, false));
    EXPECT_EQ (presetLine (band (1, 5)), otherBand);
    // Not a node of channel A: nothing is copied.
    EXPECT_EQ (modes.copyIntoChannelB (band (1, 4)), nullptr);
    EXPECT_EQ (modes.copyIntoChannelB (*tree.ampmode), nullptr);
}

// Two amplifiers' trees side by side: each tree's nodes go to its own
// sender only.
TEST (TwoTrees, EachTreeSendsThroughItsOwnSender)
{
    struct Count : PacketSender
    {
        bool send (OscPacketPtr) override { ++sent; return true; }
        int sent = 0;
    } toFirst, toSecond;
    Croot first, second;
    loadBuiltinSettings (first);
    loadBuiltinSettings (second);
    first.sendThrough (&toFirst);
    second.sendThrough (&toSecond);

    first.channels[0]->delay->sendToDevice (first.channels[0]->delay->getAddress());
    first.ampmode->sendToDevice (first.ampmode->getAddress());
    second.channels[1]->limiter->sendToDevice (second.channels[1]->limiter->getAddress());

    EXPECT_EQ (toFirst.sent, 2);
    EXPECT_EQ (toSecond.sent, 1);
    // The speaker load is kept with its tree, apart from its nodes: no
    // preset line, no pull.
    EXPECT_EQ (first.findNode ("speaker"), nullptr);
}
