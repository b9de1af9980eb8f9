/*
 * Shows the program's message, question, choice and file boxes without blocking: a call returns
 * while its box is still open, and the answer comes later through the function passed in.
 * JuceDialogs builds the JUCE windows, and its message, question and choice boxes go through
 * openBox, which also hides them, deletes them and gives the focus back. OneOfEachDialogs stands
 * in front of another Dialogs and keeps a list of the questions and messages now open, so that a
 * repeated one opens no second box. DialogPrompts puts fixed wording on top of whichever Dialogs
 * it is given.
 */
#include "ui/Dialogs.h"

namespace
{
juce::MessageBoxIconType iconType (DialogIcon icon)
{
    switch (icon)
    {
        case DialogIcon::info: return juce::MessageBoxIconType::InfoIcon;
        case DialogIcon::warning: return juce::MessageBoxIconType::WarningIcon;
        case DialogIcon::question: return juce::MessageBoxIconType::QuestionIcon;
        case DialogIcon::none:
        default: return juce::MessageBoxIconType::NoIcon;
    }
}

// Opens a box modally, without a loop of its own; `closed` gets the return
// value of the button that closed it. A closed box is hidden at once and
// deleted a moment later, as long as a box lived on under a modal loop: the
// release of the key that closed it (Return, Escape) must still reach the
// program, which would otherwise take that key as held down.
// The keyboard focus goes back where it was before the box opened.
void openBox (juce::AlertWindow* box, std::function<void (int)> closed)
{
    // Taken before the box opens, because entering the modal state moves the focus to the box. The
    // SafePointer turns null if that component is deleted in the meantime.
    juce::Component::SafePointer<juce::Component> focused (juce::Component::getCurrentlyFocusedComponent());
    // The last argument, false, tells JUCE not to delete the box when it is dismissed; the
    // callback does that itself.
    box->enterModalState (true, juce::ModalCallbackFunction::create ([box, focused, closed = std::move (closed)] (int result) {
                              box->setVisible (false);
                              // The timer fires from the message loop, so the box still exists
                              // when `closed` runs below, and chooseOne relies on that to read its
                              // list.
                              juce::Timer::callAfterDelay (250, [box] { delete box; });
                              // The focus is given back before `closed` runs, so a further box
                              // opened from there remembers the right component.
                              if (focused != nullptr && focused->isShowing())
                                  focused->grabKeyboardFocus();
                              if (closed != nullptr)
                                  closed (result);
                          }),
                          false);
}

// A box drawn by the program's look, with one or two buttons.
juce::AlertWindow* lookBox (DialogIcon icon, const juce::String& title, const juce::String& message,
                            const juce::String& button1, const juce::String& button2 = {})
{
    auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
    // An empty second text asks for a single button. The caller gets a bare pointer and hands it
    // to openBox, which sees to its deletion.
    return look.createAlertWindow (title, message, button1, button2, {}, iconType (icon), button2.isEmpty() ? 1 : 2,
                                   nullptr);
}

// Keeps no state of its own: what an open box needs travels in the lambdas it was opened with.
class JuceDialogs : public Dialogs
{
public:
    void askOkCancel (DialogIcon icon, const juce::String& title, const juce::String& message,
                      const juce::String& okText, const juce::String& cancelText,
                      std::function<void (bool)> answered) override
    {
        openBox (lookBox (icon, title, message, okText, cancelText), [answered] (int button) {
            // Only the value 1, the first button, counts as yes; 0 becomes false.
            if (answered != nullptr)
                answered (button == 1);
        });
    }

    void showMessage (DialogIcon icon, const juce::String& title, const juce::String& message,
                      const juce::String& buttonText, std::function<void()> closed) override
    {
        openBox (lookBox (icon, title, message, buttonText), [closed] (int) {
            if (closed != nullptr)
                closed();
        });
    }

