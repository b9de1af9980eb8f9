/*
 * Runs the page that connects to the amplifier, locks and renames it, and moves presets between
 * the amplifier, the program and files. Clicks become calls on session or files, either of which
 * may be null; the page goes online or offline only when wentOnline or wentOffline is called. The
 * offline flag, modelIndex and selectedPreset (a row from 0, or -1 for none) decide what the
 * handlers do. Dialog answers and delayed calls can arrive after the page is gone, so they hold a
 * SafePointer and test it before they touch the page.
 */
#include "pages/SetupPage.h"
#include "ui/Dialogs.h"
#include "ui/Images.h"
#include "ui/LookAndFeel.h"
#include "model/EditHistory.h"
#include "model/Nodes.h"
#include "presets/PresetFiles.h"

namespace
{
// Indexed by the model number in showConnected, which lets only 1 and 2 through.
const char* const modelTexts[] = { "TZV1000", "TZV2000", "TZV3000", "-" };
const char* const ampNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz1234567890.:_-,!#$%&'()*+[]?";

const char* const unlockRefusedText = "The amplifier did not accept the code; it stays locked";

// The remainder starts again at row 10, so both columns share their heights: rows 3 and 13 both
// give 202 + 24 * 3 = 274.
int presetRowY (int row) { return 202 + 24 * (row % 10); }

// What the connect guide adds to its steps after a search that found no
// amplifier it could open.
juce::String searchText (UsbConnection::Search search)
{
    switch (search)
    {
        case UsbConnection::Search::noneFound:
            return "No amplifier found on USB: is it plugged in and switched on?";
        case UsbConnection::Search::noPermission:
            return "An amplifier was found, but this user may not open it. Install the tzv-controller "
                   "package, or give access with the udev rule command in the README.";
        case UsbConnection::Search::notOpened:
            return "An amplifier was found, but it could not be opened: is another program using it?";
        // A search still under way gives an empty text, on which showSearchResult hides the label.
        case UsbConnection::Search::looking:
        default:
            return {};
    }
}
} // namespace

