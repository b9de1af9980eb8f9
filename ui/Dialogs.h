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

// The dialogs in use (JUCE's unless another was installed). A question or
// message box shows once at a time: asked again while it is open, it shows
// nothing more (a question then answers "Cancel" at once).
Dialogs& dialogs();
// Installs other dialogs (nullptr restores JUCE's); returns the previous ones.
Dialogs* setDialogs (Dialogs* replacement);

// The session's questions and news as the program's boxes, through the
// dialogs in use.
SessionPrompts& dialogPrompts();
