// The edit history: gestures into steps, undo and redo, values from outside,
// named scopes, the mode question, clearing, the step limit, the reference.
#include "model/EditHistory.h"
#include "model/Nodes.h"
#include "model/PresetText.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Runs an EditHistory against a real settings tree, with clock, pointer button and mode answer
// held as plain fields that a test sets. The history reads them through its hooks and reports back
// the same way: addresses it sends, modes it asks about and modes it restores land in vectors to
// compare. Values enter by two routes, edit() for the user and arrive() for the amplifier, and
// much of what is tested is that only the first opens a gesture. Time moves only through edit()
// and wait(), so the results do not depend on how fast the machine is.
struct HistoryFixture : ::testing::Test
{
    HistoryFixture()
    {
        tree.buildAddresses();
        readPresetText (builtinSettingsText, tree);
        EditHistory::Hooks hooks;
        hooks.now = [this] { return clock; };
        hooks.pointerDown = [this] { return pointer; };
        hooks.send = [this] (Cnode& n) { sent.push_back (n.getAddress()); };
        // The answer is given before this hook returns, so a test can read the result of undo() or
        // redo() on the next line.
        hooks.confirmMode = [this] (int mode, std::function<void (bool)> answer) {
            asked.push_back (mode);
            answer (answerYes);
        };
        hooks.modeRestored = [this] (int mode) {
            // The pages see the mode before any other restored value.
            modesShown.push_back (mode);
            // Catches the gain at the moment the mode is shown, which proves the order: the old
            // gain must still be there.
            gainWhenModeShown = gain (1, 3).getValue();
        };
        // Created after the preset is read, so the built-in settings are the starting point and
        // loading them is no step.
        history = std::make_unique<EditHistory> (tree, hooks);
    }

    // Channel and band count from 1 as in the addresses; the arrays count from 0.
    Cparam& gain (int ch, int b) { return *tree.channels[ch - 1]->peq->bands[b - 1]->gain; }
    Cnode& band (int ch, int b) { return *tree.channels[ch - 1]->peq->bands[b - 1]; }
    // A page's edit: write the value, report the node, at a time.
    void edit (Cparam& p, float value, double at)
    {
        // The clock is set before the report because the history takes the time of the edit from
        // the now hook.
        clock = at;
        p.setValue (value);
        history->userEdited (*p.parent);
    }
    // The amplifier's message: values into the node from outside.
    void arrive (Cparam& p, float value)
    {
        p.setValue (value);
        // Tells the node, not the history: userEdited() is left out on purpose, as this is what
        // separates an arrival from an edit.
        p.parent->valuesArrived();
    }
    void wait (double until)
    {
        while (clock < until)
        {
            // Ticks every 50 ms, with the last stride cut short to land exactly on the requested
            // time: from 3800 to 4290 the final one is 40 ms.
            clock = std::min (clock + 50.0, until);
            history->tick();
        }
    }

    // Declared before the history that works on it, so it is destroyed after it.
    Croot tree;
    std::unique_ptr<EditHistory> history;
    double clock = 1000.0;
    bool pointer = false;
    bool answerYes = true;
    std::vector<std::string> sent;
    std::vector<int> asked, modesShown;
    // A value no test sets, so a hook that never ran cannot pass for a real gain.
    float gainWhenModeShown = -99.0f;
};
} // namespace

