/*
 * Turns pointer, wheel and key events on a handle into edits of one filter. Each gesture is
 * reduced to a number of steps, decibels or octaves and passed to the shared edit methods, which
 * branch on the graph kind: equaliser bands are changed here through a callback and then reported
 * to their tab, while crossover edits are delegated whole to the page. The target is looked up at
 * the time of the edit through the parent graph and its shown channel, so a handle outside an
 * EQGraph edits nothing. Between events only the last pointer position and the frequency reached
 * by the keys are remembered.
 */
#include "widgets/FilterDrag.h"
#include "model/Nodes.h"
#include "widgets/EQGraph.h"

#include <cmath>
#include <optional>

// Null while the handle has no parent or its direct parent is another kind of component, so
// callers check the result.
EQGraph* filter_drag::graph() const
{
    return dynamic_cast<EQGraph*> (getParentComponent());
}

// Any non-zero channel counts as 1, which keeps the result a valid index into the two-element
// target arrays. Without a graph it is 0.
int filter_drag::shownChannel() const
{
    const auto* g = graph();
    return g != nullptr && g->shownChannel() != 0 ? 1 : 0;
}

// Null without a graph, and also when no tab was set for the shown channel. The two lookups below
// follow the same rule.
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
    // Without this the component could not take the focus, and keyPressed would get no keys.
    setWantsKeyboardFocus (true);
    const auto number = juce::String (filterIndex + 1);
    setName ("handle " + number);
    switch (kind)
    {
        case crossoverGraph:
            setTooltip ("Filter " + number + ": drag sideways for the frequency, turn the wheel for the slope"
                        " (keys: Left/Right frequency, Up/Down slope, Delete off, Return the fields)");
            break;
        case dynamicEqGraph:
            setTooltip ("Dynamic band " + number
                        + ": drag sideways for the frequency, up and down for the gain, turn the wheel for the Q"
                          " (keys: Left/Right frequency, Up/Down gain, Page Up/Down Q, Delete off, Return the fields)");
            break;
        case parametricEqGraph:
        default:
            setTooltip ("Band " + number
                        + ": drag sideways for the frequency, up and down for the gain, turn the wheel for the Q"
                          " (keys: Left/Right frequency, Up/Down gain, Page Up/Down Q, Delete off, Return the fields)");
            break;
    }
}

void filter_drag::mouseDown (const juce::MouseEvent& e)
{
    pressedAt (e.x, e.y);
}

