// The Setup page against the virtual amplifier.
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
#include <osc/OscReceivedElements.h>

namespace
{
// Drives the real program, with its Setup page, against an in-process virtual amplifier, with
// scripted answers in place of dialogs. A test clicks the page's controls or calls the page
// directly, then checks the page, the recorded dialogs and the amplifier's own state. Messages
// travel through the global oscSession queue: holdQueue() stops it so that queued() can read what
// a click produced, and setOnlineState (1) lets it run again. Clicks and answers are handled on
// the message loop, so checks follow a pump. Tests that need a connection call goOnline() first,
// before holding the queue, because it waits for the queue to drain.
struct SetupFixture : ::testing::Test
{
    SetupFixture()
    {
        // The members are built before this body runs, so the harness has already set the global
        // setupPage. The pointer is a copy: a test that restarts the program must fetch it again.
        page = setupPage;
        // createTempFile() only picks an unused name and creates nothing on disk, so the directory
        // has to be made in a second step.
        folder = juce::File::createTempFile ("tzv-setup");
        folder.createDirectory();
        // The virtual amplifier announces itself at once; tests that want to
        // be online say so with goOnline().
        dialogs.answerOk = false;
    }
    ~SetupFixture() override
    {
        folder.deleteRecursively();
    }

    // Accepts the connection question and waits until the whole state is pulled.
    void goOnline()
    {
        // The amplifier's first announcement was refused; announce it again
        // and accept.
        ASSERT_TRUE (pumpUntil ([&] { return ! dialogs.questions.isEmpty(); }, 5000));
        // Switched only after the first question has been recorded. Any earlier and that first
        // announcement would be accepted too, and the count of two questions that
        // StartsOfflineAndConnects expects would be wrong.
        dialogs.answerOk = true;
        oscSession->requestReconnect();
        ASSERT_TRUE (pumpUntil ([&] { return ! page->isOffline(); }, 5000));
        // The page leaves its offline state before the pull has finished, so an empty queue is
        // waited for separately. Without this, leftover requests would show up in the tests that
        // count queued messages.
        ASSERT_TRUE (pumpUntil ([&] { return oscSession->queuedCount() == 0; }, 5000));
    }

    // Keeps queued messages in the queue, so they can be looked at.
    void holdQueue() { oscSession->setOnlineState (0); }

    // Turns queued packet i into text: the address, then each argument after a space, as in
    // "/preset/save 5 2 Live set". Anything that is not a string is read as an int32, and oscpack
    // throws if it has another type, so use this only for messages made of strings and int32s.
    std::string queued (int i)
    {
        // The oscpack objects below point into this block instead of copying it, so it must live
        // as long as they do.
        const auto block = oscSession->queuedPacket (i);
        osc::ReceivedPacket p (static_cast<const char*> (block.getData()), (osc::osc_bundle_element_size_t) block.getSize());
        osc::ReceivedMessage m (p);
        std::string out = m.AddressPattern();
        for (auto a = m.ArgumentsBegin(); a != m.ArgumentsEnd(); ++a)
            out += " " + (a->IsString() ? std::string (a->AsString()) : std::to_string (a->AsInt32()));
        return out;
    }

    // triggerClick() only posts the click to the message loop. Pumping afterwards makes the
    // handler run before the caller's next check.
    void click (juce::Button& b)
    {
        b.triggerClick();
        pumpMessages (10);
    }

    // Declared before program, so it is constructed first and destroyed last, and the scripted
    // answers outlive the program that asks for them.
    ScriptedDialogs dialogs;
    ProgramHarness program { std::make_shared<VirtualAmplifier> (1, "VIRTUAL") };
    // These three are references to the harness's own members, not copies. They follow
    // program.restart(), and resetting amp releases the harness's pointer itself. They must stay
    // declared after program.
    std::shared_ptr<VirtualAmplifier>& amp = program.amp;
    std::unique_ptr<juce::DocumentWindow>& window = program.window;
    RemoteControl*& surface = program.surface;
    CSetupPage* page = nullptr;
    juce::File folder;
};
} // namespace

