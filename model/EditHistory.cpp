/*
 * Builds undo steps by comparing snapshots of the tree. committed holds the values that count as
 * settled; the user's edits leave it alone until a gesture or a scope ends, and the difference
 * then becomes one Step. The steps belong to JUCE's UndoManager, while done and undone mirror its
 * two sides with plain pointers and must move along with it. Putting values back sets restoring,
 * so that the changes this causes are not recorded again. reference is a separate snapshot, used
 * to tell whether the tree differs from it.
 */
#include "model/EditHistory.h"
#include "model/Cnode.h"

#include <algorithm>
#include <cstring>


namespace
{
bool contains (const std::vector<Cnode*>& nodes, const Cnode* node)
{
    return std::find (nodes.begin(), nodes.end(), node) != nodes.end();
}

// The parameters' names in the words of the pages, by node kind.
juce::String paramWords (const juce::String& section, const juce::String& param)
{
    if (param == "freq")
        return "frequency";
    if (param == "qual")
        return "Q";
    if (param == "mgain")
        return "gain";
    if (param == "thres")
        return "threshold";
    if (param == "att")
        return "attack";
    if (param == "rel")
        return "release";
    if (param == "type")
        return section == "xover" ? "slope" : "type";
    if (param == "pol")
        return "polarity";
    if (param == "del")
        return {};
    return param;
}
} // namespace

//==============================================================================
// One step: the values of the nodes it changed, before and after.
class EditHistory::Step : public juce::UndoableAction
{
public:
    Step (EditHistory& h, TreeState beforeValues, TreeState afterValues)
        : history (h), before (std::move (beforeValues)), after (std::move (afterValues))
    {
    }
    // UndoManager deletes steps by itself, old ones over its limit and undone ones after a new
    // edit. forget then takes the pointer out of done and undone, where it would dangle.
    ~Step() override { history.forget (this); }

    Step (EditHistory& h, std::function<void()> undoIt, std::function<void()> redoIt)
        : history (h), undoOperation (std::move (undoIt)), redoOperation (std::move (redoIt))
    {
    }

    bool perform() override
    {
        // The first time the tree already holds the values: the user made them.
        if (! performed)
        {
            performed = true;
            return true;
        }
        return redoOperation != nullptr ? history.runOperation (redoOperation) : history.restore (after);
    }
    bool undo() override
    {
        return undoOperation != nullptr ? history.runOperation (undoOperation) : history.restore (before);
    }
    // Counted in bytes, so the limit given to UndoManager means 4 MB and memoryBytes can return
    // its total unchanged.
    int getSizeInUnits() override { return (int) (sizeof (*this) + before.memoryBytes() + after.memoryBytes()); }

    // The mode this step's values set when put back, or -1 when they leave the mode alone.
    int modeOf (const TreeState& values) const
    {
        if (history.modeNode == nullptr)
            return -1;
        const auto* v = values.find (history.modeNode);
        return v != nullptr && ! v->indexes.empty() ? v->indexes.front() : -1;
    }

    EditHistory& history;
    const TreeState before, after;
    // An operation that takes itself back (in place of the values).
    const std::function<void()> undoOperation, redoOperation;
    bool performed = false;
};

//==============================================================================
EditHistory::EditHistory (Cnode& treeRoot, Hooks h)
    : tree (treeRoot), hooks (std::move (h)), steps (4 * 1024 * 1024, minimumSteps)
{
    committed = TreeState::of (tree);
    reference = committed;
    for (const auto& e : committed.nodes())
        if (std::strcmp (e.node->getName(), "ampmode") == 0)
            modeNode = e.node;
    // The history may go before the tree (the tree outlives the program's surface).
    if (auto* root = dynamic_cast<Croot*> (&tree))
        root->onArrival = [self = juce::WeakReference<EditHistory> (this)] (Cnode& node) {
            if (self != nullptr)
                self->valuesArrived (node);
        };
}

EditHistory::~EditHistory()
{
    stopTimer();
    // Cleared while done and undone still exist, since each deleted step calls forget on them.
    steps.clearUndoHistory();
}

double EditHistory::now() const
{
    return hooks.now != nullptr ? hooks.now() : juce::Time::getMillisecondCounterHiRes();
}

