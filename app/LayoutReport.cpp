#include "app/LayoutReport.h"

#include <cstdio>

namespace
{
juce::String nameOf (const juce::Component& c)
{
    if (c.getComponentID().isNotEmpty())
        return c.getComponentID();
    if (c.isOnDesktop() && c.getName().isEmpty())
        if (auto* window = dynamic_cast<const juce::TopLevelWindow*> (&c))
            return window->getName();
    return c.getName();
}

// A name with, when siblings share it, its place among them: "freq text
// editor[3]" is the third field of that name under its parent.
juce::String labelOf (const juce::Component& c)
{
    auto name = nameOf (c).trim().replaceCharacters ("\t\n", "  ");
    if (name.isEmpty())
        return name;
    if (auto* parent = c.getParentComponent())
    {
        int same = 0, place = 0;
        for (auto* sibling : parent->getChildren())
            if (nameOf (*sibling).trim() == nameOf (c).trim())
            {
                ++same;
                if (sibling == &c)
                    place = same;
            }
        if (same > 1)
            name << "[" << place << "]";
    }
    return name;
}

juce::String pathOf (const juce::Component& c)
{
    juce::StringArray names;
    for (auto* at = &c; at != nullptr; at = at->getParentComponent())
        if (const auto label = labelOf (*at); label.isNotEmpty())
            names.insert (0, label);
    return names.joinIntoString (" > ");
}

// What a control shows, where a test waits for it: a field's, a label's or
// a drop-down's text, a button's state, a knob's value.
juce::String shownBy (const juce::Component& c)
{
    juce::String text;
    if (auto* editor = dynamic_cast<const juce::TextEditor*> (&c))
        text = editor->getText();
    else if (auto* label = dynamic_cast<const juce::Label*> (&c))
        text = label->getText();
    else if (auto* box = dynamic_cast<const juce::ComboBox*> (&c))
        text = box->getText();
    else if (auto* button = dynamic_cast<const juce::Button*> (&c))
        text = juce::String (button->getToggleState() ? "on" : "off") + (button->isEnabled() ? "" : " disabled");
    else if (auto* slider = dynamic_cast<const juce::Slider*> (&c))
        text = juce::String (slider->getValue());
    return text.replaceCharacters ("\t\n", "  ");
}

void describeInto (const juce::Component& c, juce::StringArray& lines)
{
    if (! c.isVisible() || c.getWidth() <= 0 || c.getHeight() <= 0)
        return;
    const auto path = pathOf (c);
    if (nameOf (c).trim().isNotEmpty())
    {
        const auto area =
            juce::Desktop::getInstance().getDisplays().logicalToPhysical (c.getScreenBounds().toFloat()).toNearestInt();
        lines.add (path + "\t" + juce::String (area.getX()) + "\t" + juce::String (area.getY()) + "\t"
                   + juce::String (area.getWidth()) + "\t" + juce::String (area.getHeight()) + "\t" + shownBy (c));
    }
    if (auto* tabs = dynamic_cast<const juce::TabbedComponent*> (&c))
        lines.add ("page\t" + path + "\t" + tabs->getCurrentTabName().trim());
    for (auto* child : c.getChildren())
        describeInto (*child, lines);
}
} // namespace

LayoutReport::LayoutReport (const juce::File& reportFile) : file (reportFile)
{
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    timerCallback();
    startTimer (100);
}

LayoutReport::~LayoutReport()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    stopTimer();
    // The program's windows are gone with it: so is their report.
    file.deleteFile();
}

juce::String LayoutReport::describe()
{
    juce::StringArray lines;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isShowing())
            describeInto (*window, lines);
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        lines.add ("focus\t" + pathOf (*focused));
    return lines.joinIntoString ("\n") + "\n";
}

void LayoutReport::mouseDown (const juce::MouseEvent& e)
{
    const auto at = juce::Desktop::getInstance().getDisplays().logicalToPhysical (e.getScreenPosition().toFloat()).toInt();
    pressed = "press\t" + (e.eventComponent != nullptr ? pathOf (*e.eventComponent) : juce::String ("?")) + "\t"
              + juce::String (at.x) + "\t" + juce::String (at.y);
    timerCallback();
}

void LayoutReport::timerCallback()
{
    const auto report = describe() + (pressed.isNotEmpty() ? pressed + "\n" : juce::String());
    if (report == written)
        return;
    // Whole or not at all, and always there: rename() replaces the file in
    // one step, so a test reading it never sees half of it, nor no file
    // (juce::File::moveFileTo deletes the old one first).
    const auto next = file.getSiblingFile (file.getFileName() + ".new");
    if (next.replaceWithText (report, false, false, "\n")
        && std::rename (next.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0)
        written = report;
}
