// Every question, message box and file chooser of the program goes through
// here: JUCE's boxes in the program, scripted answers in tests and tools.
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

    // An OK/Cancel question; true for the OK button.
    virtual bool askOkCancel (DialogIcon icon, const juce::String& title, const juce::String& message,
                              const juce::String& okText, const juce::String& cancelText) = 0;
    virtual void showMessage (DialogIcon icon, const juce::String& title, const juce::String& message,
                              const juce::String& buttonText) = 0;

    // Asks which one of several items; the index of the one chosen (the
    // first unless another is picked).
    virtual int chooseOne (DialogIcon icon, const juce::String& title, const juce::String& message,
                           const juce::StringArray& items, const juce::String& okText)
    {
        return 0;
    }

    // Unsaved changes: "Save", "Discard" or "Cancel". The answer comes
    // through `answered`, once, after the box has closed (Cancel when the
    // box goes away otherwise).
    enum class SaveChoice { save, discard, cancel };
    virtual void askSaveDiscardCancel (const juce::String& title, const juce::String& message,
                                       std::function<void (SaveChoice)> answered) = 0;

    enum class Choice { picked, cancelled };
    // Asks for a file to open or a file to save; `file` holds the answer when picked.
    virtual Choice chooseFileToOpen (const juce::String& title, const juce::File& start,
                                     const juce::String& pattern, juce::File& file) = 0;
    virtual Choice chooseFileToSave (const juce::String& title, const juce::File& start,
                                     const juce::String& pattern, juce::File& file) = 0;
};

// The dialogs in use (JUCE's unless another was installed). A question or
// message box shows once at a time: asked again while it is open, it shows
// nothing more (a question then answers "Cancel").
Dialogs& dialogs();
// Installs other dialogs (nullptr restores JUCE's); returns the previous ones.
Dialogs* setDialogs (Dialogs* replacement);

// The session's questions and news as the program's boxes, through the
// dialogs in use.
SessionPrompts& dialogPrompts();