TEST_F (HistoryFixture, GesturesBecomeStepsThatUndoAndRedo)
{
    // A drag: pressed from the first edit to the release, pauses included.
    pointer = true;
    edit (gain (1, 3), 1.0f, 1000);
    edit (gain (1, 3), 2.0f, 1100);
    wait (2000); // held still for 900 ms: still the same gesture
    EXPECT_TRUE (history->gestureOpen());
    edit (gain (1, 3), 4.0f, 2000);
    pointer = false;
    history->endGesture();
    EXPECT_EQ (history->stepsToUndo(), 1);

    // Wheel steps or keys: less than 500 ms apart is one step, a longer pause ends it.
    edit (gain (1, 3), 4.5f, 3000);
    edit (gain (1, 3), 5.0f, 3400);
    edit (gain (1, 3), 5.5f, 3800);
    // The last edit was at 3800: at 4290 only 490 ms have passed, at 4300 the full 500, and that
    // already closes the gesture.
    wait (4290);
    EXPECT_TRUE (history->gestureOpen());
    wait (4300);
    EXPECT_FALSE (history->gestureOpen());
    edit (*tree.channels[1]->delay->del, 2.0f, 5000);
    wait (5600);
    ASSERT_EQ (history->stepsToUndo(), 3);
    EXPECT_EQ (history->undoName(), "Delay B");

    // Read back rather than assumed to be 2.0, so redo is compared with what the parameter really
    // stored.
    const float delayAfter = tree.channels[1]->delay->del->getValue();
    EXPECT_TRUE (history->undo());
    EXPECT_EQ (tree.channels[1]->delay->del->getValue(), 0.0f);
    EXPECT_EQ (history->undoName(), "Parametric EQ A, band 3 gain");
    EXPECT_TRUE (history->undo());
    // One undo takes back the whole wheel run, 4.5, 5.0 and 5.5, to the value the drag left.
    EXPECT_EQ (gain (1, 3).getValue(), 4.0f);
    EXPECT_TRUE (history->undo());
    EXPECT_EQ (gain (1, 3).getValue(), 0.0f);
    EXPECT_FALSE (history->undo());
    EXPECT_FALSE (history->canUndo());
    EXPECT_EQ (history->redoName(), "Parametric EQ A, band 3 gain");
    EXPECT_TRUE (history->redo());
    EXPECT_EQ (gain (1, 3).getValue(), 4.0f);
    EXPECT_TRUE (history->redo());
    EXPECT_EQ (gain (1, 3).getValue(), 5.5f);
    EXPECT_TRUE (history->redo());
    EXPECT_EQ (tree.channels[1]->delay->del->getValue(), delayAfter);
    // The list below has three undos and then three redos. The refused undo and redo add nothing
    // to it, nor do the edits themselves.
    EXPECT_FALSE (history->redo());
    // Every restored node went out as an edit would.
    EXPECT_EQ (sent, (std::vector<std::string> { "/channel/2/delay", "/channel/1/peq/3", "/channel/1/peq/3",
                                                 "/channel/1/peq/3", "/channel/1/peq/3", "/channel/2/delay" }));
}

TEST_F (HistoryFixture, UndoEndsAnOpenGestureFirstAndANewEditDropsRedo)
{
    // No tick and no endGesture() here: the gesture is still open, so canUndo() must count it and
    // undo() must close it before taking it back.
    edit (gain (1, 1), 3.0f, 1000); // typed and Return, Ctrl+Z at once
    EXPECT_TRUE (history->canUndo());
    EXPECT_TRUE (history->undo());
    EXPECT_EQ (gain (1, 1).getValue(), 0.0f);
    EXPECT_TRUE (history->canRedo());
    edit (gain (1, 2), -3.0f, 2000);
    history->endGesture();
    EXPECT_FALSE (history->canRedo());
    EXPECT_EQ (history->stepsToUndo(), 1);
}

TEST_F (HistoryFixture, ValuesFromOutsideNeverBecomeSteps)
{
    // Taken before the echo, so that the last check can tell the echo from the restore done by
    // undo().
    const auto arrivalsBefore = band (1, 3).arrivals();
    // The answers of a pull.
    arrive (gain (2, 5), -6.0f);
    arrive (*tree.channels[0]->xover->hp->freq, 100.0f);
    edit (gain (1, 3), 6.0f, 1000);
    // The amplifier's echo of the user's own edit during the gesture, and a
    // value of another node arriving meanwhile.
    arrive (gain (1, 3), 6.0f);
    arrive (gain (2, 6), 3.0f);
    history->endGesture();
    ASSERT_EQ (history->stepsToUndo(), 1);
    EXPECT_TRUE (history->undo());
    EXPECT_EQ (gain (1, 3).getValue(), 0.0f); // before the gesture, not the echo
    EXPECT_EQ (gain (2, 5).getValue(), -6.0f);
    EXPECT_EQ (gain (2, 6).getValue(), 3.0f);
    EXPECT_EQ (tree.channels[0]->xover->hp->freq->getValue(), 100.0f);
    EXPECT_FALSE (history->canUndo());
    // A restored node does not count as an arrival from outside.
    EXPECT_EQ (band (1, 3).arrivals(), arrivalsBefore + 1); // the echo only
}

