#include "app/ClickFocus.h"

ClickFocus::ClickFocus (juce::Component& watched) : area (watched)
{
    area.addMouseListener (this, true);
}

ClickFocus::~ClickFocus()
{
    area.removeMouseListener (this);
}

void ClickFocus::mouseDown (const juce::MouseEvent& e)
{
    auto* editor = dynamic_cast<juce::TextEditor*> (e.originalComponent);
    if (editor == nullptr || editor->isReadOnly() || ! editor->getWantsKeyboardFocus())
    {
        // A click elsewhere (a graph handle, a button) ends the asking: the
        // field clicked a moment before must not take the focus back.
        stopTimer();
        clicked = nullptr;
        return;
    }
    clicked = editor;
    askUntil = juce::Time::getMillisecondCounter() + (juce::uint32) askingMs;
    startTimer (10);
}

void ClickFocus::timerCallback()
{
    auto* peer = clicked != nullptr ? clicked->getPeer() : nullptr;
    if (peer == nullptr || ! clicked->isShowing() || juce::Time::getMillisecondCounter() > askUntil)
    {
        stopTimer();
        clicked = nullptr;
        return;
    }
    // Only once the window has the focus can the field take it; until the
    // time is up it takes it back from whoever the window gave it to.
    if (peer->isFocused() && ! clicked->hasKeyboardFocus (false))
        clicked->grabKeyboardFocus();
}