CSetupPage::CSetupPage (PageContext& pageContext, std::function<void (int)> showDevice)
    : context (pageContext), deviceShown (std::move (showDevice))
{
    const auto place = [this] (juce::Component& c, int x, int y, int w, int h) {
        c.setBounds (x, y, w, h);
        addAndMakeVisible (c);
    };
    const auto greyLabel = [&] (juce::Label& l, const char* text, int x, int y, int w, int h) {
        l.setText (text, juce::dontSendNotification);
        l.setColour (juce::Label::textColourId, juce::Colour (tzvColours::greyText));
        place (l, x, y, w, h);
    };
    // Adds the page as listener, so a button set up here reaches buttonClicked. That method tells
    // buttons apart by address, so the name given here plays no part in it.
    const auto button = [&] (juce::TextButton& b, const char* name, const char* text, int x, int y, int w) {
        b.setName (name);
        b.setButtonText (text);
        b.addListener (this);
        place (b, x, y, w, 24);
    };
    const auto darkButton = [] (juce::TextButton& b) {
        b.setColour (juce::TextButton::buttonColourId, juce::Colour (tzvColours::surfaceGrey));
        b.setColour (juce::TextButton::textColourOffId, juce::Colour (tzvColours::offWhite));
    };

    statusLabel.setText ("- offline -", juce::dontSendNotification);
    statusLabel.setFont (arialFont (16.0f, true));
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (tzvColours::accentBlue));
    place (statusLabel, 170, 30, 116, 24);

    // Below the connect guide's steps (the guide is drawn at 100, 104).
    searchLabel.setName ("search result");
    searchLabel.setFont (arialFont (13.0f, false));
    searchLabel.setJustificationType (juce::Justification::topLeft);
    searchLabel.setColour (juce::Label::textColourId, juce::Colour (tzvColours::warningRed));
    // A minimum scale of 1 keeps the label from squeezing its text sideways, so the longer
    // messages wrap inside the 32 pixel height instead.
    searchLabel.setMinimumHorizontalScale (1.0f);
    place (searchLabel, 136, 410, 580, 32);
    // The search result is polled twice a second. The timer can start before there is a session,
    // because showSearchResult treats a missing one as having nothing to say.
    searchWatch.tick = [this] { showSearchResult(); };
    searchWatch.startTimer (500);

    button (connectButton, "sync to amp", "Connect", 24, 30, 124);
    // showConnected and showOffline enable it when the link state is above 0.
    connectButton.setEnabled (false);
    button (refreshButton, "search USB", "Refresh", 24, 62, 124);
    button (loadButton, "Load", "Load", 336, 30, 56);
    darkButton (loadButton);
    button (saveButton, "Save", "Save", 336, 62, 56);
    darkButton (saveButton);

    setupEditor (fileNameField);
    fileNameField.setSelectAllWhenFocused (true);
    place (fileNameField, 412, 30, 160, 24);
    greyLabel (fileNameLabel, "File Name", 408, 54, 92, 20);

    button (recallButton, "Recall", "Recall", 336, 126, 56);
    button (storeButton, "Store", "Store", 336, 158, 56);
    darkButton (storeButton);
    setupEditor (presetNameField);
    presetNameField.setName ("new preset name");
    presetNameField.setInputRestrictions (10);
    place (presetNameField, 412, 126, 96, 24);
    greyLabel (presetNameLabel, "Preset Name", 408, 150, 92, 20);

    button (renameButton, "rename Amp", "Rename Amp ", 24, 126, 124);
    setupEditor (ampNameField);
    ampNameField.setName ("devicename");
    ampNameField.setInputRestrictions (10, ampNameCharacters);
    ampNameField.setSelectAllWhenFocused (true);
    place (ampNameField, 172, 126, 116, 24);

    button (unlockButton, "Unlock", "Unlock", 24, 180, 56);
    // Lock and Unlock share radio group 5, so switching one on switches the other off;
    // setLockState relies on this and sets just one. The preset toggles use group 1 and are not
    // affected.
    unlockButton.setRadioGroupId (5);
    button (lockButton, "Lock", "Lock", 90, 180, 56);
    lockButton.setRadioGroupId (5);
    darkButton (lockButton);
    lockButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (tzvColours::warningRed));
    lockButton.setColour (juce::TextButton::textColourOnId, juce::Colour (tzvColours::offWhite));
    greyLabel (lockCodeLabel, "Lock code", 170, 180, 70, 22);
    setupEditor (lockCodeField);
    lockCodeField.setName ("password");
    lockCodeField.setText ("****", false);
    // Four characters is the length sendLock requires, one for each byte of the 32-bit code.
    lockCodeField.setInputRestrictions (4);
    lockCodeField.setPasswordCharacter ((juce::juce_wchar) 0x2022);
    lockCodeField.setSelectAllWhenFocused (true);
    lockCodeField.setTextToShowWhenEmpty ("****", juce::Colours::black);
    lockCodeField.setIndents (6, 4);
    place (lockCodeField, 244, 180, 44, 24);

    for (int row = 0; row < 20; ++row)
    {
        auto toggle = std::make_unique<juce::ToggleButton> (juce::String (row + 1));
        toggle->setRadioGroupId (1);
        toggle->setColour (juce::ToggleButton::textColourId, juce::Colour (tzvColours::greyText));
        toggle->addListener (this);
        place (*toggle, row < 10 ? 372 : 532, presetRowY (row), 144, 20);
        presetToggles[(size_t) row] = std::move (toggle);
    }
    for (int row = 0; row < 20; ++row)
    {
        auto field = std::make_unique<juce::TextEditor> ("preset name");
        setupEditor (*field);
        field->setReadOnly (true);
        field->setCaretVisible (false);
        field->setColour (juce::TextEditor::textColourId, juce::Colour (0xfff0ffff));
        // The field lies over the right part of its toggle, which spans 372 to 516 in the first
        // column. It is added in this later loop and so stands in front of it.
        place (*field, row < 10 ? 412 : 572, presetRowY (row), 100, 20);
        presetNameFields[(size_t) row] = std::move (field);
    }

    fileNameField.setExplicitFocusOrder (1);
    ampNameField.setExplicitFocusOrder (2);
    presetNameField.setExplicitFocusOrder (3);
    lockCodeField.setExplicitFocusOrder (4);
    // The page listens to the editable fields for Return and loss of focus. The twenty read-only
    // name fields are left out.
    for (auto* e : { &fileNameField, &presetNameField, &ampNameField, &lockCodeField })
        e->addListener (this);


    // Below the lock, in the column of the amplifier's own controls, left
    // of the USB cable in the picture.
    place (backup, 24, 236, 128, 92);
    // While the backup panel reports a running transfer, these controls are disabled, so the user
    // can't start a recall, store, rename or lock from this page in the middle of it.
    // refreshButton is not in the list, as wentOnline has already disabled it and the panel is
    // visible only online.
    backup.runningChanged = [this] (bool running) {
        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 &connectButton, &loadButton, &saveButton, &recallButton, &storeButton, &renameButton, &unlockButton,
                 &lockButton, &fileNameField, &presetNameField, &ampNameField, &lockCodeField })
            c->setEnabled (! running);
        for (auto& toggle : presetToggles)
            toggle->setEnabled (! running);
        if (transferRunning != nullptr)
            transferRunning (running);
    };
    // Has to come after the loops above, because it goes through the preset toggles and name
    // fields they create and would otherwise follow null pointers.
    setOnlineControlsVisible (false);
    setSize (720, 470);
}

