/*
 * Puts the components outside every EQGraph before those inside one, for moving the keyboard
 * focus. Next and previous both go through neighbour, which looks the current component up in a
 * list that getAllComponents builds afresh on each call. The default component is the front of a
 * list made the same way.
 */
#include "widgets/GraphFocusOrder.h"
#include "widgets/EQGraph.h"

#include <algorithm>

std::vector<juce::Component*> GraphFocusOrder::getAllComponents (juce::Component* parent)
{
    auto all = juce::KeyboardFocusTraverser::getAllComponents (parent);
    // Stable, so that each of the two groups keeps the order JUCE gave it; a plain partition could
    // shuffle them.
    std::stable_partition (all.begin(), all.end(),
                           [] (juce::Component* c) { return c->findParentComponentOfClass<EQGraph>() == nullptr; });
    return all;
}

juce::Component* GraphFocusOrder::neighbour (juce::Component* current, int direction)
{
    if (current == nullptr)
        return nullptr;
    const auto all = getAllComponents (current->findKeyboardFocusContainer());
    const auto at = std::find (all.begin(), all.end(), current);
    if (at == all.end())
        return nullptr;
    const auto i = (long) (at - all.begin()) + direction;
    // Past either end: nothing, and JUCE goes round to the other end.
    return i >= 0 && i < (long) all.size() ? all[(size_t) i] : nullptr;
}

juce::Component* GraphFocusOrder::getNextComponent (juce::Component* current)
{
    return neighbour (current, 1);
}

juce::Component* GraphFocusOrder::getPreviousComponent (juce::Component* current)
{
    return neighbour (current, -1);
}

juce::Component* GraphFocusOrder::getDefaultComponent (juce::Component* parent)
{
    const auto all = getAllComponents (parent);
    return all.empty() ? nullptr : all.front();
}
