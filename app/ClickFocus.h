// A click into a text field gives it the keyboard focus, even right after a
// drop-down list or another pop-up window closed: the window then takes the
// focus back a moment later and hands it to the control that had it before
// the list opened, unless the clicked field asks again once it may.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ClickFocus : private juce::MouseListener, private juce::Timer
{
public:
    // Watches the clicks on every component inside `area`.
    explicit ClickFocus (juce::Component& area);
    ~ClickFocus() override;

    // How long after a click the field keeps asking for the focus.
    static constexpr int askingMs = 600;

private:
    void mouseDown (const juce::MouseEvent& e) override;
    void timerCallback() override;

    juce::Component& area;
    juce::Component::SafePointer<juce::TextEditor> clicked;
    juce::uint32 askUntil = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickFocus)
};
