// Hands JUCE the window-system events that Xlib has read ahead: without it a
// click, a key or an expose could wait unhandled until the X server sends
// something else.
#pragma once

#include <juce_events/juce_events.h>

class XEventDrain : private juce::Timer
{
public:
    /** Finds the X connection among the message loop's descriptors; watches it
        every few milliseconds while there is one. */
    XEventDrain();
    ~XEventDrain() override;

    /** Whether the X connection was found (there is none without a window system). */
    bool watching() const noexcept { return connection >= 0; }

    /** Lets JUCE handle what Xlib holds in its queue now; the timer does this too. */
    void drain();

private:
    void timerCallback() override;

    int connection = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XEventDrain)
};
