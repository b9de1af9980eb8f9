#include "model/AmpModes.h"
#include "model/Nodes.h"

AmpModes::AmpModes (Croot& served) : tree (served)
{
}

AmpMode AmpModes::stored() const noexcept
{
    return modeOfStep (tree.ampmode->mode->getStep());
}

void AmpModes::show (AmpMode mode)
{
    if (channelsLinked (mode))
        channelB.linkBegins (*tree.channels[1]);
    else
        channelB.linkEnds (*tree.channels[1], readAgain);
    current = mode;
    followers.call ([mode] (Follower& f) { f.ampModeShown (mode); });
}
