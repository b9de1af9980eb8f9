// Two settings memories, "A" and "B", to compare two settings by ear. The
// tree always holds the active memory: edits go to it, the amplifier holds
// it, and storing an amplifier preset stores it. The other memory is kept
// aside until it is switched to.
#pragma once

#include "model/TreeState.h"

#include <functional>
#include <vector>

class Cnode;
class Croot;

class SettingsMemories
{
public:
    enum Memory
    {
        A,
        B
    };

    // Both memories hold the tree's current settings; A is active.
    explicit SettingsMemories (Croot& tree);
    ~SettingsMemories();
    SettingsMemories (const SettingsMemories&) = delete;
    SettingsMemories& operator= (const SettingsMemories&) = delete;

    // Both memories take the tree's current settings (at start, and when the
    // whole state has come from the amplifier while both held the same); the
    // active one stays active.
    void holdCurrentInBoth();

    Memory active() const noexcept { return current; }
    // Whether the memory that is not active holds what the tree holds.
    bool bothHoldTheSame() const { return other.matchesTree(); }

    // What the program does when the user changes the amplifier mode (the
    // pages follow it; channel B's own values are kept across a linked mode
    // and given back after it). A switch between two memories in different
    // modes calls it with the mode switched to, once the tree holds that
    // mode and, apart from it, still the memory it leaves.
    void setModeHandling (std::function<void (int mode)> handling);

    // Puts the tree to the given memory and keeps the one it leaves. Only the
    // nodes whose values differ are written: their listeners hear of it as
    // of values from outside, and each is sent through the node's own path
    // (which the session drops while it is not active). In STEREO, channel
    // B's nodes are the pages' mirror of channel A in the tree only: they
    // are written and shown but neither sent nor counted as from outside, so
    // the amplifier keeps channel B's own settings. The result is the nodes
    // written, in tree order; nothing when the memory is already active.
    std::vector<Cnode*> switchTo (Memory memory);

private:
    Croot& tree;
    Memory current = A;
    TreeState other; // the memory that is not active
    std::function<void (int)> modeHandling;
};
