// The amplifier mode the pages show, kept in one place: the mode, channel
// B's own values across a linked mode, and who follows a change.
#pragma once

#include "model/ChannelBKeeper.h"

#include <functional>
#include <vector>

class Croot;

// The amplifier's modes, in the order of its "/io/ampmode" keywords.
enum class AmpMode
{
    dual,
    stereo,
    biAmp1,
    biAmp2,
    bridge
};

constexpr int modeCount = 5;
constexpr bool channelsLinked (AmpMode mode) noexcept { return mode == AmpMode::stereo; }
constexpr bool isBiAmp (AmpMode mode) noexcept { return mode == AmpMode::biAmp1 || mode == AmpMode::biAmp2; }
// The mode of a keyword step; a step outside the keywords counts as DUAL.
constexpr AmpMode modeOfStep (int step) noexcept
{
    return step >= 0 && step < modeCount ? static_cast<AmpMode> (step) : AmpMode::dual;
}

class AmpModes
{
public:
    class Follower
    {
    public:
        virtual ~Follower() = default;
        // The pages show this mode from now on.
        virtual void ampModeShown (AmpMode mode) = 0;
    };

    explicit AmpModes (Croot& tree);

    // The mode the pages show.
    AmpMode shown() const noexcept { return current; }
    // The mode the tree holds.
    AmpMode stored() const noexcept;

    // The pages show the mode: channel B's own values are kept while the
    // channels are linked and come back when the link ends; then every
    // follower hears of it.
    void show (AmpMode mode);
    // Shows the mode the tree holds.
    void showStored() { show (stored()); }

    // Copies every parameter of a node of channel A into the same node of
    // channel B (in the tree only: nobody is told, nothing is sent) and
    // returns that node; nullptr for a node outside channel A.
    Cnode* copyIntoChannelB (Cnode& nodeOfA);

    void addFollower (Follower* f) { followers.push_back (f); }
    void removeFollower (Follower* f);

    // Asks the amplifier for a node again (when there is one): channel B
    // after a link ends.
    std::function<void (Cnode&)> readAgain;

private:
    Croot& tree;
    AmpMode current = AmpMode::dual;
    ChannelBKeeper channelB;
    std::vector<Follower*> followers;
};