void filter_drag::pressedAt (int x, int y)
{
    // The vertical position is the starting point for the next dragTo, so a press has to come
    // before a drag. The horizontal one is only reported by lastPosition.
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

// The horizontal distance is taken from the handle's centre, not from the last position: on a
// handle 13 wide the centre is 6, so x = 9 means 3 steps up in frequency. The vertical distance is
// taken from the last position used.
void filter_drag::dragTo (int x, int y)
{
    const int dx = x - (localArea.getX() + localArea.getWidth() / 2);
    const int dy = y - lastY;

    if (kind == parametricEqGraph)
    {
        // Leaves before either last position is updated when there is no band to edit.
        if (visiblePeqTab() == nullptr || visiblePeqTab()->handleBand (index) == nullptr)
            return;
        if (dx != 0)
        {
            moveFrequency (dx);
            lastX = x;
        }
        // A single pixel of vertical movement is left pending with lastY unchanged, so slow drags
        // add up until two pixels are reached. Upward movement is negative: dy = -4 gives -0.5 *
        // -2 = +1 dB.
        if (dy >= 2 || dy <= -2)
        {
            moveGain (-0.5f * (float) (dy / 2));
            lastY = y;
        }
        return;
    }
    // One pixel is two frequency steps on the dynamic EQ graph and one on the crossover graph,
    // where vertical movement has no effect.
    if (dx != 0)
        moveFrequency (kind == dynamicEqGraph ? 2 * dx : dx);
    if (kind == dynamicEqGraph && dy != 0)
        moveGain (-0.5f * (float) dy);
    lastX = x;
    lastY = y;
}

void filter_drag::editPeqBand (const std::function<bool (Cpeq&)>& change)
{
    auto* tab = visiblePeqTab();
    Cpeq* band = tab != nullptr ? tab->handleBand (index) : nullptr;
    if (band == nullptr)
        return;
    // The callback has already written the band when the tab is told, so the refresh shows the new
    // values. A callback returning false skips both calls.
    if (change (*band))
    {
        tab->refreshFromNode (band);
        tab->bandEdited (index);
    }
    // Selected whether or not anything changed.
    select();
}

void filter_drag::editDeqBand (const std::function<std::optional<DeqPart> (Cdeq&)>& change)
{
    auto* tab = visibleDeqTab();
    Cdeq* band = tab != nullptr ? tab->handleBand (index) : nullptr;
    if (band == nullptr)
        return;
    if (const auto part = change (*band))
    {
        // Only the node of the changed part is refreshed. The casts give both branches the one
        // pointer type the call takes.
        tab->refreshFromNode (*part == deqComp ? (Cnode*) band->comp : (Cnode*) band->filt);
        tab->bandEdited (index, *part);
    }
}

// Steps are relative to the parameter's current step. Both equaliser callbacks report a change on
// every call, so the tab is notified each time.
void filter_drag::moveFrequency (int steps)
{
    // Whatever the band's type.
    if (kind == parametricEqGraph)
        editPeqBand ([steps] (Cpeq& band) {
            band.freq->setStep (band.freq->getStep() + steps);
            return true;
        });
    else if (kind == dynamicEqGraph)
        editDeqBand ([steps] (Cdeq& band) -> std::optional<DeqPart> {
            band.filt->freq->setStep (band.filt->freq->getStep() + steps);
            return deqFilt;
        });
    else if (auto* page = crossoverPage())
        page->adjustFilter (index, adjustFrequency, steps);
}

// Does nothing on a crossover graph. For a dynamic band the off check reads the filter's type, but
// the gain itself belongs to the compressor, hence the different part returned.
void filter_drag::moveGain (float decibels)
{
    // An "OFF" band has no gain to move.
    if (kind == parametricEqGraph)
        editPeqBand ([decibels] (Cpeq& band) {
            if (band.type->getStep() == 0)
                return false;
            band.gain->setValue (band.gain->getValue() + decibels);
            return true;
        });
    else if (kind == dynamicEqGraph)
        editDeqBand ([decibels] (Cdeq& band) -> std::optional<DeqPart> {
            if (band.filt->type->getStep() == 0)
                return std::nullopt;
            band.comp->mgain->setValue (band.comp->mgain->getValue() + decibels);
            return deqComp;
        });
}

namespace
{
// Moves a Q by steps; false when it stood at the end of its range already
// (nothing to show or send).
bool stepQParam (Cparam& qual, int delta)
{
    const int before = qual.index;
    qual.setStep (qual.getStep() + delta);
    return qual.index != before;
}
} // namespace

void filter_drag::wheelStep (float verticalDelta)
{
    // Only the sign of the wheel movement counts: 0.1 and 0.9 both make one step.
    const int delta = verticalDelta < 0.0f ? -1 : 1;
    if (kind == crossoverGraph)
    {
        // The wheel steps the filter's slope keyword.
        if (auto* page = crossoverPage())
            page->adjustFilter (index, adjustSlope, delta);
        return;
    }
    stepQ (delta);
}

void filter_drag::stepQ (int delta)
{
    // The type test comes first, so the Q of a band that is off stays untouched and nothing is
    // reported.
    if (kind == parametricEqGraph)
        editPeqBand ([delta] (Cpeq& band) { return band.type->getStep() != 0 && stepQParam (*band.qual, delta); });
    else if (kind == dynamicEqGraph)
        editDeqBand ([delta] (Cdeq& band) -> std::optional<DeqPart> {
            if (band.filt->type->getStep() != 0 && stepQParam (*band.filt->qual, delta))
                return deqFilt;
            return std::nullopt;
        });
}

void filter_drag::switchOff()
{
    // Reads the state before overwriting it: the result says whether the band was on, so switching
    // off a band already at step 0 causes no refresh.
    const auto off = [] (Cparam& type) {
        const bool on = type.getStep() != 0;
        type.setStep (0);
        return on;
    };
    if (kind == parametricEqGraph)
        editPeqBand ([&] (Cpeq& band) { return off (*band.type); });
    else if (kind == dynamicEqGraph)
        editDeqBand ([&] (Cdeq& band) -> std::optional<DeqPart> {
            if (off (*band.filt->type))
                return deqFilt;
            return std::nullopt;
        });
    else if (auto* page = crossoverPage())
        page->adjustFilter (index, adjustOff, 0);
}

void filter_drag::openValueFields()
{
    if (kind == parametricEqGraph)
    {
        if (auto* tab = visiblePeqTab())
            tab->openValueFields (index);
    }
    else if (kind == dynamicEqGraph)
    {
        if (auto* tab = visibleDeqTab())
            tab->openValueFields (index);
    }
    else if (auto* page = crossoverPage())
        page->openValueFields (index);
}

// Null as soon as the graph's target or the filter itself is absent.
Cparam* filter_drag::frequencyParam() const
{
    if (kind == parametricEqGraph)
    {
        auto* tab = visiblePeqTab();
        Cpeq* band = tab != nullptr ? tab->handleBand (index) : nullptr;
        return band != nullptr ? band->freq : nullptr;
    }
    if (kind == dynamicEqGraph)
    {
        auto* tab = visibleDeqTab();
        Cdeq* band = tab != nullptr ? tab->handleBand (index) : nullptr;
        return band != nullptr ? band->filt->freq : nullptr;
    }
    auto* page = crossoverPage();
    Cxover* filter = page != nullptr ? page->handleFilter (index) : nullptr;
    return filter != nullptr ? filter->freq : nullptr;
}

void filter_drag::moveOctaves (double octaves)
{
    Cparam* freq = frequencyParam();
    if (freq == nullptr)
        return;
    // A step other than the one the keys left means something else moved the frequency, so
    // counting restarts from the actual value. The initial -1 and 0.0 force this on first use.
    if (freq->getStep() != keyedStep || keyedHz <= 0.0)
        keyedHz = freq->getValue();
    // The exact target is kept, not the rounded one: from 1000 Hz one plain press gives about
    // 1029.3 and the next 1059.5. If the first still rounds to the current step nothing moves, but
    // the second builds on it. The limits stop presses at the end of the range from piling up, so
    // the opposite key acts at once.
    keyedHz = juce::jlimit ((double) freq->minValue, (double) freq->maxValue, keyedHz * std::pow (2.0, octaves));
    const int steps = freq->stepNearestTo (keyedHz) - freq->getStep();
    if (steps != 0)
        moveFrequency (steps);
    // Read back from the parameter rather than calculated, so it matches the step actually held
    // after the edit.
    keyedStep = freq->getStep();
}

// True means the key is used up, even if the edit found no target or changed nothing. False lets
// it travel on to the parent components.
bool filter_drag::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Keys with Ctrl or Alt belong to the window (undo, page choice).
    if (mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;
    const bool shift = mods.isShiftDown();
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        const double octaves = shift ? octavesPerShiftedKey : octavesPerKey;
        moveOctaves (code == juce::KeyPress::rightKey ? octaves : -octaves);
        return true;
    }
    // Shift has a meaning only with Left and Right; other shifted keys are passed on.
    if (shift)
        return false;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        const int direction = code == juce::KeyPress::upKey ? 1 : -1;
        if (kind == crossoverGraph)
        {
            if (auto* page = crossoverPage())
                page->adjustFilter (index, adjustSlope, direction);
        }
        else
            moveGain (decibelsPerKey * (float) direction);
        return true;
    }
    if (code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey)
    {
        stepQ (code == juce::KeyPress::pageUpKey ? 1 : -1);
        return true;
    }
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        switchOff();
        return true;
    }
    if (code == juce::KeyPress::returnKey)
    {
        openValueFields();
        return true;
    }
    return false;
}

