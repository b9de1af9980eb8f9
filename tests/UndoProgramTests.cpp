// Undo and redo in the whole program against the virtual amplifier: edits on
// the pages become steps, undoing and redoing them reaches the amplifier, the
// mode question comes first for a mode change, a connection, a recall and a
// lost link clear the history, and the title and the Save / Discard / Cancel
// question follow the unsaved changes.
#include "app/RemoteControl.h"
#include "link/VirtualAmplifier.h"
#include "model/Nodes.h"
#include "app/ProgramGlobals.h"
#include "pages/SetupPage.h"
#include "app/PresetDocument.h"
#include "model/PresetText.h"
#include "tests/ProgramHarness.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
// Drives the whole program through its pages and buttons while a virtual amplifier answers in the
// same process. A test connects, edits through a control, lets the traffic settle and then
// compares three views: the program's tree, the amplifier's state and the window title. The
// fixture's scripted dialogs answer the questions, so what a test sets in them must be in place
// before the action that asks. Progress depends on the message loop, which the helpers pump;
// reading the amplifier before settle() can show the state before the edit.
struct UndoFixture : ::testing::Test
{
    UndoFixture()
    {
        // The amplifier's channel B differs from channel A.
        EXPECT_TRUE (amp->loadState (juce::String ("AMP\n") + juce::String (builtinSettingsText)
            .replace ("/channel/2/peq/2 sfff PEQ 100.0 +0.0 1.0", "/channel/2/peq/2 sfff HS6 3k15 -4.5 2.2")));
        // Runs after the amplifier has its own state, so that what this pump delivers already
        // meets the changed channel B.
        pumpMessages();
        folder.createDirectory();
    }
    ~UndoFixture() override { folder.deleteRecursively(); }

    void connect()
    {
        // The page pointer is tested first because it may still be null while messages are pumped.
        // The connect question is answered by the scripted dialogs, with OK unless a test says
        // otherwise. ASSERT_TRUE returns from the function it stands in, so this helper has to be
        // void.
        ASSERT_TRUE (pumpUntil ([&] { return setupPage != nullptr && ! setupPage->isOffline(); }, 5000));
        settle();
    }
    void settle()
    {
        // An open gesture is not yet a finished step, so an empty queue alone is not enough before
        // the history is looked at.
        ASSERT_TRUE (pumpUntil ([&] { return oscSession->queuedCount() == 0 && ! history().gestureOpen(); }, 5000));
        // Gives answers and follow-up work 100 ms to arrive. They may queue new messages, hence
        // the second wait for an empty queue.
        pumpMessages (100);
        ASSERT_TRUE (pumpUntil ([&] { return oscSession->queuedCount() == 0; }, 5000));
    }
    void click (juce::Button& b)
    {
        // triggerClick() only posts the click. Without the pump the button's action would not have
        // run when this helper returns.
        b.triggerClick();
        pumpMessages (10);
    }
    // Types into a bound field and presses Return.
    void type (BoundControls& page, juce::TextEditor& field, const char* text)
    {
        // Set without a change notification, then committed by calling the page's Return handler
        // directly. This way the field needs neither a window nor the focus.
        field.setText (text, false);
        page.textEditorReturnKeyPressed (field);
    }
    EditControls& controls() { return *program.surface->editControls; }
    EditHistory& history() { return controls().history(); }
    juce::String title() { return program.window->getName(); }
    juce::String treeLines() { return presetDataLines (*rootNode).joinIntoString ("\n"); }
    // What the amplifier holds on one line of its state.
    juce::String held (const char* address) { return linesOf (amp->stateLines(), address)[0]; }
    // The same line from the program's tree. A test that compares it with held() sees whether both
    // sides agree after an undo.
    juce::String shown (const char* address) { return linesOf (treeLines(), address)[0]; }

    // Declared before the program, so the scripted dialogs are installed before it is built and
    // are removed after it is destroyed. Swapping the two members would let the program start or
    // end with other dialogs.
    ScriptedDialogs dialogs;
    ProgramHarness program { std::make_shared<VirtualAmplifier> (1, "STAGE") };
    // A reference into the harness, so it must stay below `program`.
    std::shared_ptr<VirtualAmplifier>& amp = program.amp;
    juce::File folder = juce::File::createTempFile ("undo");
};
} // namespace

