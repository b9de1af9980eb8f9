/*
 * Provides the frame for an EQ page with one tab per channel: the tab bar, the copy button and the
 * reaction to the amplifier mode. A derived page must hand over both tabs through setChannelTabs
 * before a session, a copy click or a mode change arrives, as these use the tabs untested. In a
 * linked mode channel B's tab leaves the bar but stays alive, and it is refreshed when it comes
 * back.
 */
#include "pages/EqChannelPage.h"
#include "ui/Box.h"
#include "ui/Images.h"
#include "ui/LookAndFeel.h"
#include "widgets/GraphFocusOrder.h"

namespace
{
constexpr Box tabBounds { 0, 180, 720, 296 };
} // namespace

std::unique_ptr<EQGraph> makePageGraph (GraphKind kind, juce::Component& page, juce::Rectangle<int> bounds,
                                        int firstFilter, int count)
{
    auto graph = std::make_unique<EQGraph> (kind);
    graph->setBounds (bounds);
    addFilterHandles (*graph, firstFilter, count, [] (int number) {
        return embeddedImage (("handle_" + juce::String (number) + ".gif").toRawUTF8());
    });
    page.addAndMakeVisible (*graph);
    // The page shows the graph as a child, but the caller owns it and has to keep it.
    return graph;
}

EqChannelPage::EqChannelPage (PageContext& pageContext) : context (pageContext)
{
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    modes().addFollower (this);
    tabBar.setTabBarDepth (26);
    copy.setTooltip ("copy a->b");
    copy.setBounds (618, 179, 100, 24);
    copy.addListener (this);
}

std::unique_ptr<juce::ComponentTraverser> EqChannelPage::createKeyboardFocusTraverser()
{
    return std::make_unique<GraphFocusOrder>();
}

EqChannelPage::~EqChannelPage()
{
    modes().removeFollower (this);
    // The bar refers to tab components it does not own, so it lets go of them before they are
    // destroyed.
    tabBar.clearTabs();
}

void EqChannelPage::setChannelTabs (std::unique_ptr<EqChannelTab> channelA, std::unique_ptr<EqChannelTab> channelB)
{
    channelTabs[0] = std::move (channelA);
    channelTabs[1] = std::move (channelB);
    // The last argument, false, leaves ownership with channelTabs; removing a tab from the bar
    // therefore does not delete it.
    tabBar.addTab ("Channel A", juce::Colour (tzvColours::outlineGrey), channelTabs[0].get(), false);
    tabBar.addTab ("Channel B", juce::Colour (tzvColours::outlineGrey), channelTabs[1].get(), false);
    tabBar.setCurrentTabIndex (0);
    tabBar.setBounds (tabBounds);
    addAndMakeVisible (tabBar);
    addAndMakeVisible (copy);
}

void EqChannelPage::resized()
{
    tabBar.setBounds (tabBounds);
}

void EqChannelPage::setSession (osc::OscCom* session)
{
    for (auto& tab : channelTabs)
        tab->setSession (session);
}

int EqChannelPage::shownChannel() const
{
    // An index of -1, no tab selected, also counts as channel A.
    return tabBar.getCurrentTabIndex() > 0 ? 1 : 0;
}

juce::Colour EqChannelPage::channelColour (int channel)
{
    return juce::Colour (channel == 0 ? tzvColours::accentBlue : 0xffffffff);
}

void EqChannelPage::paintStrip (juce::Graphics& g)
{
    g.setColour (juce::Colour (tzvColours::surfaceGrey));
    g.fillRect (0, 176, 720, 32);
}

void EqChannelPage::buttonClicked (juce::Button* button)
{
    if (button == &copy)
        EqChannelTab::copyChannelAToBAsked (*channelTabs[0]);
}

void EqChannelPage::ampModeShown (AmpMode mode)
{
    EqChannelTab& channelA = *channelTabs[0];
    EqChannelTab& channelB = *channelTabs[1];
    const bool stereo = channelsLinked (mode);
    bool cameBack = false;
    if (stereo)
    {
        tabBar.setTabName (0, "Channel A+B");
        if (tabBar.getNumTabs() > 1)
            tabBar.removeTab (1);
    }
    else if (tabBar.getNumTabs() == 1)
    {
        tabBar.setTabName (0, "Channel A");
        tabBar.addTab ("Channel B", juce::Colour (tzvColours::outlineGrey), &channelB, false);
        cameBack = true;
    }
    copy.setVisible (! stereo);
    tabBar.setCurrentTabIndex (0);
    // The silent copy below gave channel B new values without telling its controls, so they are
    // refilled here.
    if (cameBack)
        channelB.refreshAll();
    channelA.setLinked (stereo);
    // Makes channel B equal to A on linking, without sending or change messages, since its tab is
    // out of sight.
    if (stereo)
        channelA.copyChannelAToB (false);
}