void EditHistory::forget (Step* step)
{
    done.erase (std::remove (done.begin(), done.end(), step), done.end());
    undone.erase (std::remove (undone.begin(), undone.end(), step), undone.end());
}

//==============================================================================
void EditHistory::userEdited (Cnode& node)
{
    // Changes reported during an undo or redo must not open a new gesture, and a node outside the
    // snapshot has no old values to compare with.
    if (restoring || committed.find (&node) == nullptr)
        return;
    followingPull = false; // the pulled state is complete as far as the user cares
    if (scopeDepth > 0)
        return; // the scope's end takes every change at once
    if (! gesture)
    {
        gesture = true;
        touched.clear();
        startTimer (50);
    }
    if (! contains (touched, &node))
        touched.push_back (&node);
    lastEditAt = now();
    sendChangeMessage();
}

// Values from outside move the baseline without making a step, so a later gesture is not charged
// with them. Inside a scope, and for a node of the open gesture, committed has to keep the old
// values, or the step would lose what it should go back to.
void EditHistory::valuesArrived (Cnode& node)
{
    if (restoring || committed.find (&node) == nullptr)
        return;
    if (followingPull)
        reference.take (node);
    if (scopeDepth > 0 || (gesture && contains (touched, &node)))
        return; // part of the step being made
    committed.take (node);
    sendChangeMessage();
}

void EditHistory::tick()
{
    if (! gesture)
    {
        stopTimer();
        return;
    }
    // A held pointer keeps the gesture open however long it rests, so a drag with a pause in it
    // remains one step.
    if (hooks.pointerDown != nullptr && hooks.pointerDown())
        return;
    if (now() - lastEditAt >= gesturePauseMs)
        endGesture();
}

// Compares the touched nodes with committed, so a control turned and brought back leaves no step.
// All changed nodes go into one step, named after the first of them in the snapshot's order, not
// the first one touched.
void EditHistory::endGesture()
{
    if (! gesture)
        return;
    gesture = false;
    stopTimer();
    // A copy, because record moves committed on while it still reads these values.
    const TreeState before = committed;
    std::vector<Cnode*> changed;
    for (const auto& e : committed.nodes())
        if (contains (touched, e.node) && TreeState::valuesOf (*e.node) != e.indexes)
            changed.push_back (e.node);
    touched.clear();
    if (changed.empty())
        return;
    const auto* first = before.find (changed.front());
    record (describeChange (*changed.front(), first->indexes, TreeState::valuesOf (*changed.front())), changed, before);
}

//==============================================================================
EditHistory::Scope::Scope (EditHistory* h, const juce::String& name) : history (h)
{
    if (history != nullptr)
        history->beginScope (name);
}

EditHistory::Scope::~Scope()
{
    if (history != nullptr)
        history->endScope();
}

// Inner scopes just raise the depth; their changes join the outermost scope's step under its name.
// An open gesture is closed before the snapshot is taken, so it becomes a step of its own.
void EditHistory::beginScope (const juce::String& name)
{
    if (scopeDepth++ > 0)
        return;
    endGesture();
    followingPull = false;
    scopeName = name;
    scopeBefore = TreeState::of (tree);
}

void EditHistory::endScope()
{
    if (--scopeDepth > 0)
        return;
    const auto changed = scopeBefore.nodesChangedInTree();
    if (! changed.empty())
        record (scopeName, changed, scopeBefore);
    scopeBefore = {};
}

// Just the changed nodes go into the step, so undoing it doesn't write its old values over any
// other node. committed takes their new values here, and the next comparison starts from them.
void EditHistory::record (const juce::String& name, const std::vector<Cnode*>& changed, const TreeState& before)
{
    TreeState beforeValues, afterValues;
    for (auto* node : changed)
    {
        if (const auto* b = before.find (node))
            beforeValues.set (*node, b->indexes);
        afterValues.take (*node);
        committed.take (*node);
    }
    push (name, new Step (*this, std::move (beforeValues), std::move (afterValues)));
}

// Each step gets a transaction of its own, so one undo takes back one step. Raising changes makes
// a mode question that is still open lapse.
void EditHistory::push (const juce::String& name, Step* step)
{
    followingPull = false;
    ++changes;
    undone.clear(); // JUCE drops the steps that could be redone
    steps.beginNewTransaction (name);
    if (steps.perform (step))
        done.push_back (step);
    sendChangeMessage();
}