TEST_F (UndoFixture, ATypedFrequencyUndoneAndRedoneOnTheAmplifier)
{
    connect();
    EXPECT_EQ (title(), " TZV Controller [Device: TZV2000]");
    EXPECT_FALSE (controls().undoButton().isEnabled());
    EXPECT_FALSE (controls().redoButton().isEnabled());

    // Tabs and fields count from 0, addresses and tooltips from 1: tab 0 with field 2 is
    // "/channel/1/peq/3", shown as "A, band 3".
    CPeqTab& tab = peqPage->channelTab (0);
    const auto before = held ("/channel/1/peq/3 ");
    type (tab, *tab.frequencyField (2), "1k5");
    settle();
    EXPECT_EQ (held ("/channel/1/peq/3 "), "/channel/1/peq/3 sfff PEQ 1k50  +0.0 1.00");
    EXPECT_EQ (title(), " TZV Controller [Device: TZV2000] *");
    EXPECT_TRUE (controls().undoButton().isEnabled());
    EXPECT_EQ (controls().undoButton().getTooltip(), "Undo: Parametric EQ A, band 3 frequency");

    click (controls().undoButton());
    settle();
    EXPECT_EQ (held ("/channel/1/peq/3 "), before);
    EXPECT_EQ (shown ("/channel/1/peq/3 "), before);
    EXPECT_EQ (tab.frequencyField (2)->getText(), "200.0"); // the page shows it
    // The star goes because the values equal the reference again, although a step to redo remains.
    EXPECT_EQ (title(), " TZV Controller [Device: TZV2000]");
    EXPECT_FALSE (controls().undoButton().isEnabled());
    EXPECT_EQ (controls().redoButton().getTooltip(), "Redo: Parametric EQ A, band 3 frequency");

    click (controls().redoButton());
    settle();
    EXPECT_EQ (held ("/channel/1/peq/3 "), "/channel/1/peq/3 sfff PEQ 1k50  +0.0 1.00");
    EXPECT_EQ (tab.frequencyField (2)->getText(), "1k50");
    EXPECT_EQ (title(), " TZV Controller [Device: TZV2000] *");
    // Compares the complete state, so a stray change to some other node would show here as well.
    EXPECT_EQ (treeLines(), amp->stateLines());
}

TEST_F (UndoFixture, AKnobTurnIsOneStep)
{
    connect();
    CPeqTab& tab = peqPage->channelTab (0);
    for (double g : { 1.0, 2.0, 3.5, 5.0 })
        tab.gainKnob (4)->setValue (g, juce::sendNotificationSync);
    // The four values arrive with no settling in between and so fall into one gesture. Once that
    // is closed, they count as a single step.
    settle();
    EXPECT_EQ (history().stepsToUndo(), 1);
    EXPECT_TRUE (controls().undo());
    settle();
    // Undo goes back to the value before the turn, 0.0, and not to 3.5, the last value on the way.
    EXPECT_DOUBLE_EQ (tab.gainKnob (4)->getValue(), 0.0);
    EXPECT_EQ (treeLines(), amp->stateLines());
}

