/*
 * Runs a backup or a restore of the amplifier from two buttons and shows how far it has come. A
 * click leads through a file chooser and a confirmation, and only then is an AmpTransfer built on
 * the session, with this panel as its listener. Control then comes back through the callbacks:
 * transferProgress moves the bar, textRead writes a text that was read into the folder,
 * transferFinished brings the buttons back and reports the outcome. backingUp and folderInUse tell
 * these callbacks which run they serve, so both are set before the transfer starts.
 */
#include "pages/BackupPanel.h"
#include "link/DeviceTasks.h"
#include "ui/Dialogs.h"
#include "ui/LookAndFeel.h"

namespace
{
// Part of the question before a backup as well as before a restore, since reading the presets
// disturbs the sound just as writing them does.
const char* const soundWarning =
    "The amplifier plays each of its presets while they are read or written: the sound changes for a while. "
    "The live state is put back at the end.";
} // namespace

BackupPanel::BackupPanel (PageContext& c) : context (c)
{
    for (auto* b : { &backUp, &restore, &cancel })
        b->addListener (this);
    addAndMakeVisible (backUp);
    addAndMakeVisible (restore);
    backUp.setButtonText ("Back up amplifier...");
    restore.setButtonText ("Restore amplifier...");
    cancel.setButtonText ("Cancel");
    backUp.setName ("backup");
    restore.setName ("restore");
    cancel.setName ("backup cancel");
    bar.setName ("backup progress");
    backUp.setTooltip ("Reads the live state and the 20 presets into a new folder");
    restore.setTooltip ("Stores a backup's presets 2 to 20 and its live state in the amplifier");
    step.setFont (arialFont (12.0f, false));
    step.setBorderSize ({});
    step.setColour (juce::Label::textColourId, juce::Colour (tzvColours::greyText));
    step.setJustificationType (juce::Justification::topLeft);
    step.setInterceptsMouseClicks (false, false);
    // Shown while a run goes, in the buttons' place.
    addChildComponent (bar);
    addChildComponent (cancel);
    addChildComponent (step);
}

BackupPanel::~BackupPanel()
{
    // Members are destroyed in reverse order of declaration, so without this the transfer would
    // outlast the bar, the label and the buttons that its callbacks use.
    transfer.reset();
}

void BackupPanel::setSession (osc::OscCom* linkSession)
{
    // The transfer was built on the old session, so it has to go before the pointer changes. A
    // null session is allowed: the questions can still be answered, but no run starts.
    transfer.reset();
    session = linkSession;
}

// The model is kept as an index; amplifierModelName turns it into text when a restore compares
// models or a backup describes itself.
void BackupPanel::setAmplifier (const juce::String& name, int modelIndex)
{
    ampName = name;
    model = modelIndex;
}

// Both sets of controls get their bounds whichever is showing, because showRunning only switches
// visibility and does not lay out again.
void BackupPanel::resized()
{
    // The buttons one above the other; while a run goes, the bar, what it
    // does and Cancel in their place.
    backUp.setBounds (0, 0, 124, 24);
    restore.setBounds (0, 32, 124, 24);
    bar.setBounds (0, 2, getWidth(), 20);
    step.setBounds (0, 24, getWidth(), 36);
    cancel.setBounds (0, 62, 64, 24);
}

