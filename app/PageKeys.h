// The page keys of the window: Ctrl+1 to Ctrl+5 show the pages, Ctrl+Tab
// the next one and Ctrl+Shift+Tab the one before; the shown page's first
// control takes the keyboard focus. Tab and Shift+Tab while nothing inside
// the window has the focus start at the shown page's first or last control.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PageKeys : private juce::KeyListener
{
public:
    // The keys reach the tabs' pages from the surface and, while nothing
    // inside has the focus, from the window (may be null).
    PageKeys (juce::TabbedComponent& tabs, juce::Component& surface, juce::Component* window);
    ~PageKeys() override;

    // Shows a page (0..4) and focuses its first control.
    void showPage (int index);

private:
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

    juce::TabbedComponent& tabs;
    juce::Component& surface;
    juce::Component::SafePointer<juce::Component> window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageKeys)
};