TEST_F (UndoFixture, AModeChangeUndoneAsksFirstAndKeepsChannelBsOwnSettings)
{
    connect();
    // Kept from the amplifier before the mode changes, as the tree's channel B will mirror channel
    // A in stereo.
    const auto channelB = linesOf (amp->stateLines(), "/channel/2/");
    click (*configPage->modeButton (1));
    settle();
    ASSERT_EQ (held ("/ampmode "), "/ampmode s STEREO");
    EXPECT_EQ (controls().undoButton().getTooltip(), "Undo: Amplifier mode");

    // Cancel: nothing changes.
    dialogs.answerOk = false;
    // Drops the questions from connecting and from the click, so the list compared below holds
    // just the one that undo asks.
    dialogs.questions.clear();
    // The scripted answer comes while undo() runs, so its result already reflects the Cancel.
    EXPECT_FALSE (controls().undo());
    EXPECT_EQ (dialogs.questions, juce::StringArray { "Changing Amplifier Mode... | You are about to change the amplifier mode. Do you want to proceed?" });
    EXPECT_EQ (rootNode->ampmode->mode->getStep(), 1);

    dialogs.answerOk = true;
    EXPECT_TRUE (controls().undo());
    settle();
    EXPECT_EQ (held ("/ampmode "), "/ampmode s DUAL");
    EXPECT_TRUE (configPage->modeButton (0)->getToggleState());
    EXPECT_EQ (peqPage->tabs().getNumTabs(), 2); // Channel A and Channel B again
    // Undo has to give the tree channel B's own values again, such as HS6 at 3k15 in band 2, and
    // not leave the mirrored ones.
    EXPECT_EQ (linesOf (treeLines(), "/channel/2/"), channelB);
    EXPECT_EQ (linesOf (amp->stateLines(), "/channel/2/"), channelB);
    EXPECT_EQ (title(), " TZV Controller [Device: TZV2000]");

    EXPECT_TRUE (controls().redo());
    settle();
    EXPECT_EQ (held ("/ampmode "), "/ampmode s STEREO");
    EXPECT_EQ (peqPage->tabs().getNumTabs(), 1);
    EXPECT_EQ (rootNode->channels[1]->peq->bands[1]->type->getStep(), 1); // mirrors channel A
    // In stereo the two sides differ on purpose: band 2 of channel B mirrors channel A in the tree
    // and is still HS6 in the amplifier. Comparing treeLines() with the amplifier's whole state
    // would fail here.
    EXPECT_EQ (linesOf (amp->stateLines(), "/channel/2/"), channelB);   // the amplifier keeps B's own
}

TEST_F (UndoFixture, OperationsOnManyNodesAreOneNamedStep)
{
    connect();
    CPeqTab& tab = peqPage->channelTab (0);
    tab.gainKnob (0)->setValue (6.0, juce::sendNotificationSync);
    settle();
    click (peqPage->copyButton());
    settle();
    EXPECT_EQ (controls().undoButton().getTooltip(), "Undo: Copy Channel A to Channel B");
    // The +6.0 given to channel A has arrived in channel B, so the copy did take place before it
    // is undone.
    ASSERT_EQ (held ("/channel/2/peq/1 "), "/channel/2/peq/1 sfff PEQ 40.0  +6.0 1.00");
    controls().undo();
    settle();
    // Band 2 is checked too because it differed between the channels from the start. The undo must
    // restore all that the copy overwrote, not just the band edited in this test.
    EXPECT_EQ (held ("/channel/2/peq/2 "), "/channel/2/peq/2 sfff HS6 3k15  -4.5 2.20");
    EXPECT_EQ (held ("/channel/2/peq/1 "), "/channel/2/peq/1 sfff PEQ 40.0  +0.0 1.00");
    // The knob turn on channel A was a step of its own, so undoing the copy leaves it at +6.0.
    EXPECT_EQ (held ("/channel/1/peq/1 "), "/channel/1/peq/1 sfff PEQ 40.0  +6.0 1.00");

    click (*tab.resetButton());
    settle();
    EXPECT_EQ (controls().undoButton().getTooltip(), "Undo: Parametric EQ A, Reset");
    controls().undo();
    settle();
    EXPECT_EQ (held ("/channel/1/peq/1 "), "/channel/1/peq/1 sfff PEQ 40.0  +6.0 1.00");
    EXPECT_EQ (treeLines(), amp->stateLines());
}

