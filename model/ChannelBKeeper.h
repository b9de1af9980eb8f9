// Channel B's own settings across a linked amplifier mode. While the
// channels are linked (STEREO), the pages mirror channel A into channel B's
// nodes, in the tree only; the amplifier keeps channel B's own settings.
// When the link ends, channel B shows what it held before again: every node
// that nothing from outside (the amplifier, a preset file) has written since
// gets its kept values back, and the amplifier is asked again for channel
// B's nodes (while a session is active), so that they show what it holds.
#pragma once

#include <functional>
#include <vector>

class Cnode;
class Cparam;

class ChannelBKeeper
{
public:
    // Keeps channel B's values (once: a repeated start keeps the first).
    void linkBegins (Cnode& channelB);
    // Gives channel B back its values and hands it to readAgain (which asks
    // the amplifier for it, when there is one). Nothing is sent.
    void linkEnds (Cnode& channelB, const std::function<void (Cnode&)>& readAgain);

private:
    struct KeptNode
    {
        Cnode* node;
        unsigned int arrivals;
        std::vector<int> indexes; // of its parameters, in child order
    };
    std::vector<KeptNode> kept;
    bool holding = false;
};
