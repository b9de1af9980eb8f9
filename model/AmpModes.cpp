/*
 * Switches the amplifier mode the pages show and mirrors single nodes of channel A into channel B.
 * A switch keeps or restores channel B's values first, then stores the mode, then tells the
 * followers, so they find both in place. The mirror writes indexes straight into the tree and
 * leaves the arrival counts alone, by which the keeper later tells mirrored nodes from those
 * written from outside.
 */
#include "model/AmpModes.h"
#include "model/Nodes.h"

#include <algorithm>
#include <cstring>
#include <string>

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
    // A follower may go while the others hear of it.
    const auto told = followers;
    for (auto* f : told)
        if (std::find (followers.begin(), followers.end(), f) != followers.end())
            f->ampModeShown (mode);
}

void AmpModes::removeFollower (Follower* f)
{
    followers.erase (std::remove (followers.begin(), followers.end(), f), followers.end());
}

Cnode* AmpModes::copyIntoChannelB (Cnode& nodeOfA)
{
    static constexpr const char* channelA = "/channel/1/";
    const std::string address = nodeOfA.getAddress();
    if (address.compare (0, std::strlen (channelA), channelA) != 0)
        return nullptr;
    // The leading slash goes, as findNode refuses an empty first segment: "/channel/1/peq/3"
    // becomes "channel/2/peq/3".
    const auto twinPath = "channel/2/" + address.substr (std::strlen (channelA));
    Cnode* twin = tree.findNode (twinPath.c_str());
    if (twin == nullptr || twin->getKind() != nodeOfA.getKind())
        return nullptr;
    std::vector<int> indexes;
    nodeOfA.forEachParam ([&indexes] (Cparam& p) { indexes.push_back (p.index); });
    size_t i = 0;
    twin->forEachParam ([&] (Cparam& p) {
        if (i < indexes.size())
            p.index = indexes[i++]; // the same parameter's grid: in its range
    });
    return twin;
}