// The operation has already run when it is recorded, and the first perform calls neither function.
// committed is read afresh from the whole tree, so that the operation's changes don't turn up
// again in the next gesture's step.
void EditHistory::recordOperation (const juce::String& name, std::function<void()> undoIt, std::function<void()> redoIt)
{
    if (restoring)
        return;
    endGesture();
    committed = TreeState::of (tree);
    push (name, new Step (*this, std::move (undoIt), std::move (redoIt)));
}

bool EditHistory::runOperation (const std::function<void()>& operation)
{
    {
        const juce::ScopedValueSetter<bool> quiet (restoring, true);
        operation();
    }
    committed = TreeState::of (tree);
    // False would make UndoManager clear its history in the middle of perform, which still has to
    // move the step between done and undone.
    return true;
}

//==============================================================================
bool EditHistory::canUndo() const { return ! done.empty() || gesture; }
bool EditHistory::canRedo() const { return ! undone.empty(); }
juce::String EditHistory::undoName() const
{
    // An open gesture is named as endGesture would name it now, before its step exists.
    if (gesture)
        for (const auto& e : committed.nodes())
            if (contains (touched, e.node))
            {
                const auto now = TreeState::valuesOf (*e.node);
                if (now != e.indexes)
                    return describeChange (*e.node, e.indexes, now);
            }
    return done.empty() ? juce::String() : steps.getUndoDescription();
}
juce::String EditHistory::redoName() const { return canRedo() ? steps.getRedoDescription() : juce::String(); }

bool EditHistory::undo()
{
    return stepBack (true);
}

bool EditHistory::redo()
{
    return stepBack (false);
}

bool EditHistory::stepBack (bool back)
{
    if (scopeDepth > 0 || restoring)
        return false;
    // The edit in progress becomes a step first, and is then the one an undo takes back. Before a
    // redo, such a new step empties undone, so there is nothing left to redo.
    endGesture();
    auto* step = back ? nextUndo() : nextRedo();
    if (step == nullptr)
        return false;
    const int mode = step->modeOf (back ? step->before : step->after);
    if (mode < 0 || hooks.confirmMode == nullptr)
    {
        perform (back);
        return true;
    }
    // The step goes only if nothing else changed the history while the
    // question was open, and the history still exists.
    auto answeredNow = std::make_shared<int> (-1);
    // If changes was 7 when the question opened and a step recorded meanwhile made it 8, a yes
    // does nothing.
    const auto version = changes;
    hooks.confirmMode (mode, [self = juce::WeakReference<EditHistory> (this), back, version, answeredNow] (bool yes) {
        *answeredNow = yes ? 1 : 0;
        if (self == nullptr || ! yes || self->changes != version)
            return;
        self->perform (back);
    });
    // False just when the answer was no before confirmMode returned; while the question is open
    // the result is already true. The answer is held in shared memory because the callback may run
    // after this function has ended.
    return *answeredNow != 0;
}

// UndoManager runs the step first, then its pointer changes lists by hand, which keeps the end of
// each list equal to the step UndoManager would take next.
void EditHistory::perform (bool back)
{
    ++changes;
    if (back)
    {
        auto* step = nextUndo();
        steps.undo();
        done.pop_back();
        undone.push_back (step);
    }
    else
    {
        auto* step = nextRedo();
        steps.redo();
        undone.pop_back();
        done.push_back (step);
    }
    sendChangeMessage();
}

bool EditHistory::restore (const TreeState& values)
{
    const juce::ScopedValueSetter<bool> quiet (restoring, true);
    // Only what the restore changes is sent: after a restored mode the pages
    // may already have given channel B the values the amplifier holds.
    std::vector<Cnode*> changedNodes;
    // The mode first: the pages take their layout (and channel B its own
    // values or the mirror of channel A) before the other values come back.
    if (modeNode != nullptr)
    {
        bool changed = false;
        if (values.putBack (*modeNode, &changed) && changed)
        {
            changedNodes.push_back (modeNode);
            if (hooks.modeRestored != nullptr)
                hooks.modeRestored (TreeState::valuesOf (*modeNode).front());
        }
    }
    for (const auto& e : values.nodes())
    {
        bool changed = false;
        if (e.node != modeNode && values.putBack (*e.node, &changed) && changed)
            changedNodes.push_back (e.node);
    }
    // Read from the tree and not from values, as the hook for the restored mode may have changed
    // other nodes too.
    committed = TreeState::of (tree);
    for (const auto& e : values.nodes())
        e.node->sendChangeMessage();
    if (hooks.send != nullptr)
        for (auto* node : changedNodes)
            hooks.send (*node);
    return true;
}

