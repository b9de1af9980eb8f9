#include "app/MemoryButtons.h"
#include "app/LookAndFeel.h"
#include "link/OscCom.h"

MemoryButtons::MemoryButtons (Croot& tree) : memories (tree)
{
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
    buttons[1].setBounds (half, 0, getWidth() - half, getHeight());
}

void MemoryButtons::holdCurrentInBoth()
{
    memories.holdCurrentInBoth();
}

void MemoryButtons::amplifierConnected (osc::OscCom& session)
{
    // Asked before any answer has come in: the tree still holds what the
    // active memory held before connecting.
    if (pulling == nullptr)
        bothTakeThePull = memories.bothHoldTheSame();
    pulling = &session;
    for (auto& b : buttons)
        b.setEnabled (false);
    startTimer (20);
}

void MemoryButtons::amplifierDisconnected()
{
    stopTimer();
    pulling = nullptr;
    for (auto& b : buttons)
        b.setEnabled (true);
}

void MemoryButtons::timerCallback()
{
    if (pulling != nullptr && pulling->isActive() && pulling->queuedCount() > 0)
        return;
    if (pulling != nullptr && pulling->isActive() && bothTakeThePull)
        memories.holdCurrentInBoth();
    amplifierDisconnected();
}

std::vector<Cnode*> MemoryButtons::switchTo (SettingsMemories::Memory memory)
{
    auto changed = memories.switchTo (memory);
    showActive();
    return changed;
}

void MemoryButtons::showActive()
{
    for (int i = 0; i < 2; ++i)
        buttons[i].setToggleState ((int) memories.active() == i, juce::dontSendNotification);
}