TEST_F (SetupFixture, StartsOfflineAndConnects)
{
    EXPECT_TRUE (page->isOffline());
    // 3 is the value for "no model shown". Once connected, 1 appears as TZV2000 and 2 as TZV3000.
    EXPECT_EQ (page->shownModel(), 3);
    EXPECT_EQ (page->label (CSetupPage::Text::status).getText(), "- offline -");
    EXPECT_FALSE (page->presetToggle (0).isVisible());
    EXPECT_FALSE (page->button (CSetupPage::Button::store).isVisible());
    EXPECT_EQ (page->button (CSetupPage::Button::connect).getName(), "sync to amp");
    EXPECT_EQ (page->button (CSetupPage::Button::rename).getButtonText(), "Rename Amp ");
    EXPECT_EQ (page->presetToggle (10).getBounds(), juce::Rectangle<int> (532, 202, 144, 20));
    // Together with row 10 above, this fixes a row pitch of 24 pixels: 202 + (19 - 10) * 24 = 418.
    // The name starts 40 pixels to the right of its toggle.
    EXPECT_EQ (page->presetRowName (19).getBounds(), juce::Rectangle<int> (572, 418, 100, 20));

    goOnline();
    // One question was refused at start-up and one accepted after the reconnect request in
    // goOnline().
    EXPECT_EQ (dialogs.questions.size(), 2);
    EXPECT_FALSE (page->isOffline());
    EXPECT_EQ (page->shownModel(), 1);
    EXPECT_EQ (page->label (CSetupPage::Text::status).getText(), "TZV2000");
    EXPECT_EQ (window->getName(), " TZV Controller [Device: TZV2000]");
    EXPECT_TRUE (page->button (CSetupPage::Button::connect).getToggleState());
    EXPECT_FALSE (page->button (CSetupPage::Button::refresh).isEnabled());
    EXPECT_TRUE (page->presetToggle (19).isVisible());
    // Rows count from 0 and the amplifier's presets from 1, so row 0 is preset 1 and row 19 is
    // preset 20.
    EXPECT_EQ (page->presetRowName (0).getText(), "INIT_DATA");
    EXPECT_EQ (page->presetRowName (19).getText(), "PRESET 20");
    EXPECT_EQ (page->field (CSetupPage::Field::ampName).getText(), "VIRTUAL");
    // -60 dB is where the meter rests without data, so any higher level shows that meter values
    // are arriving. Going offline must bring it back to exactly -60, as checked further down.
    ASSERT_TRUE (pumpUntil ([&] { return surface->meters[0]->levelDb() > -60.0; }, 3000));

    // Connect again goes offline.
    click (page->button (CSetupPage::Button::connect));
    EXPECT_TRUE (page->isOffline());
    EXPECT_EQ (window->getName(), " TZV Controller [not connected!]");
    EXPECT_FALSE (oscSession->isActive());
    EXPECT_EQ (surface->meters[0]->levelDb(), -60.0);
    for (int row = 0; row < 20; ++row)
    {
        EXPECT_TRUE (page->presetRowName (row).getText().isEmpty());
        EXPECT_FALSE (page->presetRowName (row).isVisible());
    }
    EXPECT_TRUE (page->button (CSetupPage::Button::refresh).isEnabled());
}