// Drops an open gesture without recording it and takes the tree as it stands for the new baseline.
// The reference stays as it was.
void EditHistory::clear()
{
    stopTimer();
    ++changes;
    gesture = false;
    touched.clear();
    steps.clearUndoHistory();
    done.clear();
    undone.clear();
    committed = TreeState::of (tree);
    sendChangeMessage();
}

//==============================================================================
void EditHistory::setReference (const juce::String& name)
{
    reference = TreeState::of (tree);
    referenceFile = name;
    followingPull = false;
    sendChangeMessage();
}

// The present tree is just the start: valuesArrived takes each node that arrives later into the
// reference, until an edit, a scope, a recorded step or setReference ends this. After that,
// arriving values can make the tree differ.
void EditHistory::referenceFollowsPull()
{
    reference = TreeState::of (tree);
    referenceFile.clear();
    followingPull = true;
    sendChangeMessage();
}

// Looks at the tree as it is now, open gesture included, so undoing back to the reference values
// makes this false again.
bool EditHistory::differsFromReference() const
{
    return ! reference.matchesTree();
}

std::size_t EditHistory::memoryBytes() const
{
    return (std::size_t) steps.getNumberOfUnitsTakenUpByStoredCommands();
}

//==============================================================================
juce::String EditHistory::describeChange (Cnode& node, const std::vector<int>& before, const std::vector<int>& after)
{
    // "/channel/1/peq/3", "/channel/2/deq/1/comp", "/ampmode"
    const auto parts = juce::StringArray::fromTokens (node.getAddress(), "/", {});
    juce::StringArray segments;
    for (const auto& p : parts)
        if (p.isNotEmpty())
            segments.add (p);
    std::vector<juce::String> params;
    for (Cnode* c = node.firstChildOrNull(); c != nullptr; c = node.childAfter (c))
        if (c->isParam())
            params.push_back (c->getName());
    // before and after hold the values in child order, as params does. A single difference names
    // the parameter, more than one just the node: "/channel/1/peq/3" gives "Parametric EQ A, band
    // 3 frequency" when freq alone changed, and "Parametric EQ A, band 3" when qual changed with
    // it.
    juce::String changedParam;
    int changedCount = 0;
    for (size_t i = 0; i < params.size() && i < before.size() && i < after.size(); ++i)
        if (before[i] != after[i])
        {
            ++changedCount;
            changedParam = params[i];
        }
    if (segments.size() >= 1 && segments[0] == "ampmode")
        return "Amplifier mode";
    if (segments.size() < 3 || segments[0] != "channel")
        return node.getAddress();
    const juce::String channel = segments[1] == "2" ? "B" : "A";
    const juce::String section = segments[2];
    const juce::String what = changedCount == 1 ? paramWords (section, changedParam) : juce::String();
    const auto withWhat = [&what] (const juce::String& text, const char* separator = " ") {
        return what.isEmpty() ? text : text + separator + what;
    };
    if (section == "peq" && segments.size() >= 4)
        return withWhat ("Parametric EQ " + channel + ", band " + segments[3]);
    if (section == "xover" && segments.size() >= 4)
    {
        if (segments[3] == "gain")
            return "Crossover " + channel + ", gain";
        return withWhat ("Crossover " + channel + ", " + (segments[3] == "hp" ? "high-pass" : "low-pass"));
    }
    if (section == "deq" && segments.size() >= 5)
    {
        const juce::String part = segments[4] == "comp" ? "compressor" : (segments[4] == "time" ? "time" : "filter");
        return withWhat ("Dynamic EQ " + channel + ", band " + segments[3] + " " + part);
    }
    if (section == "delay")
        return withWhat ("Delay " + channel, ", ");
    if (section == "limiter")
        return withWhat ("Limiter " + channel, ", ");
    return node.getAddress();
}
