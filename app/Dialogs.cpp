/*
 * Sends the program's boxes through one OneOfEach object, which holds back a repeat of a question
 * or message that is still open and hands the rest to the installed Dialogs, or to JuceDialogs
 * when none is installed. The receiver is looked up at each call, so setDialogs also takes effect
 * for code that already holds the reference from dialogs(). Open boxes are known by title and
 * message together, in one list that the questions and messages share. The session's prompts take
 * the same route.
 */
#include "app/Dialogs.h"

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

// These boxes block until they are answered, except askSaveDiscardCancel, which returns at once
// and answers through its callback.
class JuceDialogs : public Dialogs
{
public:
    bool askOkCancel (DialogIcon icon, const juce::String& title, const juce::String& message,
                      const juce::String& okText, const juce::String& cancelText) override
    {
        // With no callback given, JUCE runs a modal loop here and returns the answer. Messages are
        // still handled during that loop, so the same question can be asked again before this call
        // returns; OneOfEach catches that.
        return juce::AlertWindow::showOkCancelBox (iconType (icon), title, message, okText, cancelText, nullptr, nullptr);
    }

    void showMessage (DialogIcon icon, const juce::String& title, const juce::String& message,
                      const juce::String& buttonText) override
    {
        juce::AlertWindow::showMessageBox (iconType (icon), title, message, buttonText);
    }

    int chooseOne (DialogIcon icon, const juce::String& title, const juce::String& message,
                   const juce::StringArray& items, const juce::String& okText) override
    {
        juce::AlertWindow window (title, message, iconType (icon));
        window.addComboBox ("choice", items);
        auto* box = window.getComboBoxComponent ("choice");
        // The first item is selected beforehand, so closing the box without picking gives 0.
        box->setSelectedItemIndex (0, juce::dontSendNotification);
        window.addButton (okText, 1, juce::KeyPress (juce::KeyPress::returnKey));
        window.runModalLoop();
        // The modal loop's result is not used: whichever item is selected counts, however the box
        // was closed. jmax turns the -1 of an empty selection into 0, so an empty list also
        // returns 0.
        return juce::jmax (0, box->getSelectedItemIndex());
    }

    void askSaveDiscardCancel (const juce::String& title, const juce::String& message,
                               std::function<void (SaveChoice)> answered) override
    {
        // The program's look makes the box: "Save" (Return) answers 1,
        // "Discard" 2 and "Cancel" (Escape) 0. "Discard" also takes the D key.
        auto* box = juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (
            title, message, "Save", "Discard", "Cancel", juce::MessageBoxIconType::QuestionIcon, 3, nullptr);
        // The button is found by its text, which must stay the same as the "Discard" passed above;
        // otherwise the D key is never attached.
        for (auto* child : box->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == "Discard")
                button->addShortcut (juce::KeyPress ('d'));
        // Returns at once. The last argument makes JUCE delete the box when it is dismissed, so
        // nothing here owns it, and the callback keeps its own copy of answered because this
        // method has long returned by then. Every result other than 1 or 2 counts as Cancel.
        box->enterModalState (true, juce::ModalCallbackFunction::create ([answered] (int result) {
                                  if (answered != nullptr)
                                      answered (result == 1 ? SaveChoice::save
                                                            : (result == 2 ? SaveChoice::discard : SaveChoice::cancel));
                              }),
                              true);
    }

    Choice chooseFileToOpen (const juce::String& title, const juce::File& start, const juce::String& pattern,
                             juce::File& file) override
    {
        juce::FileChooser chooser (title, start, pattern);
        // On cancel, file keeps the value the caller gave it.
        if (! chooser.browseForFileToOpen())
            return Choice::cancelled;
        file = chooser.getResult();
        return Choice::picked;
    }

    Choice chooseFileToSave (const juce::String& title, const juce::File& start, const juce::String& pattern,
                             juce::File& file) override
    {
        juce::FileChooser chooser (title, start, pattern);
        // The argument true makes the chooser warn before an existing file is overwritten.
        if (! chooser.browseForFileToSave (true))
            return Choice::cancelled;
        file = chooser.getResult();
        return Choice::picked;
    }
};

// Not owned: whoever installs a Dialogs keeps it alive until another pointer, or nullptr, has
// taken its place.
Dialogs* installed = nullptr;

