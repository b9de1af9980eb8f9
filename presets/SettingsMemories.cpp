#include "presets/SettingsMemories.h"
#include "model/Cnode.h"
#include "model/Nodes.h"

#include <algorithm>

namespace
{
// The linked mode: the pages mirror channel A into channel B.
constexpr int stereoMode = 1;
} // namespace

SettingsMemories::SettingsMemories (Croot& t) : tree (t), other (TreeState::of (t))
{
}

SettingsMemories::~SettingsMemories() = default;

void SettingsMemories::holdCurrentInBoth()
{
    other = TreeState::of (tree);
}

void SettingsMemories::setModeHandling (std::function<void (int)> handling)
{
    modeHandling = std::move (handling);
}

std::vector<Cnode*> SettingsMemories::switchTo (Memory memory)
{
    if (memory == current)
        return {};
    auto leaving = TreeState::of (tree);
    const auto target = std::move (other);

    // The mode first, and what a change of mode brings with it (channel B's
    // own values kept before the memory's mirror of channel A is written, or
    // given back before channel B is compared with the memory).
    auto& modeNode = *tree.ampmode;
    const int leftMode = modeNode.mode->getStep();
    bool modeChanged = false;
    target.putBack (modeNode, &modeChanged);
    const int mode = modeNode.mode->getStep();
    if (mode != leftMode && modeHandling != nullptr)
        modeHandling (mode);

    // Every value next, then the notifications and messages, so that
    // whoever hears of one node finds the whole tree switched.
    std::vector<Cnode*> changed;
    for (const auto& e : target.nodes())
    {
        bool differs = modeChanged;
        if (e.node != &modeNode)
            target.putBack (*e.node, &differs);
        if (differs)
            changed.push_back (e.node);
    }
    other = std::move (leaving);
    current = memory;

    std::vector<Cnode*> mirror;
    if (mode == stereoMode)
        tree.channels[1]->forEachParamNode ([&mirror] (Cnode* node) { mirror.push_back (node); });
    for (auto* node : changed)
    {
        if (std::find (mirror.begin(), mirror.end(), node) != mirror.end())
        {
            node->sendChangeMessage();
            continue;
        }
        node->valuesArrived();
        node->sendToDevice (node->getAddress());
    }
    return changed;
}
