// The Setup page's backup and restore of everything the amplifier holds:
// "Back up amplifier..." reads the live state and the 20 presets into a new
// folder, "Restore amplifier..." stores a backup's presets and live state.
// While one runs, a progress bar says how far it is, and Cancel stops it
// and puts the live state back.
#pragma once

#include "link/AmpBackup.h"
#include "pages/PageContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

class BackupPanel : public juce::Component, private AmpTransfer::Listener, private juce::Button::Listener
{
public:
    explicit BackupPanel (PageContext& context);
    ~BackupPanel() override;

    // The session the runs go through (none: nothing can run).
    void setSession (osc::OscCom* linkSession);
    // The amplifier online now: its name and model index (-1: none).
    void setAmplifier (const juce::String& name, int model);
    // Its USB serial, for the backup's description (empty: not known).
    void setSerial (const juce::String& usbSerial) { serial = usbSerial; }

    // The steps after the buttons' questions: a backup into a new or empty
    // folder; a restore from a backup folder (another model asks first).
    void backUpInto (const juce::File& folder);
    void restoreFrom (const juce::File& folder);

    bool isRunning() const noexcept { return transfer != nullptr && transfer->isRunning(); }
    double progress() const noexcept { return done; }
    juce::String stepText() const { return step.getText(); }
    juce::TextButton& backUpButton() noexcept { return backUp; }
    juce::TextButton& restoreButton() noexcept { return restore; }
    juce::TextButton& cancelButton() noexcept { return cancel; }

    void resized() override;

    // Hears when a run starts and ends: while one goes, nothing else may
    // change the amplifier.
    std::function<void (bool running)> runningChanged;

private:
    void buttonClicked (juce::Button* button) override;
    void transferProgress (int stepsDone, int total, const juce::String& what) override;
    juce::String textRead (int number, const juce::String& text) override;
    void transferFinished (const juce::String& error, bool cancelled) override;
    void showRunning (bool running);
    void runRestore (const AmpBackupSet& set, const juce::File& folder);

    PageContext& context;
    osc::OscCom* session = nullptr;
    std::unique_ptr<AmpTransfer> transfer;
    juce::String ampName, serial;
    int model = -1;
    bool backingUp = false;
    juce::File folderInUse;

    juce::TextButton backUp, restore, cancel;
    double done = 0.0; // what the progress bar shows
    juce::ProgressBar bar { done };
    juce::Label step;
};
