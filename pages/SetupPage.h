// The Setup page: connecting, the amplifier's presets, lock, rename and preset files.
#pragma once

#include "pages/BackupPanel.h"
#include "ui/Artwork.h"
#include "pages/PageContext.h"
#include "ui/Dialogs.h"

#include "link/OscCom.h"
#include "presets/PresetFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class CSetupPage : public juce::Component,
                   public SessionListener,
                   public juce::Button::Listener,
                   public juce::TextEditor::Listener,
                   public juce::ChangeListener
{
public:
    // showDevice is told the model index the main surface shows (3: none).
    CSetupPage (PageContext& context, std::function<void (int modelIndex)> showDevice);
    ~CSetupPage() override;

    // Called by the session.
    void showOffline() override;
    void showConnected (const juce::String& name, int model) override;
    void setPresetName (int number, const juce::String& name) override;
    void presetRecalled (const juce::String& name) override;
    void presetStored (int number, const juce::String& name) override;
    void setLockState (int code) override;
    void unlockRefused() override;
    void setAmpName (const juce::String& name) override;
    void wentOnline() override;
    void wentOffline() override;

    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    void loadPresetFile();
    // Opens a preset file as Load does once a file was chosen; false (and a
    // message) when it can't be read, with nothing changed.
    bool openPresetFile (const juce::File& file);
    // Asked before a file is opened (unsaved changes); it runs `open` to go on.
    std::function<void (std::function<void()> open)> askBeforeOpening;
    // Asks for a file and saves the settings into it; `done` hears whether they were saved.
    void savePresetFile (std::function<void (bool saved)> done = {});
    // The connect guide's line about the last search for the amplifier.
    void showSearchResult();
    // The preset document the page opens and saves files through.
    void setPresetFiles (PresetFiles* presetFiles) noexcept { files = presetFiles; }
    // The session the page connects, asks and sends through.
    void setSession (osc::OscCom* linkSession)
    {
        session = linkSession;
        backup.setSession (linkSession);
    }
    // Back up and restore of everything the amplifier holds.
    BackupPanel& backupPanel() noexcept { return backup; }
    // Hears when a backup or restore starts and ends (the page's own
    // controls rest meanwhile; the program stops the others).
    std::function<void (bool running)> transferRunning;

    bool isOffline() const noexcept { return offline; }
    // The model index shown (3: none) and the amplifier's name.
    int shownModel() const noexcept { return modelIndex; }
    const juce::String& shownDeviceName() const noexcept { return deviceName; }
    // The preset row chosen for Recall and Store (-1: none).
    int selectedPresetRow() const noexcept { return selectedPreset; }

    // Controls (the enums in the order of the page's members).
    enum class Button { connect, refresh, load, save, recall, store, rename, unlock, lock };
    enum class Field { fileName, presetName, ampName, lockCode };
    enum class Text { status, fileName, presetName, lockCode, search };
    juce::TextButton& button (Button which);
    juce::TextEditor& field (Field which);
    juce::Label& label (Text which);
    // The amplifier's presets, by row (0..19).
    juce::ToggleButton& presetToggle (int row) const { return *presetToggles[(size_t) row]; }
    juce::TextEditor& presetRowName (int row) const { return *presetNameFields[(size_t) row]; }

private:
    Dialogs& dialogs() const noexcept { return context.dialogs; }

    PageContext& context;
    void rename();
    // Sends the four-character code in the field as a lock or an unlock.
    void sendLock (bool unlock);
    void setOnlineControlsVisible (bool visible);
    void setupEditor (juce::TextEditor& editor);
    int connectedLinkState() const;

    osc::OscCom* session = nullptr;
    PresetFiles* files = nullptr;
    std::function<void (int)> deviceShown;
    bool offline = true;
    int modelIndex = 3; // no model until an accepted "/info" names one
    juce::String deviceName;
    int selectedPreset = -1;

    juce::Label statusLabel, fileNameLabel, presetNameLabel, lockCodeLabel, searchLabel;
    juce::TextButton connectButton, refreshButton, loadButton, saveButton, recallButton, storeButton,
        renameButton, unlockButton, lockButton;
    juce::TextEditor fileNameField, presetNameField, ampNameField, lockCodeField;
    std::array<std::unique_ptr<juce::ToggleButton>, 20> presetToggles;
    std::array<std::unique_ptr<juce::TextEditor>, 20> presetNameFields;
    struct SearchWatch : juce::Timer
    {
        std::function<void()> tick;
        void timerCallback() override { tick(); }
    } searchWatch;
    Artwork offlinePicture { "setup_offline.png" }, usbPicture { "setup_usb.png" };
    Artwork modelPictures[3] { Artwork ("setup_TZV1000.png"), Artwork ("setup_TZV2000.png"), Artwork ("setup_TZV3000.png") };
    BackupPanel backup { context };
};