    void chooseOne (DialogIcon icon, const juce::String& title, const juce::String& message,
                    const juce::StringArray& items, const juce::String& okText,
                    std::function<void (int)> chosen) override
    {
        // Built directly rather than by the look, since it needs a combo box added to it.
        auto* window = new juce::AlertWindow (title, message, iconType (icon));
        window->addComboBox ("choice", items);
        auto* box = window->getComboBoxComponent ("choice");
        box->setSelectedItemIndex (0, juce::dontSendNotification);
        window->addButton (okText, 1, juce::KeyPress (juce::KeyPress::returnKey));
        // The box is still there when it is closed: its choice is read then.
        openBox (window, [box, chosen] (int) {
            // The button value is ignored, so closing the box by whatever means reports the
            // current selection. With an empty list the index is -1, which jmax turns into 0.
            if (chosen != nullptr)
                chosen (juce::jmax (0, box->getSelectedItemIndex()));
        });
    }

    void askSaveDiscardCancel (const juce::String& title, const juce::String& message,
                               std::function<void (SaveChoice)> answered) override
    {
        // The program's look makes the box: "Save" (Return) answers 1,
        // "Discard" 2 and "Cancel" (Escape) 0. "Discard" also takes the D key.
        auto* box = juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (
            title, message, "Save", "Discard", "Cancel", juce::MessageBoxIconType::QuestionIcon, 3, nullptr);
        // The button is found by its caption, so the text compared here must stay equal to the one
        // passed above.
        for (auto* child : box->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == "Discard")
                button->addShortcut (juce::KeyPress ('d'));
        openBox (box, [answered] (int result) {
            // Every value other than 1 and 2 counts as cancel, so an unexpected result neither
            // saves nor discards.
            if (answered != nullptr)
                answered (result == 1 ? SaveChoice::save : (result == 2 ? SaveChoice::discard : SaveChoice::cancel));
        });
    }

    void chooseFileToOpen (const juce::String& title, const juce::File& start, const juce::String& pattern,
                           FileChosen chosen) override
    {
        launch (title, start, pattern, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                std::move (chosen));
    }

    void chooseFileToSave (const juce::String& title, const juce::File& start, const juce::String& pattern,
                           FileChosen chosen) override
    {
        launch (title, start, pattern,
                juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                    | juce::FileBrowserComponent::warnAboutOverwriting,
                std::move (chosen));
    }

private:
    // The chooser lives until its answer has been handed on; it is let go
    // from the message loop afterwards, not from inside its own callback.
    static void launch (const juce::String& title, const juce::File& start, const juce::String& pattern, int flags,
                        FileChosen chosen)
    {
        // Shared so that the callback can hold a reference too: the chooser then outlives this
        // method, which returns while the file box is still open.
        auto chooser = std::make_shared<juce::FileChooser> (title, start, pattern);
        auto* launched = chooser.get();
        launched->launchAsync (flags, [chooser, chosen] (const juce::FileChooser& done) mutable {
            const auto file = done.getResult();
            // `chosen` is called on cancelling as well, with an empty file.
            if (chosen != nullptr)
                chosen (file == juce::File() ? Choice::cancelled : Choice::picked, file);
            // Moving the pointer out takes the callback's own reference away, which is why the
            // lambda is mutable. The chooser goes when the message loop has run this empty
            // function and destroys it.
            juce::MessageManager::callAsync ([keep = std::move (chooser)] {});
        });
    }
};

} // namespace

// The caller owns the result and knows it only as Dialogs, since the class is local to this file.
std::unique_ptr<Dialogs> makeJuceDialogs()
{
    return std::make_unique<JuceDialogs>();
}

//==============================================================================
namespace
{
// The line break keeps the two parts apart: "ab" with "c" gives another key than "a" with "bc".
// Icon and button texts play no part.
juce::String keyOf (const juce::String& title, const juce::String& message)
{
    return title + "\n" + message;
}
} // namespace

