// Where the program's controls are on the screen, written to a file for the
// window tests (TZV_LAYOUT_FILE): they click what the program says is there,
// and wait for the state they need (the page in front, the focused control)
// instead of sleeping.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class LayoutReport : private juce::Timer,
                     private juce::MouseListener
{
public:
    /** Writes the report to the file now and again whenever it changes; the
        file goes when the report does (the program ends). */
    explicit LayoutReport (const juce::File& file);
    ~LayoutReport() override;

    /** The report of every window on the desktop, one line a named control
        that shows: its path (the names of its named ancestors and its own,
        joined by " > ", a name that siblings share with its place among them
        as "name[2]"), then its left, top, width and height in screen pixels
        and what it shows (a field's text, a button's "on" or "off" and
        "disabled" when it is, a knob's value), tab-separated; "page", the
        path of a tabbed component and its tab in front; "focus" and the
        focused control's path. */
    static juce::String describe();

    /** The last press the program took: "press", the pressed component's
        path and the press's screen position (a window test that misses a
        click can tell whether it arrived, and where). */
    juce::String lastPress() const { return pressed; }

private:
    void timerCallback() override;
    void mouseDown (const juce::MouseEvent& e) override;

    juce::File file;
    juce::String written;
    juce::String pressed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutReport)
};