TEST_F (UndoFixture, ConnectingRecallingAndALostLinkClearTheHistory)
{
    connect();
    CPeqTab& tab = peqPage->channelTab (0);
    tab.gainKnob (0)->setValue (3.0, juce::sendNotificationSync);
    settle();
    ASSERT_TRUE (history().canUndo());

    // Chooses the preset that the recall button below acts on.
    click (setupPage->presetToggle (0));
    click (setupPage->button (CSetupPage::Button::recall));
    settle();
    EXPECT_FALSE (history().canUndo());
    EXPECT_EQ (title(), " TZV Controller [Device: TZV2000]"); // the recalled state is the reference

    tab.gainKnob (0)->setValue (4.0, juce::sendNotificationSync);
    settle();
    ASSERT_TRUE (history().canUndo());
    LinkFaults silent;
    silent.dropShare = 1.0; // the echoes stop
    amp->setFaults (silent);
    // The edit gives the program something to send. With the answers dropped, the missing echo is
    // what leads to the lost link, within the 8 s allowed.
    tab.gainKnob (1)->setValue (4.0, juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([&] { return setupPage->isOffline(); }, 8000));
    EXPECT_TRUE (dialogs.messages.contains ("USB connection error! | Device will be disconnected"));
    EXPECT_FALSE (history().canUndo());
    EXPECT_FALSE (history().canRedo());

    // Offline edits are steps; connecting again asks about them first, then
    // the amplifier's state is the new start.
    tab.gainKnob (2)->setValue (-3.0, juce::sendNotificationSync);
    // Closes the gesture at once, so the offline edit counts as a step without waiting for it to
    // end by itself.
    history().endGesture();
    ASSERT_TRUE (history().canUndo());
    // The amplifier must answer again before the reconnect is requested, or connect() would run
    // into its time limit.
    amp->setFaults (LinkFaults {});
    dialogs.questions.clear();
    oscSession->requestReconnect();
    connect();
    // The order matters: the question about unsaved edits comes before the one about the
    // amplifier. The default answer, Discard, lets the connection go on.
    ASSERT_EQ (dialogs.questions.size(), 2);
    EXPECT_TRUE (dialogs.questions[0].endsWith ("Save them before connecting?"));
    EXPECT_TRUE (dialogs.questions[1].startsWith ("VIVirizav amplifier connected"));
    EXPECT_FALSE (history().canUndo());
    EXPECT_EQ (title(), " TZV Controller [Device: TZV2000]");
}

TEST_F (UndoFixture, UnsavedChangesAskBeforeTheyAreLost)
{
    // Connected: the pulled settings are the reference.
    connect();
    // Connecting has asked a question of its own, which would spoil the check for an empty list
    // below.
    dialogs.questions.clear();
    CPeqTab& tab = peqPage->channelTab (0);
    bool went = false;
    controls().askBeforeLosingChanges ("closing", [&] { went = true; });
    EXPECT_TRUE (went); // nothing to lose: no question, at once
    EXPECT_TRUE (dialogs.questions.isEmpty());

    type (tab, *tab.frequencyField (0), "50");
    history().endGesture();
    pumpMessages (20);
    EXPECT_EQ (title(), " TZV Controller [Device: TZV2000] *");

    juce::String question = "Unsaved changes | The settings have unsaved changes. Save them before closing?";
    // Sets the answer, asks, and tells whether the action was allowed to go on. `question` is
    // captured by reference, so giving it a new text later also changes what this helper expects.
    const auto ask = [&] (Dialogs::SaveChoice answer) {
        dialogs.saveChoice = answer;
        dialogs.questions.clear();
        went = false;
        controls().askBeforeLosingChanges ("closing", [&] { went = true; });
        // The answer may need the message loop before the action runs, so `went` is read after
        // this.
        pumpMessages (10);
        EXPECT_EQ (dialogs.questions, juce::StringArray { question });
        return went;
    };
    EXPECT_FALSE (ask (Dialogs::SaveChoice::cancel));
    EXPECT_TRUE (ask (Dialogs::SaveChoice::discard));
    EXPECT_TRUE (history().differsFromReference()); // discarding is the caller's business

    // Save with no file yet asks for one and writes it.
    const auto file = folder.getChildFile ("living.tzv");
    dialogs.fileToGive = file;
    EXPECT_TRUE (ask (Dialogs::SaveChoice::save));
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("/channel/1/peq/1 sfff PEQ 50.0"));
    pumpMessages (20);
    EXPECT_EQ (title(), " TZV Controller [Device: TZV2000] - living.tzv");

    // Then Save writes the file the settings came from, without asking for one.
    type (tab, *tab.frequencyField (0), "60");
    history().endGesture();
    pumpMessages (20);
    EXPECT_EQ (title(), " TZV Controller [Device: TZV2000] - living.tzv *");
    dialogs.choosers.clear();
    // With no file to give, a chooser opened by mistake could not supply living.tzv. The test then
    // fails instead of passing by way of the chooser.
    dialogs.fileToGive = juce::File();
    question = "Unsaved changes | The settings have unsaved changes. Save them to living.tzv before closing?";
    EXPECT_TRUE (ask (Dialogs::SaveChoice::save));
    EXPECT_TRUE (dialogs.choosers.isEmpty());
    EXPECT_TRUE (file.loadFileAsString().contains ("/channel/1/peq/1 sfff PEQ 60.0"));
    // Undoing back behind the saved state marks it again.
    controls().undo();
    // The file holds 60 and undo leads back to 50. The star marks a difference from the saved
    // state in either direction, not just newer edits.
    pumpMessages (20);
    EXPECT_EQ (title(), " TZV Controller [Device: TZV2000] - living.tzv *");
    controls().redo();
    pumpMessages (20);
    // Redo reaches the saved 60 again, so the star goes without another save.
    EXPECT_EQ (title(), " TZV Controller [Device: TZV2000] - living.tzv");
}

