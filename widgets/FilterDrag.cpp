#include "widgets/FilterDrag.h"
#include "model/Nodes.h"
#include "widgets/EQGraph.h"

EQGraph* filter_drag::graph() const
{
    return dynamic_cast<EQGraph*> (getParentComponent());
}

int filter_drag::shownChannel() const
{
    const auto* g = graph();
    return g != nullptr && g->shownChannel() != 0 ? 1 : 0;
}

PeqHandleTarget* filter_drag::visiblePeqTab() const
{
    const auto* g = graph();
    return g != nullptr ? g->handleTargets().peq[shownChannel()] : nullptr;
}

DeqHandleTarget* filter_drag::visibleDeqTab() const
{
    const auto* g = graph();
    return g != nullptr ? g->handleTargets().deq[shownChannel()] : nullptr;
}

XoverHandleTarget* filter_drag::crossoverPage() const
{
    const auto* g = graph();
    return g != nullptr ? g->handleTargets().xover : nullptr;
}

void filter_drag::select()
{
    if (auto* g = graph())
        g->selectBand (index);
}

filter_drag::filter_drag (GraphKind handleKind, int filterIndex, const juce::Image& look)
    : image (look), index (filterIndex), kind (handleKind)
{
    setBounds (0, 0, image.getWidth(), image.getHeight());
    const auto number = juce::String (filterIndex + 1);
    switch (kind)
    {
        case crossoverGraph:
            setTooltip ("Filter " + number + ": drag sideways for the frequency, turn the wheel for the slope");
            break;
        case dynamicEqGraph:
            setTooltip ("Dynamic band " + number
                        + ": drag sideways for the frequency, up and down for the gain, turn the wheel for the Q");
            break;
        case parametricEqGraph:
        default:
            setTooltip ("Band " + number
                        + ": drag sideways for the frequency, up and down for the gain, turn the wheel for the Q");
            break;
    }
}

void filter_drag::mouseDown (const juce::MouseEvent& e)
{
    pressedAt (e.x, e.y);
}

void filter_drag::pressedAt (int x, int y)
{
    lastX = x;
    lastY = y;
}

void filter_drag::mouseDrag (const juce::MouseEvent& e)
{
    dragTo (e.x, e.y);
}

void filter_drag::mouseUp (const juce::MouseEvent&)
{
    lastX = 0;
    lastY = 0;
}

void filter_drag::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    wheelStep (wheel.deltaY);
}

void filter_drag::dragTo (int x, int y)
{
    const int dx = x - (localArea.getX() + localArea.getWidth() / 2);
    const int dy = y - lastY;

    if (kind == parametricEqGraph)
    {
        auto* tab = visiblePeqTab();
        Cpeq* band = tab != nullptr ? tab->handleBand (index) : nullptr;
        if (band == nullptr)
            return;
        if (dx != 0)
        {
            band->freq->setStep (band->freq->getStep() + dx);
            tab->refreshFromNode (band);
            tab->bandEdited (index);
            select();
            lastX = x;
        }
        if (dy >= 2 || dy <= -2)
        {
            if (band->type->getStep() != 0)
            {
                band->gain->setValue (band->gain->getValue() - 0.5f * (float) (dy / 2));
                tab->refreshFromNode (band);
                tab->bandEdited (index);
            }
            select();
            lastY = y;
        }
        return;
    }

    if (kind == dynamicEqGraph)
    {
        auto* tab = visibleDeqTab();
        Cdeq* band = tab != nullptr ? tab->handleBand (index) : nullptr;
        if (band != nullptr)
        {
            if (dx != 0)
            {
                band->filt->freq->setStep (band->filt->freq->getStep() + 2 * dx);
                tab->refreshFromNode (band->filt);
                tab->bandEdited (index, deqFilt);
            }
            if (dy != 0 && band->filt->type->getStep() != 0)
            {
                band->comp->mgain->setValue (band->comp->mgain->getValue() - 0.5f * (float) dy);
                tab->refreshFromNode (band->comp);
                tab->bandEdited (index, deqComp);
            }
        }
    }
    else if (kind == crossoverGraph && dx != 0)
    {
        if (auto* page = crossoverPage())
            page->adjustFilter (index, adjustFrequency, dx);
    }
    lastX = x;
    lastY = y;
}

namespace
{
// Moves a Q by wheel steps; false when it stood at the end of its range
// already (nothing to show or send).
bool stepQ (Cparam& qual, int delta)
{
    const int before = qual.index;
    qual.setStep (qual.getStep() + delta);
    return qual.index != before;
}
} // namespace

void filter_drag::wheelStep (float verticalDelta)
{
    const int delta = verticalDelta < 0.0f ? -1 : 1;

    if (kind == parametricEqGraph)
    {
        auto* tab = visiblePeqTab();
        Cpeq* band = tab != nullptr ? tab->handleBand (index) : nullptr;
        if (band == nullptr)
            return;
        if (band->type->getStep() != 0 && stepQ (*band->qual, delta))
        {
            tab->refreshFromNode (band);
            tab->bandEdited (index);
        }
        select();
    }
    else if (kind == dynamicEqGraph)
    {
        auto* tab = visibleDeqTab();
        Cdeq* band = tab != nullptr ? tab->handleBand (index) : nullptr;
        if (band != nullptr && band->filt->type->getStep() != 0 && stepQ (*band->filt->qual, delta))
        {
            tab->refreshFromNode (band->filt);
            tab->bandEdited (index, deqFilt);
        }
    }
    else if (kind == crossoverGraph)
    {
        // The wheel steps the filter's slope keyword.
        if (auto* page = crossoverPage())
            page->adjustFilter (index, adjustSlope, delta);
    }
}

void filter_drag::paint (juce::Graphics& g)
{
    if (image.isValid() && ! g.getClipBounds().isEmpty())
        g.drawImageAt (image, 0, 0);
}

void filter_drag::resized()
{
    localArea = getLocalBounds();
}