void filter_drag::focusGained (FocusChangeType)
{
    // The focused band is the selected one (on the graphs that select).
    if (kind != dynamicEqGraph)
        select();
    // Repainting the graph redraws the handle on it as well, whose frame depends on the focus.
    if (auto* g = graph())
        g->repaint();
}

void filter_drag::focusLost (FocusChangeType)
{
    if (auto* g = graph())
        g->repaint();
}

void filter_drag::paint (juce::Graphics& g)
{
    // A rounded dark square with a light frame and the white number (an
    // accent frame while the handle has the keyboard focus), drawn as
    // shapes so that it stays sharp at any scale.
    const auto area = getLocalBounds().toFloat();
    const bool focused = hasKeyboardFocus (false);
    // The inset is half the line's thickness, which keeps the whole stroke inside the bounds; the
    // thicker focus frame uses 0.75 for its 1.5 in the same way.
    const auto inner = area.reduced (0.5f);
    g.setColour (juce::Colour (0xff202020));
    g.fillRoundedRectangle (inner, 2.5f);
    g.setColour (juce::Colour (focused ? 0xff2dc8ff : 0xffb8b8b8));
    g.drawRoundedRectangle (focused ? area.reduced (0.75f) : inner, 2.5f, focused ? 1.5f : 1.0f);
    g.setColour (juce::Colours::white);
    // The text scales with the handle: a height of 13 gives 11, a height of 26 gives 22.
    g.setFont (juce::Font ("Liberation Sans", "Bold", area.getHeight() * 11.0f / 13.0f));
    // The extra unit of height lowers the centred number by half a unit.
    g.drawText (juce::String (index + 1), area.withHeight (area.getHeight() + 1.0f), juce::Justification::centred, false);
}

void filter_drag::resized()
{
    // Kept for dragTo, which measures from its centre.
    localArea = getLocalBounds();
}