TEST_F (SetupFixture, StoreRecallAndReadOnlyPreset)
{
    goOnline();
    holdQueue();
    // This step comes back as the second argument of "/preset/save" below. Setting it here queues
    // no message itself, which the zero counts that follow rely on.
    rootNode->ampmode->mode->setStep (2);

    // No row selected: Recall does nothing, Store refuses.
    click (page->button (CSetupPage::Button::recall));
    EXPECT_EQ (oscSession->queuedCount(), 0);
    click (page->button (CSetupPage::Button::store));
    EXPECT_EQ (dialogs.messages, juce::StringArray { "Save Preset to Amp... | INIT_DATA is read-only!" });
    EXPECT_EQ (oscSession->queuedCount(), 0);

    click (page->presetToggle (0));
    EXPECT_EQ (page->selectedPresetRow(), 0);
    click (page->button (CSetupPage::Button::store));
    // Row 0 can be selected but is refused just like having no selection, so a second message is
    // recorded and no question is asked.
    EXPECT_EQ (dialogs.messages.size(), 2);

    click (page->presetToggle (4));
    EXPECT_EQ (page->selectedPresetRow(), 4);
    EXPECT_FALSE (page->presetToggle (0).getToggleState());
    page->field (CSetupPage::Field::presetName).setText ("Live set", false);
    click (page->button (CSetupPage::Button::store));
    // The list also holds the connection questions from goOnline(), so only the last entry belongs
    // to Store.
    EXPECT_EQ (dialogs.questions[dialogs.questions.size() - 1], "Store settings to amplifier preset? | Live set");
    ASSERT_EQ (oscSession->queuedCount(), 1);
    // Row 4 is sent as preset 5, followed by the mode step 2 set above and the name typed in the
    // field.
    EXPECT_EQ (queued (0), "/preset/save 5 2 Live set");

    // "Cancel" sends nothing.
    dialogs.answerOk = false;
    page->field (CSetupPage::Field::presetName).setText ("Other", false);
    click (page->button (CSetupPage::Button::store));
    EXPECT_EQ (queued (0), "/preset/save 5 2 Live set");

    click (page->button (CSetupPage::Button::recall));
    // The name sent is the one row 4 still shows from the pull, not "Other" from the name field.
    // "Live set" reaches the row only with the amplifier's answer, and the queue is still held.
    // Finding the recall at index 1 also proves that the cancelled Store queued nothing.
    EXPECT_EQ (queued (1), "/preset/load 5 0 PRESET 05");

    // The amplifier's answers reach the page.
    dialogs.answerOk = true;
    // The held messages now go out in order, save before load. That is why the recall echo brings
    // back "Live set" although the request itself said "PRESET 05".
    oscSession->setOnlineState (1);
    ASSERT_TRUE (pumpUntil ([&] { return oscSession->queuedCount() == 0; }, 3000));
    EXPECT_EQ (page->presetRowName (4).getText(), "Live set");
    EXPECT_EQ (amp->getPresetName (5), "Live set");
    EXPECT_EQ (page->field (CSetupPage::Field::fileName).getText(), "Live set"); // from the recall echo
}

TEST_F (SetupFixture, LockCodes)
{
    goOnline();
    holdQueue();
    page->field (CSetupPage::Field::lockCode).setText ("abc", false);
    click (page->button (CSetupPage::Button::lock));
    // Three characters are too few for a code, so the click sends nothing.
    EXPECT_EQ (oscSession->queuedCount(), 0);
    page->field (CSetupPage::Field::lockCode).setText ("abcd", false);
    click (page->button (CSetupPage::Button::lock));
    ASSERT_EQ (oscSession->queuedCount(), 1);
    // The four characters are packed with the first in the lowest byte: 'a' 0x61, 'b' 0x62, 'c'
    // 0x63 and 'd' 0x64 give 0x64636261, which is 1684234849. The shifts bind tighter than the |,
    // so no brackets are needed.
    EXPECT_EQ (queued (0), "/lock " + std::to_string ('a' | 'b' << 8 | 'c' << 16 | 'd' << 24));

    oscSession->setOnlineState (1);
    ASSERT_TRUE (pumpUntil ([&] { return oscSession->queuedCount() == 0; }, 3000));
    EXPECT_TRUE (page->button (CSetupPage::Button::lock).getToggleState());
    EXPECT_EQ (page->field (CSetupPage::Field::lockCode).getText(), "abcd");
    EXPECT_EQ (amp->getLockCode(), 0x64636261);

    // Unlocking: the amplifier answers "/lock" 0, which clears the field.
    click (page->button (CSetupPage::Button::unlock));
    ASSERT_TRUE (pumpUntil ([&] { return oscSession->queuedCount() == 0; }, 3000));
    EXPECT_EQ (page->field (CSetupPage::Field::lockCode).getText(), "");
    EXPECT_TRUE (page->button (CSetupPage::Button::unlock).getToggleState());
    EXPECT_FALSE (page->button (CSetupPage::Button::lock).getToggleState());
    EXPECT_EQ (amp->getLockCode(), 0);
}

