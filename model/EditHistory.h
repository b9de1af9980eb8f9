// The history of the user's edits, for undo and redo, and the reference the
// settings are compared with to tell unsaved changes.
//
// The history keeps the committed state of the tree: what the tree held after
// the last finished step, kept up to date with every value that arrives from
// outside (the amplifier's answers, a pull), so that those never become a
// user's step. Pages report each node they send (`userEdited`); a step is
// made of the nodes that differ from the committed state when the gesture
// ends: a pointer button released, or 500 ms without a further edit (wheel,
// keys, typing). A Scope around an operation that touches many nodes makes
// it one named step. Undo and redo put the nodes' values back, tell their
// listeners and, through `Hooks::send`, send them like any edit.
#pragma once

#include "model/TreeState.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <vector>

class Cnode;

class EditHistory : public juce::ChangeBroadcaster, private juce::Timer
{
public:
    static constexpr double gesturePauseMs = 500.0;
    static constexpr int minimumSteps = 200;

    struct Hooks
    {
        // Milliseconds of a steady clock.
        std::function<double()> now;
        // Whether a pointer button is held down: a gesture lasts at least as long.
        std::function<bool()> pointerDown;
        // Sends a restored node to the amplifier as an edit would (nothing when offline).
        std::function<void (Cnode&)> send;
        // Asked before a step that changes the amplifier mode is undone or
        // redone; the step goes when `answer` hears true (and nothing else
        // changed the history meanwhile), false leaves everything as it is.
        std::function<void (int mode, std::function<void (bool)> answer)> confirmMode;
        // The amplifier mode node now holds this restored mode: the pages
        // follow it as they do when the mode changes.
        std::function<void (int mode)> modeRestored;
    };

    // The tree whose nodes the history follows; its current values are the
    // committed state and the reference.
    explicit EditHistory (Cnode& tree, Hooks hooks = {});
    ~EditHistory() override;

    // A page changed this node's values and sends it now.
    void userEdited (Cnode& node);
    // Values came into this node from outside.
    void valuesArrived (Cnode& node);
    // The pointer button was released: an open gesture ends now.
    void endGesture();
    // Ends an open gesture that has been quiet long enough (runs on a timer too).
    void tick();
    bool gestureOpen() const noexcept { return gesture; }

    // Everything changed between its construction and its end is one step
    // with this name (nested scopes make one step, named by the outermost).
    class Scope
    {
    public:
        Scope (EditHistory* history, const juce::String& name);
        ~Scope();
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        EditHistory* history;
    };

    // The user ran an operation that changed the tree and knows how to take
    // itself back (a switch between settings memories): one step, whose undo
    // and redo run these in place of putting values back. What they change
    // is not an edit of the user's.
    void recordOperation (const juce::String& name, std::function<void()> undoIt, std::function<void()> redoIt);

    bool canUndo() const;
    bool canRedo() const;
    juce::String undoName() const;
    juce::String redoName() const;
    // False when there was nothing to undo or redo, or the mode question was
    // declined at once; true when the step was taken or its question is open.
    bool undo();
    bool redo();
    int stepsToUndo() const noexcept { return (int) done.size(); }

    // Forgets every step: the tree's values are the new starting point.
    void clear();

    // The reference is the tree as it is now: a file opened or saved (its
    // name), or the built-in settings (no name).
    void setReference (const juce::String& name = {});
    // The name of the file the reference came from, if any.
    const juce::String& referenceName() const noexcept { return referenceFile; }
    // The reference is what the coming pull brings: values arriving from
    // outside go into it until the user makes a step.
    void referenceFollowsPull();
    // The tree differs from the reference: there are unsaved changes.
    bool differsFromReference() const;

    // The heap memory the stored steps take, roughly.
    std::size_t memoryBytes() const;

    // The words for a change of these parameters of a node:
    // "Parametric EQ A, band 3 gain", "Crossover B, high-pass frequency".
    static juce::String describeChange (Cnode& node, const std::vector<int>& before, const std::vector<int>& after);

private:
    class Step;
    friend class Step;

    void timerCallback() override { tick(); }
    bool stepBack (bool back);
    void perform (bool back);
    void beginScope (const juce::String& name);
    void endScope();
    void record (const juce::String& name, const std::vector<Cnode*>& changed, const TreeState& before);
    bool restore (const TreeState& values);
    bool runOperation (const std::function<void()>& operation);
    void push (const juce::String& name, Step* step);
    Step* nextUndo() const { return done.empty() ? nullptr : done.back(); }
    Step* nextRedo() const { return undone.empty() ? nullptr : undone.back(); }
    void forget (Step* step);
    double now() const;

    Cnode& tree;
    Cnode* modeNode = nullptr;
    Hooks hooks;
    TreeState committed;
    TreeState reference;
    juce::String referenceFile;
    bool followingPull = false;
    bool gesture = false;
    std::vector<Cnode*> touched;
    double lastEditAt = 0.0;
    int scopeDepth = 0;
    juce::String scopeName;
    TreeState scopeBefore;
    bool restoring = false;
    // The steps UndoManager holds, oldest first; they leave these lists when it deletes them.
    std::vector<Step*> done, undone;
    juce::UndoManager steps;
    // Counts steps made, taken back or forgotten: an answer to the mode
    // question acts only on the history it was asked for.
    unsigned int changes = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EditHistory)
};

