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

class JuceDialogs : public Dialogs
{
public:
    bool askOkCancel (DialogIcon icon, const juce::String& title, const juce::String& message,
                      const juce::String& okText, const juce::String& cancelText) override
    {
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
        box->setSelectedItemIndex (0, juce::dontSendNotification);
        window.addButton (okText, 1, juce::KeyPress (juce::KeyPress::returnKey));
        window.runModalLoop();
        return juce::jmax (0, box->getSelectedItemIndex());
    }

    Choice chooseFileToOpen (const juce::String& title, const juce::File& start, const juce::String& pattern,
                             juce::File& file) override
    {
        juce::FileChooser chooser (title, start, pattern);
        if (! chooser.browseForFileToOpen())
            return Choice::cancelled;
        file = chooser.getResult();
        return Choice::picked;
    }

    Choice chooseFileToSave (const juce::String& title, const juce::File& start, const juce::String& pattern,
                             juce::File& file) override
    {
        juce::FileChooser chooser (title, start, pattern);
        if (! chooser.browseForFileToSave (true))
            return Choice::cancelled;
        file = chooser.getResult();
        return Choice::picked;
    }
};

Dialogs* installed = nullptr;
} // namespace

Dialogs& dialogs()
{
    static JuceDialogs juceDialogs;
    return installed != nullptr ? *installed : juceDialogs;
}

Dialogs* setDialogs (Dialogs* replacement)
{
    auto* previous = installed;
    installed = replacement;
    return previous;
}