// The amplifier's answers carry its code, but the field only ever holds what
// the user typed: a wrong code is refused in words and the field emptied, and
// a reconnect to a locked amplifier leaves the field empty.
TEST_F (SetupFixture, TheLockNeverGivesItsCodeAway)
{
    goOnline();
    auto& code = page->field (CSetupPage::Field::lockCode);
    // Types a code, clicks the given button and waits for the exchange to end. The extra pumping
    // lets anything still posted to the message loop run before the dialogs are checked. The
    // lambda has to return void because ASSERT_TRUE leaves it with a plain return.
    const auto tryCode = [&] (const char* text, CSetupPage::Button which) {
        code.setText (text, false);
        click (page->button (which));
        ASSERT_TRUE (pumpUntil ([&] { return oscSession->queuedCount() == 0; }, 3000));
        pumpMessages (20);
    };
    const int code1234 = '1' | '2' << 8 | '3' << 16 | '4' << 24;
    tryCode ("1234", CSetupPage::Button::lock);
    ASSERT_EQ (amp->getLockCode(), code1234);
    EXPECT_TRUE (dialogs.messages.isEmpty());

    tryCode ("0000", CSetupPage::Button::unlock);
    EXPECT_EQ (amp->getLockCode(), code1234);
    EXPECT_TRUE (page->button (CSetupPage::Button::lock).getToggleState());
    EXPECT_EQ (code.getText(), "");
    EXPECT_EQ (dialogs.messages,
               juce::StringArray { "Unlock Amplifier... | The amplifier did not accept the code; it stays locked" });
    // A second Unlock with the field as it was left sends nothing.
    click (page->button (CSetupPage::Button::unlock));
    // The refusal emptied the field, and an empty field is no complete code, so there is nothing
    // to send and no second refusal.
    EXPECT_EQ (oscSession->queuedCount(), 0);
    EXPECT_EQ (amp->getLockCode(), code1234);

    // Connecting again to the locked amplifier: the state shows, the code does not.
    click (page->button (CSetupPage::Button::connect));
    ASSERT_TRUE (page->isOffline());
    // answerOk is still true from goOnline(), so the connection question is accepted without
    // further scripting.
    oscSession->requestReconnect();
    ASSERT_TRUE (pumpUntil ([&] { return ! page->isOffline(); }, 5000));
    ASSERT_TRUE (pumpUntil ([&] { return oscSession->queuedCount() == 0; }, 5000));
    EXPECT_TRUE (page->button (CSetupPage::Button::lock).getToggleState());
    EXPECT_EQ (code.getText(), "");
    click (page->button (CSetupPage::Button::unlock));
    EXPECT_EQ (amp->getLockCode(), code1234);

    // The right code unlocks, without a word.
    dialogs.messages.clear();
    tryCode ("1234", CSetupPage::Button::unlock);
    EXPECT_EQ (amp->getLockCode(), 0);
    EXPECT_TRUE (page->button (CSetupPage::Button::unlock).getToggleState());
    EXPECT_TRUE (dialogs.messages.isEmpty());

    // Lock and a wrong Unlock sent together: the lock's answer is no refusal;
    // the unlock's is, once.
    holdQueue();
    // Each click takes the code that is in the field at that moment, so the held queue gets a lock
    // with 1234 and then an unlock with 9999. Both answers report a locked amplifier. The page
    // must tie each answer to its request, or it would show two refusals or none.
    code.setText ("1234", false);
    click (page->button (CSetupPage::Button::lock));
    code.setText ("9999", false);
    click (page->button (CSetupPage::Button::unlock));
    oscSession->setOnlineState (1);
    ASSERT_TRUE (pumpUntil ([&] { return oscSession->queuedCount() == 0; }, 3000));
    pumpMessages (20);
    EXPECT_EQ (amp->getLockCode(), code1234);
    EXPECT_EQ (dialogs.messages,
               juce::StringArray { "Unlock Amplifier... | The amplifier did not accept the code; it stays locked" });

    // An unlock whose answer never came (the session went offline first)
    // makes no later answer a refusal.
    holdQueue();
    code.setText ("9999", false);
    click (page->button (CSetupPage::Button::unlock));
    // Goes offline while the unlock is still waiting in the held queue. Its pending state must end
    // with the connection: otherwise the answer to the later Lock, which also reports a locked
    // amplifier, would be taken for the refusal of this unlock.
    click (page->button (CSetupPage::Button::connect));
    ASSERT_TRUE (page->isOffline());
    oscSession->requestReconnect();
    ASSERT_TRUE (pumpUntil ([&] { return ! page->isOffline(); }, 5000));
    ASSERT_TRUE (pumpUntil ([&] { return oscSession->queuedCount() == 0; }, 5000));
    dialogs.messages.clear();
    tryCode ("1234", CSetupPage::Button::lock);
    EXPECT_TRUE (dialogs.messages.isEmpty());
}

