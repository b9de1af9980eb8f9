// Backing up and restoring everything an amplifier holds: the transfer over
// a session with the virtual amplifier, and the Setup page's buttons.
#include "app/ProgramGlobals.h"
#include "link/AmpBackup.h"
#include "link/DeviceTasks.h"
#include "link/VirtualAmplifier.h"
#include "model/Nodes.h"
#include "model/PresetText.h"
#include "pages/SetupPage.h"
#include "tests/ProgramHarness.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Hears a transfer and keeps what it read.
struct Heard : AmpTransfer::Listener
{
    // The number is the key: 0 holds the live state and 1 to 20 the presets, so a finished backup
    // leaves 21 entries. A number read twice would overwrite its text, which keeps the count
    // honest.
    juce::String textRead (int number, const juce::String& text) override
    {
        texts[number] = text;
        return {};
    }
    // The count done is kept so that a test can act in mid-transfer; the cancel test waits for
    // four steps before it cancels.
    void transferProgress (int done, int, const juce::String&) override { steps = done; }
    // The waits poll finished, so after it turns true the error and the cancelled flag belong to
    // the same end. A cancelled transfer is expected to come with an empty error, which is why the
    // two are kept apart.
    void transferFinished (const juce::String& e, bool c) override
    {
        error = e;
        cancelled = c;
        finished = true;
    }
    std::map<int, juce::String> texts;
    juce::String error;
    bool finished = false, cancelled = false;
    int steps = 0;
};

// Drops the first line, which holds the name, and the outer white space, so that two texts stored
// under different names can be compared by their settings. A text without a line break gives an
// empty string.
juce::String body (const juce::String& text)
{
    return text.fromFirstOccurrenceOf ("\n", false, false).trim();
}

// A preset text as a tree writes it back.
juce::String normalised (const juce::String& text)
{
    // The built-in settings go in first, so an address that the text lacks still has a defined
    // value when the tree is written out.
    Croot scratch;
    loadBuiltinSettings (scratch);
    readPresetText (text, scratch);
    return presetDataLines (scratch).joinIntoString ("\n");
}

// Replaces the line of one address in a preset text. The space after the address keeps a longer
// address with the same beginning from matching; if no line matches, the settings stay as they
// were.
juce::String withLine (const juce::String& text, const juce::String& address, const juce::String& line)
{
    auto lines = splitPresetLines (text);
    for (auto& l : lines)
        if (l.startsWith (address + " "))
            l = line;
    return lines.joinIntoString ("\n");
}

// A link to the virtual amplifier without pages or a window. A test starts a transfer on the
// link's session, waits until heard says it has finished, then compares the amplifier, the tree
// and the texts that were heard.
struct TransferFixture : ::testing::Test
{
    // The connection is made here and not in a constructor, because a fatal assertion needs a
    // function that returns void.
    void SetUp() override
    {
        loadBuiltinSettings (tree);
        link = std::make_unique<DeviceLink> (tree, createVirtualPlatform (amp));
        ASSERT_EQ (link->connect(), "");
    }
    // The link works on the tree and the amplifier, so it goes first, while both still exist.
    void TearDown() override { link.reset(); }

    // The transfer is started while the arguments are evaluated, so started already holds the
    // start's answer, empty when it was accepted. The result is false if no end is heard within 30
    // seconds. A second transfer in one test needs heard reset first, or the old finished flag
    // ends the wait at once.
    bool run (AmpTransfer& transfer, const juce::String& started)
    {
        EXPECT_EQ (started, "");
        return pumpUntil ([this] { return heard.finished; }, 30000);
    }

    Croot tree;
    // Shared with the platform made for the link, so the test can look into the amplifier and
    // change it while the link is using it.
    std::shared_ptr<VirtualAmplifier> amp = std::make_shared<VirtualAmplifier> (1, "LIVING");
    std::unique_ptr<DeviceLink> link;
    Heard heard;
};
} // namespace

// A backup has to load presets into the amplifier to read them, so this checks both the texts it
// delivers and that the live state is back afterwards, in the amplifier and in the tree.
TEST_F (TransferFixture, BackupReadsEveryPresetAndPutsTheLiveStateBack)
{
    // A delay of 5.00 ms marks the live state, so that it can be told from a preset's text below.
    const auto live = withLine (presetFileText ("X", tree), "/channel/1/delay", "/channel/1/delay fi   5.00 0");
    ASSERT_TRUE (amp->loadState (live));
    link->osc().pullState (tree); // the tree holds the live state
    ASSERT_EQ (link->waitUntilConfirmed ("not pulled"), "");
    AmpTransfer transfer (link->osc(), tree, heard);
    ASSERT_TRUE (run (transfer, transfer.startBackup ("LIVING")));
    EXPECT_EQ (heard.error, "");
    // The live state and 20 presets.
    ASSERT_EQ (heard.texts.size(), 21u);
    EXPECT_TRUE (heard.texts[0].startsWith ("LIVING\nBEGIN_OSC_DATA\n"));
    EXPECT_TRUE (heard.texts[0].contains ("/channel/1/delay fi   5.00 0"));
    EXPECT_TRUE (heard.texts[1].startsWith ("INIT_DATA\n"));
    EXPECT_TRUE (heard.texts[20].startsWith ("PRESET 20\n"));
    // Without the mark, this text was read from preset 7 and is not the live state read again.
    EXPECT_FALSE (heard.texts[7].contains ("/channel/1/delay fi   5.00 0"));
    // The amplifier and the tree hold the live state again.
    EXPECT_EQ (amp->stateLines().trim(), body (heard.texts[0]));
    EXPECT_EQ (body (presetFileText ("X", tree)), body (heard.texts[0]));
}