TEST_F (HistoryFixture, AScopeIsOneNamedStep)
{
    {
        EditHistory::Scope outer (history.get(), "Copy Channel A to Channel B");
        for (int b = 1; b <= 8; ++b)
        {
            gain (2, b).setValue ((float) b);
            history->userEdited (band (2, b));
        }
        {
            EditHistory::Scope inner (history.get(), "inner");
            arrive (gain (1, 1), 2.0f); // text read into the tree inside the scope
        }
        // The inner scope has ended but made no step of its own; its change belongs to the outer
        // one, which is still open.
        EXPECT_EQ (history->stepsToUndo(), 0);
    }
    ASSERT_EQ (history->stepsToUndo(), 1);
    EXPECT_EQ (history->undoName(), "Copy Channel A to Channel B");
    EXPECT_TRUE (history->undo());
    for (int b = 1; b <= 8; ++b)
        EXPECT_EQ (gain (2, b).getValue(), 0.0f);
    // An arrival within a scope is undone with it, unlike one during a plain gesture.
    EXPECT_EQ (gain (1, 1).getValue(), 0.0f);
    // Eight bands of channel 2 and band 1 of channel 1, one send for each node.
    EXPECT_EQ (sent.size(), 9u);
    { EditHistory::Scope nothing (history.get(), "A question answered Cancel"); }
    EXPECT_FALSE (history->canUndo());
}

TEST_F (HistoryFixture, AModeStepAsksFirstAndShowsTheModeBeforeTheRest)
{
    {
        EditHistory::Scope scope (history.get(), "Amplifier mode");
        // Neither write is reported with userEdited(); the scope still finds both changes in the
        // tree when it ends.
        tree.ampmode->mode->setStep (1);
        gain (1, 3).setValue (6.0f);
    }
    answerYes = false;
    // A refused mode leaves the whole step in place: nothing is restored, not even the gain, and
    // it can be undone later.
    EXPECT_FALSE (history->undo());
    EXPECT_EQ (asked, std::vector<int> { 0 });
    EXPECT_EQ (tree.ampmode->mode->getStep(), 1);
    EXPECT_EQ (gain (1, 3).getValue(), 6.0f);
    EXPECT_TRUE (history->canUndo());

    answerYes = true;
    EXPECT_TRUE (history->undo());
    EXPECT_EQ (tree.ampmode->mode->getStep(), 0);
    EXPECT_EQ (modesShown, std::vector<int> { 0 });
    EXPECT_EQ (gainWhenModeShown, 6.0f);
    EXPECT_EQ (gain (1, 3).getValue(), 0.0f);
    EXPECT_EQ (sent.front(), "/ampmode");
    EXPECT_TRUE (history->redo());
    // The refused undo, the accepted undo and the redo, each asking about the mode it would go to.
    EXPECT_EQ (asked, (std::vector<int> { 0, 0, 1 }));
    EXPECT_EQ (tree.ampmode->mode->getStep(), 1);

    // A step without the mode asks nothing.
    edit (gain (1, 1), 1.0f, 5000);
    history->undo();
    EXPECT_EQ (asked.size(), 3u);
}

TEST_F (HistoryFixture, KeepsAtLeastTwoHundredWholeTreeSteps)
{
    for (int i = 0; i < 260; ++i)
    {
        EditHistory::Scope scope (history.get(), "Open file " + juce::String (i));
        tree.forEachParamNode ([i] (Cnode* n) {
            // Indices alternate between maximum (i = 0) and zero (i = 1), so successive scopes
            // have large differences to store. They are written directly, with no report to the
            // history.
            for (Cnode* c = n->firstChildOrNull(); c != nullptr; c = n->childAfter (c))
                static_cast<Cparam*> (c)->index = (i + 1) % 2 == 0 ? 0 : static_cast<Cparam*> (c)->maxIndex;
        });
    }
    EXPECT_GE (history->stepsToUndo(), EditHistory::minimumSteps);
    EXPECT_LE (history->memoryBytes(), 5u * 1024 * 1024);
    int undone = 0;
    // answerYes stays true; a refused mode would make undo() return false and end the count early.
    while (history->undo())
        ++undone;
    EXPECT_GE (undone, 200);
    EXPECT_EQ (history->stepsToUndo(), 0);
}