void BackupPanel::buttonClicked (juce::Button* button)
{
    auto& dialogs = context.dialogs;
    if (button == &cancel)
    {
        // This only asks for the stop. The bar stays up until transferFinished arrives, which
        // hides it and shows the closing message.
        if (transfer != nullptr)
            transfer->cancel();
        step.setText ("Cancelling: the live state is put back...", juce::dontSendNotification);
        return;
    }
    const auto start = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // The suggested folder carries the amplifier's name without outer spaces: " Studio " becomes
    // "Studio backup" in the user's documents.
    if (button == &backUp)
        dialogs.chooseFileToSave ("Back up the amplifier into a new folder", start.getChildFile (ampName.trim() + " backup"), "*",
                                  [this] (Dialogs::Choice choice, const juce::File& folder) {
                                      if (choice == Dialogs::Choice::picked)
                                          backUpInto (folder);
                                  });
    if (button == &restore)
        dialogs.chooseFileToOpen ("Choose the amplifier.json of a backup", start, "amplifier.json",
                                  [this] (Dialogs::Choice choice, const juce::File& file) {
                                      // Picking amplifier.json stands for the folder around it,
                                      // which is what restoreFrom wants; a folder that was picked
                                      // is taken as it is.
                                      if (choice == Dialogs::Choice::picked)
                                          restoreFrom (file.isDirectory() ? file : file.getParentDirectory());
                                  });
}

void BackupPanel::backUpInto (const juce::File& folder)
{
    auto& dialogs = context.dialogs;
    // The folder is checked before the question about the sound, so a folder that can't be used
    // ends the matter without asking.
    if (const auto ready = backupfolder::prepare (folder); ready.failed())
        return dialogs.showMessage (DialogIcon::warning, "Back up amplifier...", ready.getErrorMessage(), "Ok");
    dialogs.askOkCancel (DialogIcon::warning, "Back up amplifier...", soundWarning, "Back up", "Cancel", [this, folder] (bool go) {
        // The session is looked at again here because it may have been taken away while the
        // question was open.
        if (! go || session == nullptr)
            return;
        transfer = std::make_unique<AmpTransfer> (*session, context.tree, static_cast<AmpTransfer::Listener&> (*this));
        backingUp = true;
        folderInUse = folder;
        // An error text means that the run did not start: the two buttons then stay in place, as
        // showRunning is not reached.
        if (const auto error = transfer->startBackup (ampName); error.isNotEmpty())
            return context.dialogs.showMessage (DialogIcon::warning, "Back up amplifier...", error, "Ok");
        showRunning (true);
    });
}

void BackupPanel::restoreFrom (const juce::File& folder)
{
    auto& dialogs = context.dialogs;
    backupfolder::Facts facts;
    AmpBackupSet set;
    // The whole backup is read into memory before anything is asked, so an unreadable one is
    // refused before the amplifier is touched.
    if (const auto read = backupfolder::read (folder, facts, set, false); read.failed())
        return dialogs.showMessage (DialogIcon::warning, "Restore amplifier...", read.getErrorMessage(), "Ok");
    const auto shown = amplifierModelName (model);
    // The models are compared by name. A backup of another model therefore takes two
    // confirmations, this one and then the one in runRestore; a matching one takes only the
    // latter.
    if (facts.model != shown)
        return dialogs.askOkCancel (DialogIcon::question, "Restore amplifier...",
                                    "The backup is of a " + facts.model + ", the amplifier is a " + shown
                                        + ". Restore it into this amplifier anyway?",
                                    "Restore", "Cancel", [this, set, folder] (bool go) {
                                        if (go)
                                            runRestore (set, folder);
                                    });
    runRestore (set, folder);
}

// The last step of both ways through restoreFrom. The lambda holds its own copies of the set and
// the folder, as the caller's are locals that may be gone when the answer comes.
void BackupPanel::runRestore (const AmpBackupSet& set, const juce::File& folder)
{
    context.dialogs.askOkCancel (DialogIcon::warning, "Restore amplifier...",
                                 juce::String ("Presets 2 to 20 and the live state of the backup go into the amplifier. ") + soundWarning,
                                 "Restore", "Cancel", [this, set, folder] (bool go) {
                                     if (! go || session == nullptr)
                                         return;
                                     transfer = std::make_unique<AmpTransfer> (*session, context.tree,
                                                                               static_cast<AmpTransfer::Listener&> (*this));
                                     backingUp = false;
                                     folderInUse = folder;
                                     if (const auto error = transfer->startRestore (set, true, true); error.isNotEmpty())
                                         return context.dialogs.showMessage (DialogIcon::warning, "Restore amplifier...", error, "Ok");
                                     showRunning (true);
                                 });
}