// Slot n gets a delay of n.00 ms and the name SLOT n, so a text stored in the wrong slot would
// show. The live state differs by its mode, BRIDGE.
TEST_F (TransferFixture, RestoreStoresEachPresetWithItsNameThenTheLiveState)
{
    AmpBackupSet set;
    const auto builtin = presetFileText ("X", tree);
    // The name is replaced after the delay line; the first X in the text is the name, as the name
    // is the first line.
    for (int n = 1; n <= 20; ++n)
        set.presets[(size_t) n - 1] = withLine (builtin, "/channel/2/delay", "/channel/2/delay fi  " + juce::String (n) + ".00 180")
                                          .replaceFirstOccurrenceOf ("X", "SLOT " + juce::String (n));
    set.live = withLine (builtin, "/ampmode", "/ampmode s BRIDGE");
    AmpTransfer transfer (link->osc(), tree, heard);
    ASSERT_TRUE (run (transfer, transfer.startRestore (set, true, true)));
    EXPECT_EQ (heard.error, "");
    EXPECT_EQ (amp->getPresetName (1), "INIT_DATA"); // read-only
    // A preset 1 that differs does not make the restore fail: the error stays empty and the
    // difference is a remark.
    EXPECT_EQ (transfer.remarks(), juce::StringArray { "preset 1 (read-only) differs from the backup's" });
    // The first slot that can be written, one in the middle and the last.
    for (int n : { 2, 11, 20 })
    {
        EXPECT_EQ (amp->getPresetName (n), "SLOT " + juce::String (n));
        // Clears the finished flag and the texts of the transfer before, otherwise the next wait
        // would return at once with old texts.
        heard = {};
        AmpTransfer reading (link->osc(), tree, heard);
        ASSERT_TRUE (run (reading, reading.startBackup ("LIVING")));
        // The text is normalised because the spacing differs: for slot 2 the set says "fi  2.00"
        // with two spaces, where a tree writes three. Only slots from 10 up match as typed.
        EXPECT_EQ (body (heard.texts[n]), normalised (set.presets[(size_t) n - 1])) << n;
    }
    // Three backups ran since the restore, so this also shows that they put the live state back.
    EXPECT_TRUE (amp->stateLines().contains ("/ampmode s BRIDGE"));
}

TEST_F (TransferFixture, BadTextsAreRefusedBeforeAnythingIsSent)
{
    AmpBackupSet set;
    for (auto& p : set.presets)
        p = presetFileText ("NAME", tree);
    set.live = presetFileText ("LIVE", tree);
    // Two faults at once, in presets 5 and 9 (indexes 4 and 8). The refusal names the lower one,
    // and the second shows once the first is mended.
    set.presets[4] = withLine (set.presets[4], "/channel/1/delay", "/channel/1/delay fi x 0");
    set.presets[8] = set.presets[8].replaceFirstOccurrenceOf ("NAME", "A NAME TOO LONG");
    // The count of settings the amplifier has taken; if it is the same at the end, nothing was
    // sent.
    const int before = amp->settingsTaken();
    AmpTransfer transfer (link->osc(), tree, heard);
    EXPECT_TRUE (transfer.startRestore (set, true, true).startsWith ("preset 5: "));
    set.presets[4] = presetFileText ("NAME", tree);
    EXPECT_EQ (transfer.startRestore (set, true, true), "preset 9: the name \"A NAME TOO LONG\" is not 1 to 10 printable ASCII characters");
    // Gives anything queued by mistake the time to arrive before the count is compared.
    pumpMessages (20);
    EXPECT_EQ (amp->settingsTaken(), before);
    EXPECT_FALSE (transfer.isRunning());
}

