// The two settings memories on the main surface: buttons "A" and "B", the
// active one lit in the accent blue. A click on the other one switches the
// whole tree to it.
#pragma once

#include "pages/PageContext.h"
#include "presets/SettingsMemories.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace osc
{
class OscCom;
}

class MemoryButtons : public juce::Component, private juce::Timer
{
public:
    // Both memories hold the tree's settings as they are now.
    explicit MemoryButtons (PageContext& context);
    ~MemoryButtons() override;

    void resized() override;

    // Both memories take the tree's settings (once the built-in settings are in).
    void holdCurrentInBoth();
    // The session has gone online and is pulling the amplifier's state: the
    // buttons wait (disabled) until every query is answered. The active
    // memory then holds that state; the other one takes it too only when
    // both held the same before (the first connect), so that a reconnect
    // keeps the memory the user is comparing with. While online the buttons
    // wait again for every later pull (a recalled preset, channel B read
    // again). Offline again, the waiting ends.
    void amplifierConnected (osc::OscCom& session);
    void amplifierDisconnected();

    // Switches to the memory (see SettingsMemories::switchTo) and lights its
    // button; the nodes that changed, which were sent while online. While
    // the amplifier's state is still coming in, the switch is held back and
    // made once it is in (or the session ends); it returns nothing then.
    std::vector<Cnode*> switchTo (SettingsMemories::Memory memory);
    SettingsMemories::Memory active() const noexcept { return memories.active(); }

    juce::TextButton buttons[2];

private:
    void timerCallback() override;
    void showActive();
    void enableButtons (bool enabled);

    PageContext& context;
    SettingsMemories memories;
    osc::OscCom* session = nullptr; // while online
    bool firstPull = false;         // the pull after connecting is not in yet
    bool bothTakeThePull = false;
    std::optional<SettingsMemories::Memory> heldSwitch;
};
