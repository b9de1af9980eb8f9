/*
 * Takes snapshots of a tree's parameter indexes, compares them with each other or with the live
 * tree, and writes them back. Entries point at nodes they don't own, so a state must not be used
 * after its tree is gone. Values are matched to parameters by position alone, which needs the
 * child order to stay the same.
 */
#include "model/TreeState.h"
#include "model/Cnode.h"

#include <algorithm>

TreeState TreeState::of (Cnode& from)
{
    TreeState state;
    from.forEachParamNode ([&state] (Cnode* node) { state.entries.push_back ({ node, valuesOf (*node) }); });
    return state;
}

std::vector<int> TreeState::valuesOf (Cnode& node)
{
    std::vector<int> indexes;
    node.forEachParam ([&indexes] (Cparam& p) { indexes.push_back (p.index); });
    return indexes;
}

const TreeState::NodeValues* TreeState::find (const Cnode* node) const
{
    for (const auto& e : entries)
        if (e.node == node)
            return &e;
    return nullptr;
}

void TreeState::take (Cnode& node)
{
    set (node, valuesOf (node));
}

// Replacing an existing entry keeps one entry per node, which find relies on as it stops at the
// first match.
void TreeState::set (Cnode& node, std::vector<int> indexes)
{
    for (auto& e : entries)
        if (e.node == &node)
        {
            e.indexes = std::move (indexes);
            return;
        }
    entries.push_back ({ &node, std::move (indexes) });
}

std::vector<Cnode*> TreeState::nodesDifferingFrom (const TreeState& other) const
{
    std::vector<Cnode*> differing;
    // The sizes are compared first because this form of std::equal assumes the second range is at
    // least as long.
    const bool sameOrder = entries.size() == other.entries.size()
                           && std::equal (entries.begin(), entries.end(), other.entries.begin(),
                                          [] (const NodeValues& a, const NodeValues& b) { return a.node == b.node; });
    if (sameOrder)
    {
        // States of one tree: a walk side by side.
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].indexes != other.entries[i].indexes)
                differing.push_back (entries[i].node);
        return differing;
    }
    // Slower path for states that hold different nodes or another order: each entry is searched
    // for in the other state.
    for (const auto& e : entries)
    {
        const auto* o = other.find (e.node);
        if (o == nullptr || o->indexes != e.indexes)
            differing.push_back (e.node);
    }
    for (const auto& o : other.entries)
        if (find (o.node) == nullptr)
            differing.push_back (o.node);
    return differing;
}

std::vector<Cnode*> TreeState::nodesChangedInTree() const
{
    std::vector<Cnode*> changed;
    for (const auto& e : entries)
    {
        size_t i = 0;
        bool same = true;
        e.node->forEachParam ([&] (Cparam& p) {
            if (i >= e.indexes.size() || e.indexes[i] != p.index)
                same = false;
            ++i;
        });
        // Catches a node that now has fewer parameters than were kept; the callback catches one
        // that has more.
        if (! same || i != e.indexes.size())
            changed.push_back (e.node);
    }
    return changed;
}

bool TreeState::putBack (Cnode& node, bool* changed) const
{
    const auto* e = find (&node);
    if (changed != nullptr)
        *changed = false;
    if (e == nullptr)
        return false;
    size_t i = 0;
    node.forEachParam ([&] (Cparam& p) {
        if (i < e->indexes.size())
        {
            // The kept index is fitted to the present range before comparing: 12 kept for a range
            // of 0 to 10 is written as 10, and counts as no change if the parameter was at 10.
            // Parameters beyond the kept values stay as they are.
            const int value = std::clamp (e->indexes[i], p.minIndex, p.maxIndex);
            if (changed != nullptr && value != p.index)
                *changed = true;
            p.index = value;
        }
        ++i;
    });
    return true;
}

// Counts capacity, not size, since vectors may reserve more than they use.
std::size_t TreeState::memoryBytes() const
{
    std::size_t bytes = entries.capacity() * sizeof (NodeValues);
    for (const auto& e : entries)
        bytes += e.indexes.capacity() * sizeof (int);
    return bytes;
}