TEST_F (TransferFixture, ALinkLostHalfWayStoresNothingMore)
{
    AmpBackupSet set;
    for (int n = 1; n <= 20; ++n)
        set.presets[(size_t) n - 1] = presetFileText ("NEW " + juce::String (n), tree);
    set.live = presetFileText ("LIVE", tree);
    AmpTransfer transfer (link->osc(), tree, heard);
    ASSERT_EQ (transfer.startRestore (set, true, true), "");
    // Preset 5 has its new name, so the restore is under way and the loss falls into preset 6.
    ASSERT_TRUE (pumpUntil ([this] { return amp->getPresetName (5) == "NEW 5"; }, 20000));
    amp->setFaults ({ 1.0 }); // every report lost from now on
    ASSERT_TRUE (pumpUntil ([this] { return heard.finished; }, 20000));
    EXPECT_TRUE (heard.error.startsWith ("the link to the amplifier was lost during preset 6")) << heard.error;
    // The slots from 6 on keep the names they had, such as PRESET 06, including the one in work
    // when the link went.
    for (int n = 6; n <= 20; ++n)
        EXPECT_EQ (amp->getPresetName (n), "PRESET " + juce::String (n).paddedLeft ('0', 2));
}

TEST_F (TransferFixture, CancelPutsTheLiveStateBack)
{
    // A live state unlike any preset's.
    ASSERT_TRUE (amp->loadState (withLine (presetFileText ("X", tree), "/channel/2/delay", "/channel/2/delay fi   7.00 180")));
    // The tree has to hold the amplifier's live state before the transfer starts, as in the backup
    // test.
    link->osc().pullState (tree);
    ASSERT_EQ (link->waitUntilConfirmed ("not pulled"), "");
    const auto liveBefore = amp->stateLines();
    AmpTransfer transfer (link->osc(), tree, heard);
    ASSERT_EQ (transfer.startBackup ("LIVING"), "");
    // Far enough for the amplifier to have left its live state, and well short of the end.
    ASSERT_TRUE (pumpUntil ([this] { return heard.steps >= 4; }, 10000));
    transfer.cancel();
    ASSERT_TRUE (pumpUntil ([this] { return heard.finished; }, 10000));
    EXPECT_TRUE (heard.cancelled);
    EXPECT_EQ (heard.error, "");
    EXPECT_LT (heard.texts.size(), 21u);
    EXPECT_EQ (amp->stateLines(), liveBefore);
}

//==============================================================================
namespace
{
// The whole program with its Setup page on a virtual amplifier. The dialogs are declared before
// the program, so they are there before it starts and outlive it.
struct SetupBackupFixture : ::testing::Test
{
    SetupBackupFixture()
    {
        // This only finds an unused name in the temporary folder; the directory is made in the
        // next step.
        folder = juce::File::createTempFile ("tzv-backup");
        folder.createDirectory();
    }
    ~SetupBackupFixture() override { folder.deleteRecursively(); }

    // Waits for the queue to empty as well, so that messages from the start do not mix with those
    // of the test.
    void goOnline()
    {
        ASSERT_TRUE (pumpUntil ([&] { return ! setupPage->isOffline(); }, 5000));
        ASSERT_TRUE (pumpUntil ([&] { return oscSession->queuedCount() == 0; }, 5000));
    }
    // A run has ended when the panel is idle and has shown its message. The messages must be
    // cleared before a second run, or an old one would satisfy this at once.
    bool finished()
    {
        return pumpUntil ([this] { return ! setupPage->backupPanel().isRunning() && ! dialogs.messages.isEmpty(); }, 30000);
    }

    ScriptedDialogs dialogs;
    ProgramHarness program { std::make_shared<VirtualAmplifier> (1, "STAGE") };
    juce::File folder;
};
} // namespace

