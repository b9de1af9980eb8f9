#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class RemoteControl : public juce::Component
{
public:
    explicit RemoteControl (juce::DocumentWindow* owner);
    ~RemoteControl() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::DocumentWindow* ownerWindow;
};
