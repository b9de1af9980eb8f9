#include "presets/SettingsMemories.h"
#include "model/Cnode.h"

// The values of every node that holds parameters: the steps of its
// parameters, in child order. Steps, not text, so that a switch gives back
// exactly what was there.
struct SettingsMemories::Snapshot
{
    struct NodeValues
    {
        Cnode* node;
        std::vector<int> steps;
    };
    std::vector<NodeValues> nodes;

    template <typename Visit>
    static void forEachParam (Cnode& node, Visit visit)
    {
        for (Cnode* c = node.firstChildOrNull(); c != nullptr; c = node.childAfter (c))
            if (c->isParam())
                visit (*static_cast<Cparam*> (c));
    }

    static std::vector<int> stepsOf (Cnode& node)
    {
        std::vector<int> steps;
        forEachParam (node, [&steps] (Cparam& p) { steps.push_back (p.index); });
        return steps;
    }

    static Snapshot of (Croot& tree)
    {
        Snapshot s;
        tree.forEachParamNode ([&s] (Cnode* node) { s.nodes.push_back ({ node, stepsOf (*node) }); });
        return s;
    }

    // Writes the kept steps into every node that holds others; those nodes.
    std::vector<Cnode*> putBack() const
    {
        std::vector<Cnode*> changed;
        for (const auto& n : nodes)
        {
            if (stepsOf (*n.node) == n.steps)
                continue;
            size_t i = 0;
            forEachParam (*n.node, [&] (Cparam& p) { p.index = n.steps[i++]; }); // steps it held: in range
            changed.push_back (n.node);
        }
        return changed;
    }
};

SettingsMemories::SettingsMemories (Croot& t) : tree (t), other (std::make_unique<Snapshot> (Snapshot::of (t)))
{
}

SettingsMemories::~SettingsMemories() = default;

void SettingsMemories::holdCurrentInBoth()
{
    *other = Snapshot::of (tree);
}

std::vector<Cnode*> SettingsMemories::switchTo (Memory memory)
{
    if (memory == current)
        return {};
    auto leaving = Snapshot::of (tree);
    const auto changed = other->putBack();
    *other = std::move (leaving);
    current = memory;
    for (auto* node : changed)
    {
        node->valuesArrived();
        node->sendToDevice (node->getAddress());
    }
    return changed;
}