TEST_F (SetupBackupFixture, BackUpThenRestoreFromTheSetupPage)
{
    goOnline();
    auto& panel = setupPage->backupPanel();
    EXPECT_TRUE (panel.isVisible());
    // Idle: the two buttons, nothing over them.
    EXPECT_FALSE (panel.cancelButton().isVisible());
    EXPECT_EQ (panel.getComponentAt (panel.restoreButton().getBounds().getCentre()), &panel.restoreButton());
    const auto into = folder.getChildFile ("stage");
    panel.backUpInto (into);
    EXPECT_TRUE (dialogs.questions[dialogs.questions.size() - 1].startsWith ("Back up amplifier... | The amplifier plays each of its presets"));
    // A fifth of the way: the panel is caught while it works, to check what is locked meanwhile.
    ASSERT_TRUE (pumpUntil ([&] { return panel.isRunning() && panel.progress() > 0.2; }, 10000));
    EXPECT_TRUE (panel.cancelButton().isVisible());
    EXPECT_TRUE (panel.stepText().startsWith ("Reading preset ")) << panel.stepText();
    // Nothing else changes the amplifier meanwhile.
    EXPECT_FALSE (setupPage->button (CSetupPage::Button::recall).isEnabled());
    EXPECT_FALSE (setupPage->presetToggle (3).isEnabled());
    EXPECT_FALSE (program.surface->pageTabs->getTabbedButtonBar().isEnabled());
    ASSERT_TRUE (finished());
    EXPECT_EQ (dialogs.messages[0], "Back up amplifier... | The live state and the 20 presets are in " + into.getFullPathName() + ".");
    EXPECT_FALSE (panel.cancelButton().isVisible());
    EXPECT_TRUE (panel.backUpButton().isVisible());
    EXPECT_TRUE (setupPage->button (CSetupPage::Button::recall).isEnabled());
    EXPECT_TRUE (program.surface->pageTabs->getTabbedButtonBar().isEnabled());
    // live.tzv, the 20 presets and amplifier.json.
    EXPECT_EQ (into.getNumberOfChildFiles (juce::File::findFiles), 22);
    const auto facts = juce::JSON::parse (into.getChildFile ("amplifier.json"));
    EXPECT_EQ (facts["name"].toString(), "STAGE");
    EXPECT_EQ (facts["model"].toString(), "TZV2000");
    EXPECT_TRUE ((bool) facts["complete"]);
    EXPECT_EQ (into.getChildFile ("preset-04.tzv").loadFileAsString().upToFirstOccurrenceOf ("\n", false, false), "PRESET 04");
    // The title marks no unsaved change: the amplifier holds what the pages show.
    EXPECT_FALSE (program.window->getName().endsWith (" *")) << program.window->getName();

    // Into a folder that holds files: refused, nothing sent.
    dialogs.messages.clear();
    panel.backUpInto (into);
    EXPECT_TRUE (dialogs.messages[0].contains ("already holds files"));

    // The restore puts the stored names back.
    program.amp->loadState (presetFileText ("X", *rootNode));
    dialogs.messages.clear();
    // The name is changed in the file, so that OPENING in the amplifier can only have come from
    // this folder.
    auto renamed = into.getChildFile ("preset-04.tzv").loadFileAsString().replaceFirstOccurrenceOf ("PRESET 04", "OPENING");
    into.getChildFile ("preset-04.tzv").replaceWithText (renamed);
    panel.restoreFrom (into);
    ASSERT_TRUE (finished());
    EXPECT_TRUE (dialogs.messages[0].startsWith ("Restore amplifier... | The amplifier holds the backup's presets and live state now"))
        << dialogs.messages[0];
    EXPECT_EQ (program.amp->getPresetName (4), "OPENING");
    // The rows count from 0, so row 3 is preset 4.
    EXPECT_EQ (setupPage->presetRowName (3).getText(), "OPENING");

    // A backup of another model asks first; Cancel sends nothing.
    auto json = into.getChildFile ("amplifier.json").loadFileAsString().replace ("TZV2000", "TZV3000");
    into.getChildFile ("amplifier.json").replaceWithText (json);
    dialogs.answerOk = false;
    const int taken = program.amp->settingsTaken();
    panel.restoreFrom (into);
    EXPECT_EQ (dialogs.questions[dialogs.questions.size() - 1], "Restore amplifier... | The backup is of a TZV3000, the amplifier is a TZV2000. "
                                     "Restore it into this amplifier anyway?");
    pumpMessages (20);
    EXPECT_EQ (program.amp->settingsTaken(), taken);
}

// A cancelled backup leaves its files behind, with complete set to false in amplifier.json, and
// the amplifier as it was.
TEST_F (SetupBackupFixture, CancelledBackupIsMarkedIncomplete)
{
    goOnline();
    auto& panel = setupPage->backupPanel();
    // A live state unlike any preset's, sent from the page's tree.
    auto& delay = *rootNode->channels[1]->delay;
    delay.del->setValue (7.0f);
    delay.sendToDevice (delay.getAddress());
    // The new delay must have left the queue before the live state is noted, or the comparison at
    // the end would use the old one.
    ASSERT_TRUE (pumpUntil ([&] { return oscSession->queuedCount() == 0; }, 5000));
    const auto liveBefore = program.amp->stateLines();
    ASSERT_TRUE (liveBefore.contains ("/channel/2/delay fi   7.00 0"));
    const auto into = folder.getChildFile ("cut");
    panel.backUpInto (into);
    ASSERT_TRUE (pumpUntil ([&] { return panel.progress() > 0.2; }, 10000));
    panel.cancelButton().triggerClick();
    ASSERT_TRUE (finished());
    EXPECT_TRUE (dialogs.messages[0].startsWith ("Back up amplifier... | The backup was cancelled and the live state put back."));
    EXPECT_FALSE ((bool) juce::JSON::parse (into.getChildFile ("amplifier.json"))["complete"]);
    // The live state is already on disk by the time a fifth of the backup is done.
    EXPECT_TRUE (into.getChildFile ("live.tzv").existsAsFile());
    EXPECT_EQ (program.amp->stateLines(), liveBefore);
}