CSetupPage::~CSetupPage() = default;

void CSetupPage::setupEditor (juce::TextEditor& editor)
{
    editor.setMultiLine (false);
    editor.setPopupMenuEnabled (false);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x50ffffff));
    editor.setColour (juce::TextEditor::highlightColourId, juce::Colour (tzvColours::accentBlue));
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x50000000));
    editor.setColour (juce::TextEditor::shadowColourId, juce::Colour (0x38000000));
    editor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
}

// Without a session the result is -1, so the callers' test for a value above 0 fails in that case
// too.
int CSetupPage::connectedLinkState() const
{
    return session != nullptr ? session->linkState() : -1;
}

// Changes visibility only. Whether the controls are enabled is kept apart, in the backup panel's
// runningChanged callback, so showing them does not end a block set there.
void CSetupPage::setOnlineControlsVisible (bool visible)
{
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &storeButton, &recallButton, &ampNameField, &renameButton, &lockButton, &unlockButton, &lockCodeField,
             &lockCodeLabel, &presetNameLabel, &presetNameField, &backup })
        c->setVisible (visible);
    for (int row = 0; row < 20; ++row)
    {
        presetToggles[(size_t) row]->setVisible (visible);
        presetNameFields[(size_t) row]->setVisible (visible);
    }
}

void CSetupPage::showSearchResult()
{
    // Once online, or without a session, the text is empty. An old search message therefore goes
    // away at the next timer tick, up to 500 ms after the change.
    const auto text = offline && session != nullptr
                          ? searchText (session->lastSearch())
                          : juce::String();
    if (searchLabel.getText() != text)
        searchLabel.setText (text, juce::dontSendNotification);
    searchLabel.setVisible (text.isNotEmpty());
}

//==============================================================================
void CSetupPage::showOffline()
{
    connectButton.setEnabled (connectedLinkState() > 0);
    statusLabel.setText ("- offline -", juce::dontSendNotification);
}

// Shows which amplifier was found without going online; that step is wentOnline. Any model other
// than 1 or 2 is ignored as a whole, so the earlier name and model stay. rename also comes here,
// with the new name and the current model.
void CSetupPage::showConnected (const juce::String& name, int model)
{
    if (model != 1 && model != 2)
        return;
    modelIndex = model;
    deviceName = name;
    backup.setAmplifier (name, model);
    ampNameField.setText (name, false);
    statusLabel.setText (modelTexts[model], juce::dontSendNotification);
    connectButton.setEnabled (connectedLinkState() > 0);
}

// Number 0 means the editable name field and 1 to 20 mean the rows, so number 1 goes to index 0.
// Other numbers are ignored.
void CSetupPage::setPresetName (int number, const juce::String& name)
{
    if (number == 0)
        presetNameField.setText (name, false);
    else if (number >= 1 && number <= 20)
        presetNameFields[(size_t) number - 1]->setText (name, false);
}

// The name also becomes the file name, which savePresetFile then suggests for the next save.
void CSetupPage::presetRecalled (const juce::String& name)
{
    presetNameField.setText (name, false);
    fileNameField.setText (name, false);
}