TEST_F (HistoryFixture, ClearingForgetsEveryStep)
{
    edit (gain (1, 1), 1.0f, 1000);
    history->endGesture();
    edit (gain (1, 2), 1.0f, 2000);
    history->endGesture();
    history->undo();
    edit (gain (1, 4), 1.0f, 3000); // still open
    // Here there is a closed step as well as an open gesture; the gesture must be dropped, not
    // turned into a step.
    history->clear();
    EXPECT_FALSE (history->canUndo());
    EXPECT_FALSE (history->canRedo());
    EXPECT_FALSE (history->gestureOpen());
    EXPECT_EQ (gain (1, 4).getValue(), 1.0f); // the tree keeps its values
    edit (gain (1, 5), 1.0f, 4000);
    history->endGesture();
    history->undo();
    EXPECT_EQ (gain (1, 4).getValue(), 1.0f);
    EXPECT_EQ (gain (1, 5).getValue(), 0.0f);
}

TEST_F (HistoryFixture, TheMarkFollowsTheReference)
{
    EXPECT_FALSE (history->differsFromReference()); // the built-in settings
    edit (gain (1, 1), 1.0f, 1000);
    history->endGesture();
    EXPECT_TRUE (history->differsFromReference());
    history->undo();
    EXPECT_FALSE (history->differsFromReference()); // undone back to it
    history->redo();
    // Moves the reference to the redone state with gain 1.0, so the undo that follows now leads
    // away from it.
    history->setReference(); // saved
    EXPECT_FALSE (history->differsFromReference());
    history->undo();
    EXPECT_TRUE (history->differsFromReference());

    // A connection: the pulled values are the reference, then edits are not.
    history->clear();
    // Gain (1, 1) is 0 here while the saved reference had 1.0, so the check below also needs the
    // reference to be taken anew from the tree.
    history->referenceFollowsPull();
    arrive (gain (2, 2), 9.0f);
    arrive (*tree.ampmode->mode, 2.0f);
    EXPECT_FALSE (history->differsFromReference());
    edit (gain (2, 2), 8.0f, 2000);
    // Once the user has edited, the echo must not pull the reference along, or 8.0 would count as
    // unchanged; it stays at 9.0.
    arrive (gain (2, 2), 8.0f); // its echo
    history->endGesture();
    EXPECT_TRUE (history->differsFromReference());
    history->undo();
    EXPECT_FALSE (history->differsFromReference());
}

TEST (StepNames, NameTheNodeAndTheParameter)
{
    Croot tree;
    tree.buildAddresses();
    struct Case
    {
        const char* path;
        // One index for each parameter of the node, in the node's order. Where a single position
        // differs, the name may tell the parameter; where two differ, as in the third case, only
        // the node is named.
        std::vector<int> before, after;
        const char* name;
    };
    const Case cases[] = {
        { "channel/1/peq/3", { 1, 0, 30, 9 }, { 1, 0, 36, 9 }, "Parametric EQ A, band 3 gain" },
        { "channel/2/peq/8", { 1, 0, 30, 9 }, { 1, 5, 30, 9 }, "Parametric EQ B, band 8 frequency" },
        { "channel/1/peq/1", { 1, 0, 30, 9 }, { 1, 5, 31, 9 }, "Parametric EQ A, band 1" },
        { "channel/2/xover/hp", { 0, 0 }, { 0, 7 }, "Crossover B, high-pass frequency" },
        { "channel/1/xover/lp", { 0, 0 }, { 2, 0 }, "Crossover A, low-pass slope" },
        { "channel/1/xover/gain", { 0 }, { 3 }, "Crossover A, gain" },
        { "channel/1/deq/2/comp", { 0, 0, 0 }, { 0, 4, 0 }, "Dynamic EQ A, band 2 compressor threshold" },
        { "channel/2/deq/1/filt", { 0, 0, 0 }, { 0, 0, 5 }, "Dynamic EQ B, band 1 filter Q" },
        { "channel/1/delay", { 0, 0 }, { 10, 0 }, "Delay A" },
        { "channel/2/delay", { 0, 0 }, { 0, 1 }, "Delay B, polarity" },
        { "channel/1/limiter", { 0, 0, 0 }, { 0, 0, 4 }, "Limiter A, hold" },
        { "ampmode", { 0 }, { 1 }, "Amplifier mode" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        Cnode* node = tree.findNode (c.path);
        // Ends the test at once on an unknown path, since the node is dereferenced next.
        ASSERT_NE (node, nullptr);
        EXPECT_EQ (EditHistory::describeChange (*node, c.before, c.after), c.name);
    }
}
