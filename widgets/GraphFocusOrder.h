// The order Tab and Shift+Tab take through a page that shows response
// graphs: the page's other controls first, in their usual order, then the
// handles of the graphs (of the channel shown), left graph first.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class GraphFocusOrder : public juce::KeyboardFocusTraverser
{
public:
    juce::Component* getNextComponent (juce::Component* current) override;
    juce::Component* getPreviousComponent (juce::Component* current) override;
    juce::Component* getDefaultComponent (juce::Component* parent) override;
    std::vector<juce::Component*> getAllComponents (juce::Component* parent) override;

private:
    juce::Component* neighbour (juce::Component* current, int direction);
};