// Number 0 changes the editable name field alone; a number from 1 to 20 updates its row as well.
void CSetupPage::presetStored (int number, const juce::String& name)
{
    if (number != 0)
        setPresetName (number, name);
    presetNameField.setText (name, false);
}

// Code 0 shows Unlock and any other code shows Lock. The toggle is set without notification: a
// notified change would reach buttonClicked, which would send a lock or unlock command back to the
// amplifier.
void CSetupPage::setLockState (int code)
{
    // The amplifier's answer carries its code: it never goes into the field,
    // which holds only what the user typed.
    (code != 0 ? lockButton : unlockButton).setToggleState (true, juce::dontSendNotification);
    // While the amplifier is locked, the typed code stays in the field; after an unlock it is
    // removed.
    if (code == 0)
        lockCodeField.clear();
}

// Leaves the Lock and Unlock toggles as they are, since setLockState is what changes them. The
// field is emptied so that the next try starts with a new entry.
void CSetupPage::unlockRefused()
{
    lockCodeField.clear();
    dialogs().showMessage (DialogIcon::warning, "Unlock Amplifier...", unlockRefusedText, "Ok");
}

// Dropped while offline, so the field keeps the name showConnected put there. The backup panel
// takes name and model together, hence the stored modelIndex.
void CSetupPage::setAmpName (const juce::String& name)
{
    if (! offline)
    {
        ampNameField.setText (name, false);
        backup.setAmplifier (name, modelIndex);
    }
}

// Passes on the stored modelIndex, so showConnected must have run before this for deviceShown to
// get the connected model.
void CSetupPage::wentOnline()
{
    connectButton.setToggleState (true, juce::dontSendNotification);
    offline = false;
    if (deviceShown != nullptr)
        deviceShown (modelIndex);
    refreshButton.setEnabled (false);
    setOnlineControlsVisible (true);
    repaint();
}

void CSetupPage::wentOffline()
{
    // Only the button and flag changes depend on having been online. The steps after this block
    // run on every call, so a call while already offline still hides the controls and empties the
    // preset names.
    if (! offline)
    {
        connectButton.setToggleState (false, juce::dontSendNotification);
        offline = true;
        refreshButton.setEnabled (true);
    }
    if (deviceShown != nullptr)
        deviceShown (3);
    setOnlineControlsVisible (false);
    for (auto& field : presetNameFields)
        field->clear();
    repaint();
}

//==============================================================================
void CSetupPage::buttonClicked (juce::Button* b)
{
    if (b == &connectButton)
    {
        // The same button connects and disconnects, chosen by the offline flag. The flag is not
        // changed here; it follows when wentOnline or wentOffline is called.
        if (offline)
        {
            if (session != nullptr)
                session->requestReconnect();
        }
        else if (session != nullptr)
            session->enterOffline();
    }
    else if (b == &refreshButton)
    {
        if (session != nullptr)
            session->requestReconnect();
    }
    else if (b == &lockButton)
        sendLock (false);
    else if (b == &unlockButton)
        sendLock (true);
    else if (b == &renameButton)
        rename();
    else if (b == &recallButton)
    {
        // Rows count from 0 and the amplifier's presets from 1, so row 4 recalls preset 5. With no
        // row selected (-1) nothing happens.
        if (! offline && selectedPreset >= 0 && selectedPreset < 20 && session != nullptr)
            session->recallPreset (selectedPreset + 1, presetNameFields[(size_t) selectedPreset]->getText());
    }
    else if (b == &storeButton)
    {
        dialogs().askOkCancel (DialogIcon::question, "Store settings to amplifier preset?", presetNameField.getText(),
                               "Yes", "Cancel", [page = juce::Component::SafePointer<CSetupPage> (this)] (bool yes) {
            // Tested when the answer comes, because the page may have been destroyed or gone
            // offline while the box was open.
            if (page == nullptr || ! yes || page->offline)
                return;
            // Rows 1 to 19 are stored as presets 2 to 20. Row 0 can be recalled but not stored,
            // and gets the read-only message.
            if (page->selectedPreset >= 1 && page->selectedPreset <= 19)
            {
                const int mode = page->context.tree.ampmode->mode->getStep();
                if (page->session != nullptr)
                    page->session->storePreset (page->selectedPreset + 1, mode, page->presetNameField.getText());
            }
            else
                page->dialogs().showMessage (DialogIcon::warning, "Save Preset to Amp...", "INIT_DATA is read-only!", "Ok");
        });
    }
    else if (b == &loadButton)
    {
        // When set, this hook receives the load as a callback and decides whether it runs, so no
        // file is chosen until it calls back.
        if (askBeforeOpening != nullptr)
            askBeforeOpening ([page = juce::Component::SafePointer<CSetupPage> (this)] {
                if (page != nullptr)
                    page->loadPresetFile();
            });
        else
            loadPresetFile();
    }
    else if (b == &saveButton)
        savePresetFile();
    else
        for (int row = 0; row < 20; ++row)
            if (b == presetToggles[(size_t) row].get() && b->getToggleState())
                selectedPreset = row; // the radio group switches the others off
}

