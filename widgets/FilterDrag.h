// The numbered handle that sits on a response graph at one filter's
// frequency: dragging moves the filter, the wheel changes its Q (on the
// crossover graph its slope). It writes the tree and asks the page that shows
// the filter to refresh and send it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Cnode;
class Cpeq;
class Cdeq;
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
    adjustSlope = 3
};

// What a handle needs of a parametric-EQ channel tab.
class PeqHandleTarget
{
public:
    virtual ~PeqHandleTarget() = default;
    virtual Cpeq* handleBand (int band) = 0;
    virtual void refreshFromNode (Cnode* node) = 0;
    virtual void bandEdited (int band) = 0;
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
};

// What a handle needs of the crossover page.
class XoverHandleTarget
{
public:
    virtual ~XoverHandleTarget() = default;
    // Steps the filter's frequency or its slope keyword by delta.
    virtual void adjustFilter (int filter, XoverAdjustment what, int delta) = 0;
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
    filter_drag (GraphKind handleKind, int filterIndex, const juce::Image& look);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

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

    int lastX = 0;
    int lastY = 0;
    juce::Rectangle<int> localArea;
    juce::Image image;
    int index;
    GraphKind kind;
};