TEST_F (SetupFixture, OfflineButtonsSendNothing)
{
    goOnline();
    oscSession->enterOffline();
    pumpMessages (50); // the surface's own reaction to going offline (the model's load boxes) settles first
    oscSession->setActive (true); // even an active queue gets nothing from an offline page
    holdQueue();
    page->field (CSetupPage::Field::lockCode).setText ("abcd", false);
    // The synchronous notification runs the toggle's listeners before the call returns, so row 4
    // is already selected when the buttons are clicked.
    page->presetToggle (4).setToggleState (true, juce::sendNotificationSync);
    // A four-character code is typed and a writable preset is selected, so being offline is the
    // only reason left for these buttons to do nothing. No dialog may appear either.
    for (auto* b : { &page->button (CSetupPage::Button::lock), &page->button (CSetupPage::Button::unlock), &page->button (CSetupPage::Button::rename), &page->button (CSetupPage::Button::recall), &page->button (CSetupPage::Button::store) })
        click (*b);
    EXPECT_EQ (oscSession->queuedCount(), 0);
    EXPECT_TRUE (dialogs.messages.isEmpty());
}

TEST_F (SetupFixture, SessionCallsChangeThePage)
{
    // "/info" with another model than 1 or 2 changes nothing.
    page->showConnected ("OTHER", 0);
    page->showConnected ("OTHER", 3);
    EXPECT_EQ (page->shownModel(), 3);
    EXPECT_EQ (page->shownDeviceName(), "");
    EXPECT_EQ (page->label (CSetupPage::Text::status).getText(), "- offline -");
    page->showConnected ("BIG", 2);
    EXPECT_EQ (page->shownModel(), 2);
    EXPECT_EQ (page->label (CSetupPage::Text::status).getText(), "TZV3000");
    EXPECT_EQ (page->field (CSetupPage::Field::ampName).getText(), "BIG");

    // The number selects the target: 0 is the name field and 1 to 20 are rows 0 to 19. 21 and -1
    // lie just outside that range and must leave every row and the field alone.
    page->setPresetName (21, "nope");
    page->setPresetName (-1, "nope");
    for (int row = 0; row < 20; ++row)
        EXPECT_EQ (page->presetRowName (row).getText(), "");
    EXPECT_EQ (page->field (CSetupPage::Field::presetName).getText(), "");
    page->setPresetName (0, "zero");
    EXPECT_EQ (page->field (CSetupPage::Field::presetName).getText(), "zero");
    page->setPresetName (20, "last");
    EXPECT_EQ (page->presetRowName (19).getText(), "last");

    page->presetStored (0, "kept");
    EXPECT_EQ (page->field (CSetupPage::Field::presetName).getText(), "kept");
    // Same numbering as setPresetName(): preset 3 lands in row 2.
    page->presetStored (3, "three");
    EXPECT_EQ (page->presetRowName (2).getText(), "three");

    // The amplifier's code never goes into the field: it keeps what was typed.
    page->field (CSetupPage::Field::lockCode).setText ("abcd", false);
    // This is "1234" packed lowest byte first. A page that unpacked the amplifier's code would now
    // show "1234" instead of the typed "abcd".
    page->setLockState (0x34333231);
    EXPECT_EQ (page->field (CSetupPage::Field::lockCode).getText(), "abcd");
    EXPECT_TRUE (page->button (CSetupPage::Button::lock).getToggleState());
    // Zero means unlocked, and this is the state that does empty the field.
    page->setLockState (0);
    EXPECT_EQ (page->field (CSetupPage::Field::lockCode).getText(), "");
    EXPECT_TRUE (page->button (CSetupPage::Button::unlock).getToggleState());

    page->setAmpName ("IGNORED"); // offline: the name field stays
    EXPECT_EQ (page->field (CSetupPage::Field::ampName).getText(), "BIG");
}