TEST_F (UndoFixture, OpeningAFileIsAStepAndAsksAboutUnsavedChanges)
{
    const auto file = folder.getChildFile ("hall.tzv");
    // A title line, then the built-in settings with band 3 altered, so that one line is enough to
    // tell whether the file was opened.
    ASSERT_TRUE (file.replaceWithText (juce::String ("Hall\n") + juce::String (builtinSettingsText)
        .replace ("/channel/1/peq/3 sfff PEQ 200.0 +0.0 1.0", "/channel/1/peq/3 sfff PEQ 250.0 -6.0 2.0")));
    connect();
    CPeqTab& tab = peqPage->channelTab (0);
    // An unsaved edit in a band the file does not alter. It causes the question, and later shows
    // that undo returns to the edited state and not to the one first pulled.
    tab.gainKnob (5)->setValue (2.0, juce::sendNotificationSync);
    settle();

    dialogs.fileToGive = file;
    dialogs.questions.clear();
    dialogs.saveChoice = Dialogs::SaveChoice::cancel;
    click (setupPage->button (CSetupPage::Button::load));
    EXPECT_EQ (dialogs.questions.size(), 1);
    EXPECT_TRUE (dialogs.questions[0].endsWith ("before opening another file?"));
    EXPECT_TRUE (dialogs.choosers.isEmpty()); // Cancel: no file chosen, nothing opened
    EXPECT_EQ (shown ("/channel/1/peq/3 "), "/channel/1/peq/3 sfff PEQ 200.0  +0.0 1.00");

    dialogs.saveChoice = Dialogs::SaveChoice::discard;
    // The same button again, now with Discard: this time the chooser is reached and gives
    // hall.tzv.
    click (setupPage->button (CSetupPage::Button::load));
    settle();
    EXPECT_EQ (held ("/channel/1/peq/3 "), "/channel/1/peq/3 sfff PEQ 250.0  -6.0 2.00");
    EXPECT_EQ (shown ("/channel/1/peq/3 "), "/channel/1/peq/3 sfff PEQ 250.0  -6.0 2.00");
    EXPECT_EQ (title(), " TZV Controller [Device: TZV2000] - hall.tzv");
    EXPECT_EQ (controls().undoButton().getTooltip(), "Undo: Open hall.tzv");
    controls().undo();
    settle();
    EXPECT_EQ (shown ("/channel/1/peq/3 "), "/channel/1/peq/3 sfff PEQ 200.0  +0.0 1.00");
    EXPECT_EQ (treeLines(), amp->stateLines());
    // The edit made before opening is back as well. Discard let the open go ahead but did not
    // remove that edit from the history.
    EXPECT_DOUBLE_EQ (tab.gainKnob (5)->getValue(), 2.0);
    // Undo keeps the file's name in the title. The star says that the settings no longer match it.
    EXPECT_EQ (title(), " TZV Controller [Device: TZV2000] - hall.tzv *");
}

