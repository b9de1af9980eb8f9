// The numbered handle that sits on a response graph at one filter's
// frequency: dragging moves the filter, the wheel changes its Q (on the
// crossover graph its slope). It takes the keyboard focus too: the arrows move
// the frequency (Left, Right) and the gain or slope (Up, Down), Page Up and
// Page Down the Q, Delete switches the filter off and Return opens its value
// fields. It writes the tree and asks the page that shows the filter to
// refresh and send it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

class Cnode;
class Cparam;
class Cpeq;
class Cdeq;
class Cxover;
class EQGraph;

// The kinds of response graph, and of the handles on them.
enum GraphKind : int
{
    parametricEqGraph = 0,
    crossoverGraph = 1,
    dynamicEqGraph = 2
};

// What a crossover handle adjusts.
enum XoverAdjustment : int
{
    adjustFrequency = 1,
    adjustSlope = 3,
    // Switches the filter off (the delta is not used).
    adjustOff = 4
};

// What a handle needs of a parametric-EQ channel tab.
class PeqHandleTarget
{
public:
    virtual ~PeqHandleTarget() = default;
    virtual Cpeq* handleBand (int band) = 0;
    virtual void refreshFromNode (Cnode* node) = 0;
    virtual void bandEdited (int band) = 0;
    // The band's value fields take the keyboard focus.
    virtual void openValueFields (int band) = 0;
};

// The parts of a dynamic-EQ band: its compressor, its times and its filter.
enum DeqPart : int
{
    deqComp = 0,
    deqTime = 1,
    deqFilt = 2
};

// What a handle needs of a dynamic-EQ channel tab.
class DeqHandleTarget
{
public:
    virtual ~DeqHandleTarget() = default;
    virtual Cdeq* handleBand (int band) = 0;
    virtual void refreshFromNode (Cnode* node) = 0;
    // A handle edits the filter and the compressor.
    virtual void bandEdited (int band, DeqPart part) = 0;
    // The band's value fields take the keyboard focus.
    virtual void openValueFields (int band) = 0;
};

// What a handle needs of the crossover page.
class XoverHandleTarget
{
public:
    virtual ~XoverHandleTarget() = default;
    // The filter node a handle moves (0..3).
    virtual Cxover* handleFilter (int filter) = 0;
    // Steps the filter's frequency or its slope keyword by delta.
    virtual void adjustFilter (int filter, XoverAdjustment what, int delta) = 0;
    // The filter's value fields take the keyboard focus.
    virtual void openValueFields (int filter) = 0;
};

// Whom the handles of a graph edit: the channel tabs of the parametric or
// dynamic EQ page, by channel (a handle edits the one of its graph's shown
// channel), or the crossover page. The page that owns the graph sets them.
struct HandleTargets
{
    PeqHandleTarget* peq[2] = {};
    DeqHandleTarget* deq[2] = {};
    XoverHandleTarget* xover = nullptr;
};

class filter_drag : public juce::Component, public juce::SettableTooltipClient
{
public:
    // The look's size is the handle's size; the handle draws its frame and
    // number itself, sharp at any display scale.
    filter_drag (GraphKind handleKind, int filterIndex, const juce::Image& look);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

    // What one key press moves: the frequency by 1/24 octave (with Shift
    // 1/3 octave), the gain by 0.5 dB.
    static constexpr double octavesPerKey = 1.0 / 24.0;
    static constexpr double octavesPerShiftedKey = 1.0 / 3.0;
    static constexpr float decibelsPerKey = 0.5f;

    // The same rules with plain positions in the handle's coordinates: a
    // press, then the drag to a position, and the wheel.
    void pressedAt (int x, int y);
    void dragTo (int x, int y);
    void wheelStep (float verticalDelta);
    // Where the last press or drag step was taken (0, 0 after the release).
    juce::Point<int> lastPosition() const { return { lastX, lastY }; }

    // The filter (band) the handle moves and the kind of graph it is for.
    int filterIndex() const { return index; }
    GraphKind handleKind() const { return kind; }

private:
    // The graph the handle sits on, if any: it knows the shown channel and
    // the handles' targets, and takes the selected band.
    EQGraph* graph() const;
    int shownChannel() const;
    PeqHandleTarget* visiblePeqTab() const;
    DeqHandleTarget* visibleDeqTab() const;
    XoverHandleTarget* crossoverPage() const;
    void select();

    // Runs a change on the band of the visible parametric EQ tab, which shows
    // and sends the band when it says it changed it; the band is selected.
    void editPeqBand (const std::function<bool (Cpeq&)>& change);
    // The same on the visible dynamic EQ tab: the change names the part it
    // changed, if any (the dynamic EQ graph selects no band).
    void editDeqBand (const std::function<std::optional<DeqPart> (Cdeq&)>& change);

    // The edits the pointer and the keys share.
    void moveFrequency (int steps);
    void moveGain (float decibels);
    void stepQ (int delta);
    void switchOff();
    void openValueFields();
    // Moves the frequency by a number of octaves, landing on the grid step
    // nearest to where the keys have taken it since the frequency last
    // changed otherwise (so that 24 presses make an octave).
    void moveOctaves (double octaves);
    // The filter's frequency parameter, if the handle reaches one.
    Cparam* frequencyParam() const;

    int lastX = 0;
    int lastY = 0;
    juce::Rectangle<int> localArea;
    juce::Image image;
    int index;
    GraphKind kind;
    // Where the keys have taken the frequency, and the step it landed on.
    double keyedHz = 0.0;
    int keyedStep = -1;
};