void CSetupPage::sendLock (bool unlock)
{
    const auto code = lockCodeField.getText();
    // Anything but exactly four characters is ignored without a message; the loop below reads
    // indexes 0 to 3 and needs them all.
    if (offline || code.length() != 4 || session == nullptr)
        return;
    // The first character lands in the lowest byte: "1234", with the bytes 0x31 to 0x34, becomes
    // 0x34333231. The mask keeps each character to 8 bits so that it can't spill into its
    // neighbours.
    juce::uint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value |= ((juce::uint32) code[i] & 0xff) << (8 * i);
    if (unlock)
        session->unlock ((int) value);
    else
        session->lock ((int) value);
}

void CSetupPage::rename()
{
    if (offline || session == nullptr)
        return;
    const auto name = ampNameField.getText();
    session->rename (name);
    // The link is looked at 100 ms later, without holding up the message
    // thread meanwhile.
    juce::Timer::callAfterDelay (100, [page = juce::Component::SafePointer<CSetupPage> (this), name] {
        if (page == nullptr || page->offline || page->session == nullptr)
            return; // gone or gone offline meanwhile
        // A link that is still up shows the new name with the same model; otherwise a new search
        // is requested. The name is the copy taken when the command was sent, so typing during the
        // delay does not alter it.
        if (page->connectedLinkState() > 0)
            page->showConnected (name, page->modelIndex);
        else
            page->session->requestReconnect();
    });
}

// Return sends only the amplifier's name. In the other fields it just selects the text, so that
// the next key replaces it.
void CSetupPage::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &ampNameField)
        rename();
    editor.selectAll();
}

// Scrolls a long text back to its beginning and leaves no selection behind.
void CSetupPage::textEditorFocusLost (juce::TextEditor& editor)
{
    editor.setCaretPosition (0);
    editor.setHighlightedRegion ({});
}

//==============================================================================
void CSetupPage::loadPresetFile()
{
    const juce::File start = files != nullptr ? files->lastUsed() : juce::File();
    dialogs().chooseFileToOpen ("Please select the preset you want to load...", start, "*.tzv",
                                [page = juce::Component::SafePointer<CSetupPage> (this)] (Dialogs::Choice choice,
                                                                                          const juce::File& file) {
        // Only a cancelled choice is stopped here; openPresetFile checks the file itself and
        // reports an unusable one.
        if (page != nullptr && choice != Dialogs::Choice::cancelled)
            page->openPresetFile (file);
    });
}

// Returns false after showing a message when the file is missing or can't be read; the name fields
// and the selected row then stay as they were.
bool CSetupPage::openPresetFile (const juce::File& file)
{
    if (! file.existsAsFile() || files == nullptr)
    {
        dialogs().showMessage (DialogIcon::warning, "Failed to open file...", "This wasn't a valid file...", "Ok");
        return false;
    }
    // The scope object lives until the function returns, so the reading of the file falls inside
    // one history step named after it.
    const EditHistory::Scope step (&context.history, "Open " + file.getFileName());
    const auto result = files->open (file);
    if (result.failed())
    {
        // Nothing of a file that can't be read is applied.
        dialogs().showMessage (DialogIcon::warning, "Failed to open file...",
                               "There was an error while trying to load the file:\n" + file.getFullPathName()
                                   + "\n\n" + result.getErrorMessage(),
                               "Ok");
        return false;
    }
    fileNameField.setText (file.getFileName(), false);
    presetNameField.setText (files->presetName(), false);
    // The toggle has to be switched off before selectedPreset becomes -1, as the index is what
    // finds it. With -1, Recall does nothing until a row is picked again.
    if (selectedPreset >= 0)
        presetToggles[(size_t) selectedPreset]->setToggleState (false, juce::dontSendNotification);
    selectedPreset = -1;
    // Comes last, after the file was read without failure, so that the amplifier is sent the
    // loaded settings. Offline, they stay in the program.
    if (! offline && session != nullptr)
        session->pushAllSettings();
    return true;
}

