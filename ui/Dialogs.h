// Every question, message box and file chooser of the program goes through
// here: JUCE's boxes in the program, scripted answers in tests and tools.
// Every box is asynchronous: the call returns at once and the answer comes
// to a callback when the box closes (the message loop keeps sleeping while
// a box is open). Whoever asks must check that it still exists when the
// answer comes (a `juce::Component::SafePointer` or the like).
#pragma once

#include "link/SessionPrompts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

enum class DialogIcon
{
    none,
    info,
    warning,
    question
};

class Dialogs
{
public:
    virtual ~Dialogs() = default;

    // An OK/Cancel question; `answered` gets true for the OK button.
    virtual void askOkCancel (DialogIcon icon, const juce::String& title, const juce::String& message,
                              const juce::String& okText, const juce::String& cancelText,
                              std::function<void (bool)> answered) = 0;
    // A message with one button; `closed` (if any) is called once it is closed.
    virtual void showMessage (DialogIcon icon, const juce::String& title, const juce::String& message,
                              const juce::String& buttonText, std::function<void()> closed = nullptr) = 0;

    // Asks which one of several items; `chosen` gets the index of the one
    // chosen (the first unless another is picked).
    virtual void chooseOne (DialogIcon icon, const juce::String& title, const juce::String& message,
                            const juce::StringArray& items, const juce::String& okText,
                            std::function<void (int)> chosen)
    {
        if (chosen != nullptr)
            chosen (0);
    }

    // Unsaved changes: "Save", "Discard" or "Cancel". The answer comes
    // through `answered`, once, after the box has closed (Cancel when the
    // box goes away otherwise).
    enum class SaveChoice { save, discard, cancel };
    virtual void askSaveDiscardCancel (const juce::String& title, const juce::String& message,
                                       std::function<void (SaveChoice)> answered) = 0;

    enum class Choice { picked, cancelled };
    // Asks for a file to open or a file to save; `chosen` gets the file
    // when one was picked.
    using FileChosen = std::function<void (Choice, const juce::File&)>;
    virtual void chooseFileToOpen (const juce::String& title, const juce::File& start, const juce::String& pattern,
                                   FileChosen chosen) = 0;
    virtual void chooseFileToSave (const juce::String& title, const juce::File& start, const juce::String& pattern,
                                   FileChosen chosen) = 0;
};

// JUCE's own boxes.
std::unique_ptr<Dialogs> makeJuceDialogs();

// Every box once: while a question or message is open, the same question or
// message again (its cause repeating: a second "/info", a second lost-link
// report) shows nothing more. A repeated question counts as not answered
// (a question answers "Cancel" at once), so its cause does nothing; the open
// box answers for it. The boxes themselves are those `target` gives at the
// moment of asking.
class OneOfEachDialogs : public Dialogs
{
public:
    explicit OneOfEachDialogs (std::function<Dialogs&()> target);

    void askOkCancel (DialogIcon icon, const juce::String& title, const juce::String& message, const juce::String& okText,
                      const juce::String& cancelText, std::function<void (bool)> answered) override;
    void showMessage (DialogIcon icon, const juce::String& title, const juce::String& message,
                      const juce::String& buttonText, std::function<void()> closed) override;
    void chooseOne (DialogIcon icon, const juce::String& title, const juce::String& message, const juce::StringArray& items,
                    const juce::String& okText, std::function<void (int)> chosen) override;
    void askSaveDiscardCancel (const juce::String& title, const juce::String& message,
                               std::function<void (SaveChoice)> answered) override;
    void chooseFileToOpen (const juce::String& title, const juce::File& start, const juce::String& pattern,
                           FileChosen chosen) override;
    void chooseFileToSave (const juce::String& title, const juce::File& start, const juce::String& pattern,
                           FileChosen chosen) override;

    // The boxes of dialogs that were replaced close with them.
    void forgetOpenBoxes() { open.clear(); }

private:
    std::function<Dialogs&()> target;
    // The boxes open now, by title and message.
    juce::StringArray open;
};

// The session's questions and news as boxes of the given dialogs.
class DialogPrompts : public SessionPrompts
{
public:
    explicit DialogPrompts (Dialogs& dialogs);
    void acceptConnection (std::function<void (bool)> answer) override;
    void linkLost() override;

private:
    Dialogs& dialogs;
};
