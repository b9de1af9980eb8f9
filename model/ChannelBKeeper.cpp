#include "model/ChannelBKeeper.h"
#include "model/Cnode.h"

void ChannelBKeeper::linkBegins (Cnode& channelB)
{
    if (holding)
        return;
    kept.clear();
    channelB.forEachParamNode ([this] (Cnode* node) {
        KeptNode k { node, node->arrivals(), {} };
        node->forEachParam ([&k] (Cparam& p) { k.indexes.push_back (p.index); });
        kept.push_back (std::move (k));
    });
    holding = true;
}

void ChannelBKeeper::linkEnds (Cnode& channelB, const std::function<void (Cnode&)>& readAgain)
{
    if (! holding)
        return;
    for (auto& k : kept)
    {
        // A node written from outside during the link already shows what it
        // should; everywhere else the mirror of channel A is undone.
        if (k.node->arrivals() != k.arrivals)
            continue;
        size_t i = 0;
        k.node->forEachParam ([&] (Cparam& p) {
            if (i < k.indexes.size())
                p.index = k.indexes[i]; // a step this parameter held, so in its range
            ++i;
        });
        k.node->sendChangeMessage();
    }
    kept.clear();
    holding = false;
    if (readAgain != nullptr)
        readAgain (channelB);
}