// The result is reported through done, which may be empty, and not by returning. It gets true only
// when saveAs reports success, and false after a cancel, an unusable file or a page that has gone.
void CSetupPage::savePresetFile (std::function<void (bool saved)> done)
{
    const auto last = files != nullptr ? files->lastUsed() : juce::File();
    // lastUsed may name a file, in which case the step below moves up to its folder. Without a
    // last file the home directory is used, which is a folder already and stays as it is.
    juce::File folder = last != juce::File() ? last : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (! folder.isDirectory())
        folder = folder.getParentDirectory();
    // A typed file name comes first; the preset name is used only when that field is empty.
    const auto name = fileNameField.getText().isNotEmpty() ? fileNameField.getText() : presetNameField.getText();
    const juce::File suggested (folder.getFullPathName() + "/" + name);

    dialogs().chooseFileToSave ("Save as preset file...", suggested, "*.tzv",
                                [page = juce::Component::SafePointer<CSetupPage> (this), done = std::move (done)] (
                                    Dialogs::Choice choice, const juce::File& file) {
        const auto finish = [done] (bool saved) {
            if (done != nullptr)
                done (saved);
        };
        if (page == nullptr || choice == Dialogs::Choice::cancelled)
            return finish (false);
        if (file == juce::File() || file.isDirectory() || page->files == nullptr)
        {
            page->dialogs().showMessage (DialogIcon::warning, "Failed to save file...", "This wasn't a valid file...", "Ok");
            return finish (false);
        }
        page->fileNameField.setText (file.getFileName(), false);
        // The program's boxes outlive its pages.
        page->files->saveAs (file, page->presetNameField.getText(), [page, finish, &boxes = page->dialogs()] (bool saved) {
            // boxes was taken while the page was known to exist, so a failed write is still
            // reported if the page has gone by now. finish runs in that case too, and the caller
            // gets its answer.
            if (! saved)
                boxes.showMessage (DialogIcon::warning, "Failed to save file...", "Couldn't write to the file.", "Ok");
            if (page != nullptr)
            {
                if (page->selectedPreset >= 0)
                    page->presetToggles[(size_t) page->selectedPreset]->setToggleState (false, juce::dontSendNotification);
                page->selectedPreset = -1;
            }
            finish (saved);
        });
    });
}

//==============================================================================
void CSetupPage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colour (tzvColours::surfaceGrey));
    g.fillRect (0, 102, getWidth(), 1);
    g.fillRect (0, 103, getWidth(), 1);
    if (offline)
    {
        offlinePicture.drawAt (g, 100, 104);
        usbPicture.drawAt (g, 10, 224);
    }
    else
    {
        usbPicture.drawAt (g, 100, 240);
        // Guards the picture array, since modelIndex can hold a value set before showConnected has
        // accepted a model.
        if (modelIndex >= 0 && modelIndex <= 2)
            modelPictures[modelIndex].drawAt (g, 10, 320);
    }
}

//==============================================================================
juce::TextButton& CSetupPage::button (Button which)
{
    // The enum value is used directly as the index, so this array must keep the order of the
    // Button enum. The arrays in field and label depend on their enums in the same way.
    juce::TextButton* const buttons[] = { &connectButton, &refreshButton, &loadButton,   &saveButton, &recallButton,
                                          &storeButton,   &renameButton,  &unlockButton, &lockButton };
    return *buttons[(int) which];
}

juce::TextEditor& CSetupPage::field (Field which)
{
    juce::TextEditor* const fields[] = { &fileNameField, &presetNameField, &ampNameField, &lockCodeField };
    return *fields[(int) which];
}

juce::Label& CSetupPage::label (Text which)
{
    juce::Label* const labels[] = { &statusLabel, &fileNameLabel, &presetNameLabel, &lockCodeLabel, &searchLabel };
    return *labels[(int) which];
}