TEST_F (SetupFixture, AcceptingAnUnknownModelShowsNoModel)
{
    // A TZV1000 (model 0) is not shown by the page: the surface keeps "not connected".
    amp.reset();
    auto other = std::make_shared<VirtualAmplifier> (0, "SMALL");
    // goOnline() starts by waiting for a question. Clearing the list makes it wait for the
    // restarted program's question instead of finding an old one.
    dialogs.questions.clear();
    program.restart (other);
    // The restart built a new page, so the pointer taken in the constructor no longer applies.
    page = setupPage;
    goOnline();
    EXPECT_EQ (page->shownModel(), 3);
    EXPECT_EQ (window->getName(), " TZV Controller [not connected!]");
    const auto image = page->createComponentSnapshot (page->getLocalBounds());
    EXPECT_EQ (image.getPixelAt (150, 400).getARGB(), 0xff000000u); // no model picture
}

TEST_F (SetupFixture, AmplifierNameField)
{
    auto& field = page->field (CSetupPage::Field::ampName);
    field.setText ("", false);
    // insertTextAtCaret() passes through the editor's input filter, while setText() bypasses it.
    // Eleven characters go in and ten stay.
    field.insertTextAtCaret ("ABCDEFGHIJK");
    EXPECT_EQ (field.getText(), "ABCDEFGHIJ");
    field.setText ("", false);
    // The input has eleven characters, of which five are not allowed. That the final "f" survives
    // shows that they are removed before the limit of ten applies. The literal is split because
    // "\xa9f" would be read as a single hex escape.
    field.insertTextAtCaret (juce::String::fromUTF8 ("a/b\\c@d~e\xc3\xa9" "f"));
    EXPECT_EQ (field.getText(), "abcdef");
    EXPECT_EQ (page->field (CSetupPage::Field::lockCode).getTextToShowWhenEmpty(), "****");
    EXPECT_EQ (field.getExplicitFocusOrder(), 2);
    EXPECT_EQ (page->field (CSetupPage::Field::lockCode).getExplicitFocusOrder(), 4);
}

TEST_F (SetupFixture, RenameReachesTheAmplifier)
{
    goOnline();
    page->field (CSetupPage::Field::ampName).setText ("STAGE LEFT", false);
    const auto before = page->shownDeviceName();
    click (page->button (CSetupPage::Button::rename));
    // The page shows the new name a moment later, the message loop running meanwhile.
    EXPECT_EQ (page->shownDeviceName(), before);
    // Both conditions are needed, since the queue can be empty before the page has taken over the
    // new name.
    ASSERT_TRUE (pumpUntil ([&] { return oscSession->queuedCount() == 0 && page->shownDeviceName() == "STAGE LEFT"; }, 3000));
    EXPECT_EQ (amp->getName(), "STAGE LEFT");
}