// Save writes without asking only to the file the title names. After a new
// connection the settings are the amplifier's: Save asks where, in the
// folder last used, and the file opened before keeps its bytes.
TEST_F (UndoFixture, SaveAfterConnectingAgainAsksWhereAndLeavesTheOpenedFileAlone)
{
    const auto opened = folder.getChildFile ("a.tzv");
    ASSERT_TRUE (opened.replaceWithText (juce::String ("A\n") + juce::String (builtinSettingsText)
        .replace ("/channel/1/peq/3 sfff PEQ 200.0 +0.0 1.0", "/channel/1/peq/3 sfff PEQ 250.0 -6.0 2.0")));
    // Read before the program has seen the file, so a later write that alters its text is noticed,
    // in either pass of the loop.
    const auto bytes = opened.loadFileAsString();
    connect();

    // The connect button works as a switch and takes a connected program offline. Refresh then
    // looks for the amplifier again.
    const auto disconnectAndConnect = [&] {
        click (setupPage->button (CSetupPage::Button::connect)); // offline
        click (setupPage->button (CSetupPage::Button::refresh));
        connect();
    };
    const auto loseTheLinkAndConnect = [&] {
        LinkFaults silent;
        silent.dropShare = 1.0;
        amp->setFaults (silent);
        // An edit is needed for the loss to be noticed. It also leaves an unsaved change, which
        // the Discard set in the loop answers on reconnecting.
        peqPage->channelTab (0).gainKnob (1)->setValue (1.0, juce::sendNotificationSync);
        ASSERT_TRUE (pumpUntil ([&] { return setupPage->isOffline(); }, 8000));
        amp->setFaults (LinkFaults {});
        oscSession->requestReconnect();
        connect();
    };
    const struct { const char* way; std::function<void()> reconnect; } ways[] = {
        { "Connect off, Refresh", disconnectAndConnect },
        { "a lost link", loseTheLinkAndConnect },
    };
    for (const auto& w : ways)
    {
        SCOPED_TRACE (w.way);
        dialogs.saveChoice = Dialogs::SaveChoice::discard; // an edit made before the link went
        // Opened anew in each pass, so both ways of reconnecting start with a.tzv in the title.
        ASSERT_TRUE (setupPage->openPresetFile (opened));
        settle();
        ASSERT_EQ (title(), " TZV Controller [Device: TZV2000] - a.tzv");
        EXPECT_EQ (setupPage->field (CSetupPage::Field::fileName).getText(), "a.tzv");

        w.reconnect();
        EXPECT_EQ (title(), " TZV Controller [Device: TZV2000]");
        // The page's file name field must be cleared together with the title, as both show which
        // file Save belongs to.
        EXPECT_EQ (setupPage->field (CSetupPage::Field::fileName).getText(), "");
        type (*configPage, *configPage->delayField (0, 0), "12");
        history().endGesture();
        settle();

        // Gives each way its own file, "ConnectoffRefresh.tzv" and "alostlink.tzv", so the second
        // pass cannot be satisfied by what the first one wrote.
        const auto chosen = folder.getChildFile (juce::String (w.way).removeCharacters (" ,") + ".tzv");
        dialogs.fileToGive = chosen;
        // Cleared so that the comparison below proves exactly one chooser for this save.
        dialogs.choosers.clear();
        dialogs.saveChoice = Dialogs::SaveChoice::save;
        bool closed = false;
        controls().askBeforeLosingChanges ("closing", [&] { closed = true; });
        pumpMessages (50);
        EXPECT_TRUE (closed);
        EXPECT_EQ (dialogs.choosers, juce::StringArray { "Save as preset file..." });
        EXPECT_EQ (dialogs.saveStart.getParentDirectory(), folder); // where a.tzv was opened
        EXPECT_EQ (opened.loadFileAsString(), bytes);
        EXPECT_TRUE (chosen.loadFileAsString().contains ("\n/channel/1/delay fi  12.00 0"));
    }
}

// A file chosen without its ".tzv" is written with it; the title names it so,
// and Save then writes it again without asking.
TEST_F (UndoFixture, SaveWritesTheFileTheTitleNamesWhenChosenWithoutItsExtension)
{
    connect();
    const auto delayTo = [&] (const char* ms) {
        type (*configPage, *configPage->delayField (0, 0), ms);
        history().endGesture();
        settle();
    };
    // Goes through the closing question, as a user leaving the program would, and returns whether
    // closing was allowed to go on after the save.
    const auto save = [&] {
        bool closed = false;
        controls().askBeforeLosingChanges ("closing", [&] { closed = true; });
        pumpMessages (50);
        return closed;
    };
    delayTo ("5");
    dialogs.fileToGive = folder.getChildFile ("my preset");
    dialogs.saveChoice = Dialogs::SaveChoice::save;
    EXPECT_TRUE (save());
    // The extension is added to the chosen name. The title and the second save have to use this
    // name, not the one the chooser gave.
    const auto written = folder.getChildFile ("my preset.tzv");
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_EQ (title(), " TZV Controller [Device: TZV2000] - my preset.tzv");

    delayTo ("6");
    dialogs.choosers.clear();
    // The second save has to manage without a chooser, as there is no file left to give.
    dialogs.fileToGive = juce::File();
    EXPECT_TRUE (save());
    EXPECT_TRUE (dialogs.choosers.isEmpty());
    EXPECT_TRUE (written.loadFileAsString().contains ("\n/channel/1/delay fi   6.00 0"));
}

