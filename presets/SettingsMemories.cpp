#include "presets/SettingsMemories.h"
#include "model/Cnode.h"

SettingsMemories::SettingsMemories (Croot& t) : tree (t), other (TreeState::of (t))
{
}

SettingsMemories::~SettingsMemories() = default;

void SettingsMemories::holdCurrentInBoth()
{
    other = TreeState::of (tree);
}

std::vector<Cnode*> SettingsMemories::switchTo (Memory memory)
{
    if (memory == current)
        return {};
    auto leaving = TreeState::of (tree);
    // Every value first, then the notifications and messages, so that
    // whoever hears of one node finds the whole tree switched.
    const auto changed = other.nodesChangedInTree();
    for (auto* node : changed)
        other.putBack (*node);
    other = std::move (leaving);
    current = memory;
    for (auto* node : changed)
    {
        node->valuesArrived();
        node->sendToDevice (node->getAddress());
    }
    return changed;
}