TEST_F (SetupFixture, SaveAndOpenPresetFiles)
{
    // Indices count from 0 and addresses from 1: this band is "/channel/1/peq/3" in the file, the
    // address that the broken copy below changes.
    auto* band = rootNode->channels[0]->peq->bands[2];
    band->gain->setValue (-4.5f);
    rootNode->channels[1]->delay->del->setValue (3.21f);
    page->field (CSetupPage::Field::presetName).setText ("Hall", false);
    page->field (CSetupPage::Field::fileName).setText ("hall", false);

    const auto file = folder.getChildFile ("hall.tzv");
    // The scripted chooser gives this same file to Save and to Load.
    dialogs.fileToGive = file;
    click (page->button (CSetupPage::Button::save));
    EXPECT_EQ (dialogs.choosers[dialogs.choosers.size() - 1], "Save as preset file...");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().startsWith ("Hall\nBEGIN_OSC_DATA\n/ampmode s DUAL\n"));
    // A text snapshot of the whole tree, so the comparison after loading covers every preset value
    // and not just the two changed here.
    const auto saved = presetDataLines (*rootNode);

    // Change the tree, then open the file again: the same tree comes back.
    band->gain->setValue (6.0f);
    rootNode->channels[1]->delay->del->setValue (0.0f);
    page->field (CSetupPage::Field::presetName).setText ("", false);
    page->field (CSetupPage::Field::fileName).setText ("", false);
    click (page->button (CSetupPage::Button::load));
    EXPECT_EQ (dialogs.choosers[dialogs.choosers.size() - 1], "Please select the preset you want to load...");
    EXPECT_EQ (presetDataLines (*rootNode), saved);
    // Loading shows the file's full name with its extension, while the preset name comes from the
    // first line of the file.
    EXPECT_EQ (page->field (CSetupPage::Field::fileName).getText(), "hall.tzv");
    EXPECT_EQ (page->field (CSetupPage::Field::presetName).getText(), "Hall");
    EXPECT_TRUE (dialogs.messages.isEmpty());

    // A broken file shows the error and changes nothing.
    const auto broken = folder.getChildFile ("broken.tzv");
    // The good file with one address pointed at channel 7. The error has to quote that address,
    // and the tree and file name must stay as they were.
    broken.replaceWithText (file.loadFileAsString().replace ("/channel/1/peq/3", "/channel/7/peq/3"));
    band->gain->setValue (1.0f);
    const auto before = presetDataLines (*rootNode);
    dialogs.fileToGive = broken;
    click (page->button (CSetupPage::Button::load));
    ASSERT_EQ (dialogs.messages.size(), 1);
    EXPECT_TRUE (dialogs.messages[0].startsWith ("Failed to open file... | "));
    EXPECT_TRUE (dialogs.messages[0].contains ("/channel/7/peq/3"));
    EXPECT_EQ (presetDataLines (*rootNode), before);
    EXPECT_EQ (page->field (CSetupPage::Field::fileName).getText(), "hall.tzv");

    // A chooser answer that is no file.
    dialogs.fileToGive = folder;
    click (page->button (CSetupPage::Button::load));
    EXPECT_EQ (dialogs.messages[dialogs.messages.size() - 1], "Failed to open file... | This wasn't a valid file...");
    click (page->button (CSetupPage::Button::save));
    EXPECT_EQ (dialogs.messages[dialogs.messages.size() - 1], "Failed to save file... | This wasn't a valid file...");

    // Cancelling does nothing.
    dialogs.chooserCancels = true;
    const int shown = dialogs.messages.size();
    click (page->button (CSetupPage::Button::load));
    click (page->button (CSetupPage::Button::save));
    EXPECT_EQ (dialogs.messages.size(), shown);
}

TEST_F (SetupFixture, OpeningAPresetWhileOnlineSendsIt)
{
    goOnline();
    const auto file = folder.getChildFile ("loud.tzv");
    // The search text must match the built-in settings exactly, including the two spaces before
    // the number. Otherwise nothing is replaced and the +6.0 checks below fail.
    file.replaceWithText (juce::String (builtinSettingsText).replace ("/channel/1/xover/gain f  +0.0", "/channel/1/xover/gain f  +6.0"));
    dialogs.fileToGive = file;
    click (page->button (CSetupPage::Button::load));
    ASSERT_TRUE (pumpUntil ([&] { return oscSession->queuedCount() == 0; }, 5000));
    EXPECT_TRUE (amp->stateLines().contains ("/channel/1/xover/gain f  +6.0"));
    EXPECT_FLOAT_EQ (rootNode->channels[0]->xover->gain->gain->getValue(), 6.0f);
}

