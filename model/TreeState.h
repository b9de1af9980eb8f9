// The values of every node of a tree that holds parameters: a snapshot to
// compare the tree with and to put back into it. Values are kept as the
// parameters' step indexes, so putting them back restores exactly what was
// there (the text form of a preset line rounds some values).
#pragma once

#include <cstddef>
#include <vector>

class Cnode;

class TreeState
{
public:
    struct NodeValues
    {
        Cnode* node;
        std::vector<int> indexes; // of its parameters, in child order
    };

    TreeState() = default;

    // Every node under (and including) `from` that holds parameters, in tree order.
    static TreeState of (Cnode& from);
    // One node's current parameter indexes.
    static std::vector<int> valuesOf (Cnode& node);

    const std::vector<NodeValues>& nodes() const noexcept { return entries; }
    bool isEmpty() const noexcept { return entries.empty(); }
    // The values kept for a node, or nullptr when this state has none.
    const NodeValues* find (const Cnode* node) const;

    // Keeps the node's current values (adds the node when it is not held yet).
    void take (Cnode& node);
    // Keeps the given values for a node (adds the node when it is not held yet).
    void set (Cnode& node, std::vector<int> indexes);

    // The nodes whose values differ between the two states (a node held by
    // only one of them differs), in this state's order, then the other's.
    std::vector<Cnode*> nodesDifferingFrom (const TreeState& other) const;
    // The nodes whose values in the tree now differ from this state's.
    std::vector<Cnode*> nodesChangedInTree() const;
    bool matchesTree() const { return nodesChangedInTree().empty(); }

    // Writes the kept values into the node's parameters without telling
    // anyone; false (and nothing written) when this state holds no values
    // for it. Returns whether a value changed through `changed` when given.
    bool putBack (Cnode& node, bool* changed = nullptr) const;

    // Roughly the heap memory this state holds, in bytes.
    std::size_t memoryBytes() const;

    friend bool operator== (const TreeState& a, const TreeState& b) { return a.nodesDifferingFrom (b).empty(); }
    friend bool operator!= (const TreeState& a, const TreeState& b) { return ! (a == b); }

private:
    std::vector<NodeValues> entries;
};