// The function is called again for each box, so a change of the boxes in use takes effect with the
// next one.
OneOfEachDialogs::OneOfEachDialogs (std::function<Dialogs&()> boxesInUse) : target (std::move (boxesInUse)) {}

void OneOfEachDialogs::askOkCancel (DialogIcon icon, const juce::String& title, const juce::String& message,
                  const juce::String& okText, const juce::String& cancelText,
                  std::function<void (bool)> answered)
{
    const auto key = keyOf (title, message);
    // A repeat is answered false at once, before this call returns, and the first box stays open.
    if (open.contains (key))
    {
        if (answered != nullptr)
            answered (false);
        return;
    }
    open.add (key);
    target().askOkCancel (icon, title, message, okText, cancelText,
                          [this, key, answered = std::move (answered)] (bool yes) {
                              // Removed before the answer is passed on, so that the receiver can
                              // ask the same question again. The lambda holds `this`, so this
                              // object must outlive its open boxes.
                              open.removeString (key);
                              if (answered != nullptr)
                                  answered (yes);
                          });
}

// A repeat of an open message is dropped, and its `closed` is not called. The list is shared with
// the questions, so equal title and text match across the kinds of box.
void OneOfEachDialogs::showMessage (DialogIcon icon, const juce::String& title, const juce::String& message,
                  const juce::String& buttonText, std::function<void()> closed)
{
    const auto key = keyOf (title, message);
    if (open.contains (key))
        return;
    open.add (key);
    target().showMessage (icon, title, message, buttonText, [this, key, closed = std::move (closed)] {
        open.removeString (key);
        if (closed != nullptr)
            closed();
    });
}

void OneOfEachDialogs::chooseOne (DialogIcon icon, const juce::String& title, const juce::String& message,
                const juce::StringArray& items, const juce::String& okText,
                std::function<void (int)> chosen)
{
    // Passed straight on without a key, as are the two file choosers below, so repeats are not
    // held back here.
    target().chooseOne (icon, title, message, items, okText, std::move (chosen));
}

void OneOfEachDialogs::askSaveDiscardCancel (const juce::String& title, const juce::String& message,
                           std::function<void (SaveChoice)> answered)
{
    // While the same question is open, asking again answers Cancel.
    const auto key = keyOf (title, message);
    if (open.contains (key))
    {
        if (answered != nullptr)
            answered (SaveChoice::cancel);
        return;
    }
    // Added before the box is opened, so that the entry is already there to remove even if the
    // answer comes at once.
    open.add (key);
    target().askSaveDiscardCancel (title, message, [this, key, answered = std::move (answered)] (SaveChoice choice) {
        open.removeString (key);
        if (answered != nullptr)
            answered (choice);
    });
}

void OneOfEachDialogs::chooseFileToOpen (const juce::String& title, const juce::File& start, const juce::String& pattern,
                       FileChosen chosen)
{
    target().chooseFileToOpen (title, start, pattern, std::move (chosen));
}

void OneOfEachDialogs::chooseFileToSave (const juce::String& title, const juce::File& start, const juce::String& pattern,
                       FileChosen chosen)
{
    target().chooseFileToSave (title, start, pattern, std::move (chosen));
}

//==============================================================================
DialogPrompts::DialogPrompts (Dialogs& boxes) : dialogs (boxes) {}

// Answers true for "Connect" and false for "Cancel". Behind OneOfEachDialogs, a second request
// while the box is open gets false straight away.
void DialogPrompts::acceptConnection (std::function<void (bool)> answer)
{
    dialogs.askOkCancel (DialogIcon::question, "VIVirizav amplifier connected", "Connect to device and lose current settings?",
                         "Connect", "Cancel", std::move (answer));
}

// Only informs: no function is passed, so nothing of the caller's runs when the box closes. The
// wording is fixed, so behind OneOfEachDialogs repeated calls show one box at a time.
void DialogPrompts::linkLost()
{
    dialogs.showMessage (DialogIcon::warning, "USB connection error!", "Device will be disconnected", "Ok");
}