TEST_F (SetupFixture, ReturnAndFocusInTheEditors)
{
    goOnline();
    // Return in the amplifier name field renames the amplifier and selects the text.
    page->field (CSetupPage::Field::ampName).setText ("FRONT", false);
    // Calls the listener method directly, so the test needs neither keyboard focus nor a real key
    // press. The selection 0 to 5 is the whole of "FRONT".
    page->textEditorReturnKeyPressed (page->field (CSetupPage::Field::ampName));
    EXPECT_EQ (page->field (CSetupPage::Field::ampName).getHighlightedRegion(), juce::Range<int> (0, 5));
    ASSERT_TRUE (pumpUntil ([&] { return oscSession->queuedCount() == 0 && amp->getName() == "FRONT"; }, 3000));

    // Return elsewhere only selects; losing the focus moves the caret home.
    page->field (CSetupPage::Field::fileName).setText ("show.tzv", false);
    page->textEditorReturnKeyPressed (page->field (CSetupPage::Field::fileName));
    EXPECT_EQ (page->field (CSetupPage::Field::fileName).getHighlightedRegion(), juce::Range<int> (0, 8));
    page->textEditorFocusLost (page->field (CSetupPage::Field::fileName));
    EXPECT_TRUE (page->field (CSetupPage::Field::fileName).getHighlightedRegion().isEmpty());
    EXPECT_EQ (page->field (CSetupPage::Field::fileName).getCaretPosition(), 0);
}

//==============================================================================
namespace
{
// An amplifier that is present but can't be opened (for the reason given), or none at all.
struct RefusingPlatform : HidPlatform
{
    // Both answers are fixed at construction, so each case needs its own instance. open() fails
    // whatever enumerate() lists, and the refusal is reported even when no amplifier is present.
    // The second case uses this to check that absence takes priority over the permission reason.
    RefusingPlatform (bool amplifierPresent, OpenRefusal why) : present (amplifierPresent), refusal (why) {}
    std::vector<std::string> enumerate() override
    {
        return present ? std::vector<std::string> { "1-1:1.0" } : std::vector<std::string> {};
    }
    std::unique_ptr<HidDevice> open (const std::string&) override { return nullptr; }
    OpenRefusal lastRefusal() const override { return refusal; }
    const bool present;
    const OpenRefusal refusal;
};
} // namespace

TEST (SetupPageGuide, SaysWhetherTheAmplifierIsMissingOrMayNotBeOpened)
{
    const struct
    {
        bool present;
        OpenRefusal refusal;
        const char* says;
        const char* never;
    } cases[] = {
        { true, OpenRefusal::noPermission,
          "An amplifier was found, but this user may not open it. Install the tzv-controller package",
          "No amplifier found" },
        { false, OpenRefusal::noPermission, "No amplifier found on USB: is it plugged in and switched on?",
          "may not open" },
        { true, OpenRefusal::other, "An amplifier was found, but it could not be opened: is another program using it?",
          "may not open" },
    };
    for (const auto& c : cases)
    {
        // The tree must exist before surface, which takes *rootNode, and must outlive it. Locals
        // are destroyed in reverse order, so surface goes first, then the window it points to,
        // then the tree.
        ScopedRootTree tree;
        juce::DocumentWindow window ("w", juce::Colours::black, 0, false);
        RemoteControl surface (&window, *rootNode, std::make_unique<RefusingPlatform> (c.present, c.refusal));
        ASSERT_NE (setupPage, nullptr);
        // The text appears only after the search has run, so it is polled for. says is the
        // expected beginning, and never is a fragment from a different case that must not appear.
        // As an EXPECT, a failure here still lets the remaining cases run.
        EXPECT_TRUE (pumpUntil ([&] { return setupPage->label (CSetupPage::Text::search).getText().startsWith (c.says); }, 3000))
            << setupPage->label (CSetupPage::Text::search).getText();
        EXPECT_FALSE (setupPage->label (CSetupPage::Text::search).getText().contains (c.never));
        // isVisible() reads the label's own flag, so it works although the window was never put on
        // the desktop.
        EXPECT_TRUE (setupPage->label (CSetupPage::Text::search).isVisible());
        // The line sits inside the page, below the guide's last step.
        EXPECT_TRUE (setupPage->getLocalBounds().contains (setupPage->label (CSetupPage::Text::search).getBounds()));
        // The sum is 104 + 190 + 90 + 24 = 408, so the label must start at y 408 or lower down.
        EXPECT_GE (setupPage->label (CSetupPage::Text::search).getY(), 104 + 190 + 3 * 30 + 24);
    }
}