// Every box once: while a question or message is open, the same question or
// message again (its cause repeating: a second "/info", a second lost-link
// report) shows nothing more. A repeated question counts as not answered,
// so its cause does nothing; the open box answers for it.
class OneOfEach : public Dialogs
{
public:
    bool askOkCancel (DialogIcon icon, const juce::String& title, const juce::String& message,
                      const juce::String& okText, const juce::String& cancelText) override
    {
        // box lives until the method returns, so the mark covers the whole blocking call. A repeat
        // finds the key, skips the target and returns false, the same as Cancel.
        const Open box (*this, title, message);
        return box.first && target().askOkCancel (icon, title, message, okText, cancelText);
    }

    void showMessage (DialogIcon icon, const juce::String& title, const juce::String& message,
                      const juce::String& buttonText) override
    {
        const Open box (*this, title, message);
        if (box.first)
            target().showMessage (icon, title, message, buttonText);
    }

    int chooseOne (DialogIcon icon, const juce::String& title, const juce::String& message,
                   const juce::StringArray& items, const juce::String& okText) override
    {
        return target().chooseOne (icon, title, message, items, okText);
    }

    void askSaveDiscardCancel (const juce::String& title, const juce::String& message,
                               std::function<void (SaveChoice)> answered) override
    {
        // While the same question is open, asking again answers Cancel.
        const auto key = title + "\n" + message;
        if (open.contains (key))
        {
            if (answered != nullptr)
                answered (SaveChoice::cancel);
            return;
        }
        // Marked before the target is called, because a replacement may answer inside the call.
        // Were the key added afterwards, its removal would already have run, and the question
        // would answer Cancel from then on.
        open.add (key);
        target().askSaveDiscardCancel (title, message, [this, key, answered] (SaveChoice choice) {
            // Unmarked before the answer is passed on, so that answered may ask the same question
            // again and get a real box.
            open.removeString (key);
            if (answered != nullptr)
                answered (choice);
        });
    }

    Choice chooseFileToOpen (const juce::String& title, const juce::File& start, const juce::String& pattern,
                             juce::File& file) override
    {
        return target().chooseFileToOpen (title, start, pattern, file);
    }

    Choice chooseFileToSave (const juce::String& title, const juce::File& start, const juce::String& pattern,
                             juce::File& file) override
    {
        return target().chooseFileToSave (title, start, pattern, file);
    }

private:
    static Dialogs& target()
    {
        static JuceDialogs juceDialogs;
        return installed != nullptr ? *installed : juceDialogs;
    }

    // Marks a box open for as long as it lives; first is false when the same
    // box was open already.
    struct Open
    {
        Open (OneOfEach& o, const juce::String& title, const juce::String& message)
            : owner (o), key (title + "\n" + message), first (! owner.open.contains (key))
        {
            if (first)
                owner.open.add (key);
        }
        ~Open()
        {
            // Only the instance that added the key removes it. A repeat that ends while the first
            // box is still up must not unmark it.
            if (first)
                owner.open.removeString (key);
        }
        // The order of these members matters: first is initialised from owner and key, so it has
        // to be declared after both.
        OneOfEach& owner;
        const juce::String key;
        const bool first;
    };

    juce::StringArray open;
};
} // namespace

Dialogs& dialogs()
{
    static OneOfEach oneOfEach;
    return oneOfEach;
}

// A returned nullptr means JUCE's boxes were in use; passing the returned value back later
// restores the earlier state in either case.
Dialogs* setDialogs (Dialogs* replacement)
{
    auto* previous = installed;
    installed = replacement;
    return previous;
}

namespace
{
// Asks through dialogs() rather than JUCE directly, so an installed replacement also answers for
// the session.
class DialogPrompts : public SessionPrompts
{
public:
    bool acceptConnection() override
    {
        return dialogs().askOkCancel (DialogIcon::question, "VIVirizav amplifier connected",
                                      "Connect to device and lose current settings?", "Connect", "Cancel");
    }
    void linkLost() override
    {
        dialogs().showMessage (DialogIcon::warning, "USB connection error!", "Device will be disconnected", "Ok");
    }
};
} // namespace

SessionPrompts& dialogPrompts()
{
    static DialogPrompts prompts;
    return prompts;
}