// Choosing the speaker load is one step with the threshold it sets: undo
// gives the load and the threshold back together. The load already shown
// is no step and sends nothing.
TEST_F (UndoFixture, ALoadChoiceIsOneStepWithItsThreshold)
{
    connect();
    type (*configPage, *configPage->thresholdField (0), "35.5");
    history().endGesture();
    settle();
    // The index on the parameter's grid, kept so that undo can be checked for the exact value and
    // not one that merely prints alike.
    const int stored = rootNode->channels[0]->limiter->thres->index;
    ASSERT_EQ (configPage->loadBox (0)->getSelectedId(), 2); // 4 ohms
    ASSERT_EQ (configPage->powerField (0)->getText(), "158"); // 35.5^2 / 4 / 2 = 157.5
    const int steps = history().stepsToUndo();

    // Records what the amplifier takes from here on. It is created after settle(), so the
    // threshold typed above is not in it.
    TakenLines taken (amp);
    configPage->comboBoxChanged (configPage->loadBox (0)); // told of the load it shows
    settle();
    EXPECT_TRUE (taken.get().isEmpty());
    EXPECT_EQ (history().stepsToUndo(), steps);

    // 8 ohms: the threshold is set again for the knob's -9.0 dBfs, 100 x 10^(-9/20) V.
    configPage->loadBox (0)->setSelectedId (3, juce::sendNotificationSync);
    settle();
    // 100 x 10^(-0.45) is about 35.48 V, close to the 35.5 typed but worked out from the knob's
    // level.
    const double volts = 100.0 * std::pow (10.0, -9.0 / 20.0);
    EXPECT_NEAR (rootNode->channels[0]->limiter->thres->getValue(), volts, 0.02);
    // The load and the threshold are two parameters in different nodes, yet the history grows by
    // one.
    EXPECT_EQ (history().stepsToUndo(), steps + 1);
    EXPECT_EQ (controls().undoButton().getTooltip(), "Undo: Configuration, speaker load");

    controls().undo();
    settle();
    EXPECT_EQ (configPage->loadBox (0)->getSelectedId(), 2);
    // The box's item ids and the tree's steps are different numbers: id 2 goes with step 4, and id
    // 3 with step 8.
    EXPECT_EQ (rootNode->speaker->value->getStep(), 4);
    EXPECT_EQ (rootNode->channels[0]->limiter->thres->index, stored);
    EXPECT_EQ (configPage->powerField (0)->getText(), "158");
    EXPECT_EQ (treeLines(), amp->stateLines());

    controls().redo();
    settle();
    EXPECT_EQ (configPage->loadBox (0)->getSelectedId(), 3);
    EXPECT_EQ (rootNode->speaker->value->getStep(), 8);
    EXPECT_NEAR (rootNode->channels[0]->limiter->thres->getValue(), volts, 0.02);
    // The same rounding as for the first load: 35.48^2 / 8 / 2 is about 78.7, shown as "79".
    EXPECT_EQ (configPage->powerField (0)->getText(), juce::String ((int) (volts * volts / 8.0 * 0.5 + 0.5)));
    EXPECT_EQ (treeLines(), amp->stateLines());
}

// Undoing and redoing a mode change sends the mode alone: channel B's own
// settings never left the amplifier.
TEST_F (UndoFixture, UndoAndRedoOfAModeChangeSendTheModeAlone)
{
    connect();
    const auto channelB = linesOf (amp->stateLines(), "/channel/2/");
    // The second pass starts where the redo of the first one ends, in stereo, so both directions
    // of the change are covered.
    for (const int mode : { 1, 0 })
    {
        SCOPED_TRACE (mode);
        click (*configPage->modeButton (mode));
        settle();
        // Created once the click has settled. The list then holds just the lines of the undo and
        // the redo.
        TakenLines taken (amp);
        controls().undo();
        settle();
        controls().redo();
        settle();
        const juce::String before = mode == 1 ? "DUAL" : "STEREO", after = mode == 1 ? "STEREO" : "DUAL";
        // An exact comparison: any channel B line sent along with the mode would make the list
        // longer and fail.
        EXPECT_EQ (taken.get(), (juce::StringArray { "/ampmode s " + before, "/ampmode s " + after }));
        EXPECT_EQ (linesOf (amp->stateLines(), "/channel/2/"), channelB);
    }
}

