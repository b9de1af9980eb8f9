// The frame the equaliser pages share: response graphs with their numbered
// handles and, on the parametric and dynamic EQ pages, one tab per channel
// under the graphs with the copy button in the grey strip above the tabs.
#pragma once

#include "display/DisplayState.h"
#include "pages/BoundControls.h"
#include "widgets/EQGraph.h"

#include <memory>

// A response graph of the kind placed and shown on a page, with the numbered
// handles of `count` filters from `firstFilter` on (the dynamic EQ page's
// graphs have one handle each, of band 1 or band 2).
std::unique_ptr<EQGraph> makePageGraph (GraphKind kind, juce::Component& page, juce::Rectangle<int> bounds,
                                        int firstFilter, int count);

class EqChannelPage : public juce::Component, public juce::Button::Listener, protected AmpModes::Follower
{
public:
    ~EqChannelPage() override;

    void resized() override;
    // Tab goes through the page's controls, then the graphs' handles.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    // The copy button asks, then copies channel A into channel B.
    void buttonClicked (juce::Button* button) override;

    // The channel of the selected tab.
    int shownChannel() const;
    // The colour a channel's curves are drawn in.
    static juce::Colour channelColour (int channel);
    // The tabs in an amplifier mode: in STEREO one tab "Channel A+B", no
    // copy button, and channel A linked and copied into channel B; otherwise
    // "Channel A" and "Channel B" (showing its own nodes again when it comes
    // back) and the copy button. Tab 0 is selected.
    void ampModeShown (AmpMode mode) override;

    // The session both channel tabs reach the amplifier through.
    void setSession (osc::OscCom* session);

    juce::TabbedComponent& tabs() { return tabBar; }
    juce::TextButton& copyButton() { return copy; }

    // What the page works on.
    Croot& tree() const noexcept { return context.tree; }
    EditHistory& history() const noexcept { return context.history; }
    AmpModes& modes() const noexcept { return context.modes; }
    Dialogs& dialogs() const noexcept { return context.dialogs; }

protected:
    explicit EqChannelPage (PageContext& context);
    PageContext& pageContext() const noexcept { return context; }
    // Takes the two channel tabs and shows them with channel A selected,
    // the copy button in front of the tab bar.
    void setChannelTabs (std::unique_ptr<EqChannelTab> channelA, std::unique_ptr<EqChannelTab> channelB);
    EqChannelTab& channelTabAt (int channel) const { return *channelTabs[channel != 0 ? 1 : 0]; }
    // The grey strip behind the tab bar and the buttons in it.
    static void paintStrip (juce::Graphics& g);

private:
    PageContext& context;
    // Declared before the tab bar, which shows them without owning them.
    std::unique_ptr<EqChannelTab> channelTabs[2];
    juce::TabbedComponent tabBar { juce::TabbedButtonBar::TabsAtTop };
    juce::TextButton copy { "Copy A to B" };
};