// Swaps the two buttons for the bar, the step text and Cancel, or back again. The step text is
// emptied at the end so that the next run doesn't open with the last one's words. runningChanged
// is called last, when the panel already shows the new state.
void BackupPanel::showRunning (bool running)
{
    bar.setVisible (running);
    cancel.setVisible (running);
    step.setVisible (running);
    backUp.setVisible (! running);
    restore.setVisible (! running);
    if (! running)
        step.setText ({}, juce::dontSendNotification);
    if (runningChanged != nullptr)
        runningChanged (running);
}

void BackupPanel::transferProgress (int stepsDone, int total, const juce::String& what)
{
    // The cast comes before the division, which would otherwise give 0 for every unfinished step.
    // With 5 of 20 steps done the bar stands at 0.25; a total of 0 gives 0 instead of a division
    // by zero.
    done = total > 0 ? (double) stepsDone / total : 0.0;
    // The text names the step under way, hence the 1 added: with 5 of 20 done it says "6 of 20".
    // An empty name leaves the previous text standing.
    if (what.isNotEmpty())
        step.setText ((backingUp ? "Reading " : "Writing ") + what + " (" + juce::String (stepsDone + 1) + " of "
                          + juce::String (total) + ")",
                      juce::dontSendNotification);
    bar.repaint();
}

// Answers the transfer with an empty string when the text was written, otherwise with an error
// that names the file concerned.
juce::String BackupPanel::textRead (int number, const juce::String& text)
{
    const auto written = backupfolder::writeText (folderInUse, number, text);
    return written.failed() ? "writing " + backupfolder::presetFileName (number) + " failed: " + written.getErrorMessage()
                            : juce::String();
}

// Closes both kinds of run, whether they succeeded, failed or were cancelled. The transfer has to
// exist still at this point, because the message after a restore takes its remarks from it.
void BackupPanel::transferFinished (const juce::String& error, bool cancelled)
{
    showRunning (false);
    juce::String message;
    if (backingUp)
    {
        backupfolder::Facts facts;
        facts.name = ampName;
        facts.model = amplifierModelName (model);
        facts.serial = serial;
        facts.version = TZV_VERSION;
        // The description is written after a failed or cancelled backup too, so that the folder
        // itself says that it is incomplete and why.
        facts.complete = error.isEmpty() && ! cancelled;
        facts.problem = cancelled ? juce::String ("cancelled") : error;
        const auto written = backupfolder::writeFacts (folderInUse, facts);
        // Cancelling is tested before the error, so a cancelled run is reported as such even if an
        // error text came with it.
        if (cancelled)
            message = "The backup was cancelled and the live state put back. The files read so far are in "
                      + folderInUse.getFullPathName() + ", marked incomplete.";
        else if (error.isNotEmpty())
            message = "The backup stopped: " + error + ". The files read so far are in " + folderInUse.getFullPathName()
                      + ", marked incomplete.";
        else if (written.failed())
            message = written.getErrorMessage();
        else
            message = "The live state and the 20 presets are in " + folderInUse.getFullPathName() + ".";
    }
    else if (cancelled)
        message = "The restore was cancelled and the live state put back. The presets stored until then stay stored.";
    else if (error.isNotEmpty())
        message = "The restore stopped: " + error + ".";
    else
        message = "The amplifier holds the backup's presets and live state now."
                  + (transfer->remarks().isEmpty() ? juce::String() : " Note: " + transfer->remarks().joinIntoString ("; ") + ".");
    const bool ok = error.isEmpty() && ! cancelled;
    context.dialogs.showMessage (ok ? DialogIcon::info : DialogIcon::warning,
                                 backingUp ? "Back up amplifier..." : "Restore amplifier...", message, "Ok");
}