TEST_F (UndoFixture, ShortcutsWhereverTheFocusIsOnDisplay)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";
    auto& surface = *program.surface;
    surface.addToDesktop (0);
    surface.setVisible (true);
    surface.toFront (true);
    pumpMessages (50);
    // Keys are handed to the window's peer, which passes them to whatever has the focus. Calling a
    // component directly would skip the routing that is tested here.
    auto* peer = surface.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto press = [&] (const juce::KeyPress& key) {
        peer->handleKeyPress (key);
        pumpMessages (20);
    };
    const juce::KeyPress ctrlZ ('z', juce::ModifierKeys::commandModifier, 'z');
    const juce::KeyPress ctrlShiftZ ('Z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 'Z');
    const juce::KeyPress ctrlY ('y', juce::ModifierKeys::commandModifier, 'y');

    surface.pageTabs->setCurrentTabIndex (3); // Parametric EQ
    pumpMessages (20);
    CPeqTab& tab = peqPage->channelTab (0);
    tab.gainKnob (1)->setValue (3.0, juce::sendNotificationSync);
    // Closes the turn as a step of its own, so the typing that follows cannot become part of it.
    history().endGesture();
    ASSERT_EQ (history().stepsToUndo(), 1);

    // Typing in a field: Ctrl+Z undoes the typing, not the step before.
    auto& field = *tab.frequencyField (0);
    field.grabKeyboardFocus();
    pumpMessages (20);
    ASSERT_TRUE (field.hasKeyboardFocus (false));
    // Inside this test the name hides the fixture's type(). It sends single key presses and does
    // not pump, so a shortcut can follow before posted messages are delivered.
    const auto type = [&] (const char* text) {
        for (auto* c = text; *c != 0; ++c)
            peer->handleKeyPress (juce::KeyPress (*c, {}, (juce::juce_wchar) *c));
    };
    // Puts the caret at the end, so the typed "5" turns "40.0" into "40.05" and does not land
    // elsewhere or replace a selection.
    field.setCaretPosition (field.getTotalNumChars());
    type ("5"); // Ctrl+Z at once, before anything else is delivered
    ASSERT_EQ (field.getText(), "40.05");
    press (ctrlZ);
    EXPECT_EQ (field.getText(), "40.0");
    EXPECT_DOUBLE_EQ (tab.gainKnob (1)->getValue(), 3.0);
    // The text was never committed, so the history has gained and lost nothing.
    EXPECT_EQ (history().stepsToUndo(), 1);

    // After Return the field's typing is a step: Ctrl+Z in the field undoes it.
    field.selectAll();
    type ("55");
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (field.getText(), "55.0");
    EXPECT_TRUE (field.hasKeyboardFocus (false));
    press (ctrlZ);
    EXPECT_EQ (field.getText(), "40.0");
    // The frequency step is undone and the knob's step is still there to undo.
    EXPECT_EQ (history().stepsToUndo(), 1);
    press (ctrlShiftZ);
    EXPECT_EQ (field.getText(), "55.0");

    // Elsewhere (a knob has the focus): Ctrl+Z twice, then Ctrl+Y.
    tab.gainKnob (1)->grabKeyboardFocus();
    // Lets the focus change take effect, so that the next keys go to the knob and not to the
    // field.
    pumpMessages (20);
    press (ctrlZ);
    // Two steps are on the history by now: the first press takes back the 55.0 and the second the
    // knob's 3.0.
    press (ctrlZ);
    EXPECT_DOUBLE_EQ (tab.gainKnob (1)->getValue(), 0.0);
    EXPECT_EQ (field.getText(), "40.0");
    // Redo starts with the step undone last, the knob. The field stays at 40.0 until another redo.
    press (ctrlY);
    EXPECT_DOUBLE_EQ (tab.gainKnob (1)->getValue(), 3.0);
    // Ends the peer that `press` and `type` point to, so no key may be sent after this.
    surface.removeFromDesktop();
}
