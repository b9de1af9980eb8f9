/*
 * Sends each change of settings memory through switchTo(), whether it comes from a click, an undo
 * or redo step or a request held back earlier. It either switches at once or parks the request in
 * heldSwitch. While a session is set, a 20 ms timer polls it, keeps the buttons disabled during a
 * pull and makes the parked switch afterwards. amplifierConnected() starts the polling;
 * amplifierDisconnected(), which the timer also calls, ends it.
 */
#include "app/MemoryButtons.h"
#include "ui/LookAndFeel.h"
#include "link/OscCom.h"
#include "model/EditHistory.h"
#include "model/AmpModes.h"

#include <utility>

MemoryButtons::MemoryButtons (PageContext& pageContext) : context (pageContext), memories (pageContext.tree)
{
    // A switch that changes the amplifier mode is shown by the pages as the
    // user's own change is.
    memories.setModeHandling ([this] (int mode) { context.modes.show (modeOfStep (mode)); });
    setName ("memory buttons");
    const char* const names[] = { "A", "B" };
    for (int i = 0; i < 2; ++i)
    {
        auto& b = buttons[i];
        b.setButtonText (names[i]);
        b.setName (juce::String ("memory ") + names[i]);
        b.setTooltip (juce::String ("settings memory ") + names[i]);
        b.setConnectedEdges (i == 0 ? juce::Button::ConnectedOnRight : juce::Button::ConnectedOnLeft);
        b.setColour (juce::TextButton::buttonOnColourId, juce::Colour (tzvColours::accentBlue));
        b.setColour (juce::TextButton::textColourOnId, juce::Colours::black);
        // A click does not toggle the button by itself: showActive() decides which one is lit.
        b.onClick = [this, i] { switchTo (i == 0 ? SettingsMemories::A : SettingsMemories::B); };
        addAndMakeVisible (b);
    }
    showActive();
}

MemoryButtons::~MemoryButtons()
{
    stopTimer();
}

void MemoryButtons::resized()
{
    const int half = getWidth() / 2;
    buttons[0].setBounds (0, 0, half, getHeight());
    // The second button takes the odd pixel: a width of 81 gives 40 and 41.
    buttons[1].setBounds (half, 0, getWidth() - half, getHeight());
}

void MemoryButtons::holdCurrentInBoth()
{
    memories.holdCurrentInBoth();
}

void MemoryButtons::amplifierConnected (osc::OscCom& online)
{
    // Asked before any answer has come in: the tree still holds what the
    // active memory held before connecting.
    if (session == nullptr)
    {
        // A further call while a session is still set skips this, so the answer from before the
        // first pull stands.
        bothTakeThePull = memories.bothHoldTheSame();
        firstPull = true;
    }
    session = &online;
    enableButtons (false);
    startTimer (20);
}

void MemoryButtons::amplifierDisconnected()
{
    stopTimer();
    // Cleared before the held switch is made, or switchTo() could park it again.
    session = nullptr;
    firstPull = false;
    enableButtons (true);
    if (heldSwitch.has_value())
        switchTo (*std::exchange (heldSwitch, std::nullopt));
}

void MemoryButtons::timerCallback()
{
    // Also notices a session that ended without a call to amplifierDisconnected().
    if (session == nullptr || ! session->isActive())
    {
        amplifierDisconnected();
        return;
    }
    if (session->isPulling())
    {
        enableButtons (false);
        return;
    }
    // The exchange stands first so that firstPull is cleared even when only the active memory
    // takes the pull; left set, it would make switchTo() hold every switch back. The copy into
    // both memories comes before the held switch, which would otherwise leave for a memory without
    // the pulled state.
    if (std::exchange (firstPull, false) && bothTakeThePull)
        memories.holdCurrentInBoth();
    enableButtons (true);
    if (heldSwitch.has_value())
        switchTo (*std::exchange (heldSwitch, std::nullopt));
}

std::vector<Cnode*> MemoryButtons::switchTo (SettingsMemories::Memory memory)
{
    // firstPull covers the time until the timer has dealt with the first pull, whatever
    // isPulling() says by then. A later request replaces the parked one, so the last one wins.
    if (session != nullptr && session->isActive() && (firstPull || session->isPulling()))
    {
        heldSwitch = memory;
        enableButtons (false);
        return {};
    }
    heldSwitch.reset();
    // Read before the switch, since undo needs the memory being left. Choosing the memory that is
    // already active records no step.
    const auto from = memories.active();
    auto changed = memories.switchTo (memory);
    showActive();
    // The switch is one step of the edit history: undo switches back.
    if (from != memory)
        context.history.recordOperation (juce::String ("Memory ") + (memory == SettingsMemories::A ? "A" : "B"),
                                      [self = juce::Component::SafePointer<MemoryButtons> (this), from] {
                                          // The safe pointer turns null with the component, so a
                                          // step run after that does nothing.
                                          if (self != nullptr)
                                              self->switchTo (from);
                                      },
                                      [self = juce::Component::SafePointer<MemoryButtons> (this), memory] {
                                          if (self != nullptr)
                                              self->switchTo (memory);
                                      });
    return changed;
}

void MemoryButtons::enableButtons (bool enabled)
{
    for (auto& b : buttons)
        b.setEnabled (enabled);
}

void MemoryButtons::showActive()
{
    // The index is compared with the memory's number, so A has to be 0 and B 1. Without
    // dontSendNotification, lighting a button would count as a click and call switchTo() again.
    for (int i = 0; i < 2; ++i)
        buttons[i].setToggleState ((int) memories.active() == i, juce::dontSendNotification);
}
