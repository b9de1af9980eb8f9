/*
 * Connects the controls of two dynamic EQ bands per channel with the parameter nodes and the
 * graphs. A control's change is written into the node by setDeqBandValue, then bandEdited sends
 * the node and showBand recomputes the curves. In the other direction a node's change message
 * reaches changeListenerCallback, which sets the controls silently and redraws. Both tabs and the
 * page share one EqDisplayState: the tabs fill it and the page's graphs read it. The page has to
 * create its graphs before the tabs are refreshed, since a tab reaches them through the page.
 */
#include "pages/DeqPage.h"
#include "pages/GraphControls.h"
#include "ui/Box.h"
#include "ui/Images.h"
#include "ui/LookAndFeel.h"
#include "model/Nodes.h"
#include "display/DeqMaths.h"

namespace
{
// The ratio combo's items, by item id - 1.
const float ratioItems[4] = { 2.0f, 3.0f, 5.0f, 10.0f };

// Band 2's columns lie 356 to 360 pixels right of band 1's.
struct BandLayout
{
    Box enable, gain, threshold, frequency, q, attack, release, frequencyField, qField, type, ratio;
    Box labels[8]; // Type, Gain, Frequency, Q, Threshold, Ratio, Attack, Release
    // Left edges of the unit labels: dB under gain and threshold, Hz beside the frequency field,
    // ms under attack and release.
    int dbX[2], hzX, msX[2];
};

// The initialisers follow the member order of BandLayout, so a new or moved member has to be added
// at the same place in both bands.
constexpr BandLayout layouts[2] = {
    { { 152, 4, 54, 24 }, { 64, 40, 48, 60 }, { 244, 40, 48, 60 }, { 28, 144, 40, 40 }, { 104, 144, 40, 40 },
      { 200, 144, 48, 60 }, { 280, 144, 48, 60 }, { 24, 184, 48, 20 }, { 100, 184, 48, 20 }, { 57, 216, 65, 20 },
      { 240, 216, 64, 20 },
      { { 12, 216, 52, 20 }, { 68, 20, 44, 20 }, { 10, 120, 88, 20 }, { 100, 120, 48, 20 }, { 232, 20, 84, 20 },
        { 192, 216, 56, 20 }, { 198, 120, 64, 20 }, { 276, 120, 72, 20 } },
      { 112, 292 }, 70, { 244, 324 } },
    { { 512, 4, 54, 24 }, { 420, 40, 48, 60 }, { 604, 40, 48, 60 }, { 388, 144, 40, 40 }, { 463, 144, 40, 40 },
      { 560, 144, 48, 60 }, { 640, 144, 48, 60 }, { 384, 184, 48, 20 }, { 460, 184, 48, 20 }, { 416, 216, 65, 20 },
      { 600, 216, 64, 20 },
      { { 372, 216, 52, 20 }, { 424, 20, 44, 20 }, { 370, 120, 88, 20 }, { 460, 120, 48, 20 }, { 588, 20, 84, 20 },
        { 552, 216, 56, 20 }, { 558, 120, 64, 20 }, { 636, 120, 64, 20 } },
      { 468, 652 }, 430, { 604, 684 } },
};
// Every value of a band, by part.
const char* const labelTexts[8] = { "Type", "Gain", "Frequency", "Q", "Threshold", "Ratio", "Attack", "Release" };

// A knob with its text box whose value arc is drawn over a red thumb.
void timeKnobLook (juce::Slider& knob)
{
    // Switches off the jump to a default value on a double-click, which the Q knobs in contrast
    // keep.
    knob.setDoubleClickReturnValue (false, 0.0);
    knob.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0x66000000));
}
} // namespace

// Builds and wires the controls of both bands, then looks up the channel's nodes and listens to
// them. The controls are not filled from the nodes here; the page calls refreshAll for that once
// both tabs and the graphs exist.
CDeqTab::CDeqTab (PageContext& context, int channelIndex, CDeqPage& ownerPage, EqDisplayState& displayState)
    : EqChannelTab (context), channel (channelIndex), page (ownerPage), display (displayState)
{
    setName ("DeqTab");
    const juce::StringArray types { "BP", "LP6", "LP12", "HP6", "HP12" };
    const juce::StringArray ratios { "1:2.0", "1:3.0", "1:5.0", "1:10" };

    for (int b = 0; b < 2; ++b)
    {
        const BandLayout& at = layouts[b];
        enableButtons[b] = addButton (b == 0 ? "DEQ 1" : "DEQ 2", b == 0 ? "DEQ 1" : "DEQ 2", "enable/disable", true,
                                      at.enable);
        gainKnobs[b] = addValueKnob ("DEQ gain", "dB", -15.0, 15.0, 0.5, 0.0, 55, 0x00000000, at.gain);
        thresholdKnobs[b] = addValueKnob ("DEQ theshold", "dB", -60.0, 0.0, 1.0, 0.0, 55, 0x00000001, at.threshold);
        frequencyKnobs[b] = addStepKnob ("DEQ frequency", 0, 600, at.frequency);
        qKnobs[b] = addStepKnob ("DEQ quality", 0, 100, at.q);
        qKnobs[b]->setDoubleClickReturnValue (true, 50.0);
        const juce::String band = juce::String ("Dynamic band ") + (b == 0 ? "1" : "2");
        gainKnobs[b]->setTooltip (band + " gain");
        thresholdKnobs[b]->setTooltip (band + " threshold: the input level where it starts to act");
        frequencyKnobs[b]->setTooltip (band + " frequency");
        qKnobs[b]->setTooltip (band + " Q");
        attackKnobs[b] = addValueKnob ("DEQ attack time", "ms", 0.0, 200.0, 0.5, 0.0, 55, tzvColours::knobThumbRed, at.attack);
        releaseKnobs[b] = addValueKnob ("DEQ release time", "ms", 20.0, 4000.0, 2.5, 20.0, 55, tzvColours::knobThumbRed,
                                        at.release);
        attackKnobs[b]->setTooltip (band + " attack time");
        releaseKnobs[b]->setTooltip (band + " release time");
        timeKnobLook (*attackKnobs[b]);
        timeKnobLook (*releaseKnobs[b]);
        frequencyFields[b] = addField ("freq text editor", 8, at.frequencyField);
        qFields[b] = addField ("qual text editor", 13, at.qField);
        typeBoxes[b] = addCombo ("DEQ FilterType", types, at.type);
        // Gives the box a type from the start. A band whose node says off leaves the box alone, so
        // without this the enable button would find no type to switch on.
        typeBoxes[b]->setSelectedId (1, juce::dontSendNotification);
        ratioBoxes[b] = addCombo ("DEQ Ratio", ratios, at.ratio);

        for (int i = 0; i < 8; ++i)
        {
            auto* l = addLabel (labelTexts[i], labelTexts[i], at.labels[i], false,
                                i == 3 ? juce::Justification::centred : juce::Justification::centredLeft);
            // The Q label is kept because showQ handles it together with the Q knob and field.
            if (i == 3)
                qLabels[b] = l;
        }
        for (int x : at.dbX)
            addLabel ("dB", "dB", { x, 80, 32, 20 });
        addLabel ("Hz", "Hz", { at.hzX, 184, 28, 20 });
        for (int x : at.msX)
            addLabel ("ms", "ms", { x, 184, 28, 20 });

        // Keyboard focus: gain, frequency, Q, type, threshold, attack, release, ratio.
        const juce::Component* order[] = { gainKnobs[b], frequencyFields[b], qFields[b], typeBoxes[b],
                                           thresholdKnobs[b], attackKnobs[b], releaseKnobs[b], ratioBoxes[b] };
        // Band 1 gets 1 to 8 and band 2 gets 9 to 16; band 2's threshold, with i = 4, gets 13.
        // Counting starts at 1 because JUCE takes 0 as no explicit order.
        for (int i = 0; i < 8; ++i)
            const_cast<juce::Component*> (order[i])->setExplicitFocusOrder (8 * b + i + 1);

        // Called after an entry in the frequency or Q field, with the value that field stands for.
        // When linked, the step is copied to channel B's filter before this channel's filter node
        // is sent.
        const auto edited = [this, b] (DeqValue what) {
            // Only a confirmed entry is mirrored; leaving the field changes nothing.
            if (linked && fieldConfirmed && filt[b] != nullptr && otherFilt[b] != nullptr)
                param (b, deqFilt, what, true)->setStep (param (b, deqFilt, what, false)->getStep());
            bandEdited (b, deqFilt);
        };
        // The getter looks the parameter up at each call instead of keeping a pointer, because
        // filt[b] is set further down and param returns null until then.
        bindField (frequencyFields[b], frequencyKnobs[b], "Hz", [this, b] { return param (b, deqFilt, filtFrequencyStep, false); },
                   [edited] { edited (filtFrequencyStep); });
        bindField (qFields[b], qKnobs[b], "", [this, b] { return param (b, deqFilt, filtQStep, false); },
                   [edited] { edited (filtQStep); });

        {
            // The tab borrows these nodes from the tree, and the channel and its two bands must
            // already exist there. The parts are kept separately because each sends its own change
            // messages.
            bands[b] = tree().channels[channel]->deq->bands[b];
            listenTo (comp[b] = bands[b]->comp);
            listenTo (time[b] = bands[b]->time);
            listenTo (filt[b] = bands[b]->filt);
            if (channel == 0)
            {
                // Channel A alone keeps pointers to the other channel. On channel B they stay
                // null, so param finds no mirror and an edit there never writes into channel A.
                const Cdeq& other = *tree().channels[1]->deq->bands[b];
                otherComp[b] = other.comp;
                otherTime[b] = other.time;
                otherFilt[b] = other.filt;
            }
        }
    }
    setSize (720, 260);
}

CDeqTab::~CDeqTab() = default;

void CDeqTab::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colour (tzvColours::surfaceGrey));
    g.fillRect (getWidth() / 2 - 1, 0, 2, getHeight());
    // The graphs are children of the page, not of this tab, so they have to be asked for a repaint
    // separately.
    for (int b = 0; b < 2; ++b)
        page.bandGraph (b).repaint();
}

void CDeqTab::resized()
{
    // Every control keeps the place it was given.
}

Cdeq* CDeqTab::handleBand (int band)
{
    return band >= 0 && band < 2 ? bands[band] : nullptr;
}

void CDeqTab::openValueFields (int band)
{
    if (band >= 0 && band < 2)
        frequencyFields[band]->grabKeyboardFocus();
}

// Finds the parameter for a part and value, in this channel or in the linked one. The result is
// null for a band outside 0 and 1, for a part that is not set and for a value of another part,
// such as deqComp with timeAttack, so callers must test it.
Cparam* CDeqTab::param (int band, DeqPart part, DeqValue what, bool otherChannel) const
{
    if (band < 0 || band > 1)
        return nullptr;
    const Cdeqcomp* c = otherChannel ? otherComp[band] : comp[band];
    const Cdeqtime* t = otherChannel ? otherTime[band] : time[band];
    const Cdeqfilt* f = otherChannel ? otherFilt[band] : filt[band];
    if (part == deqComp && c != nullptr)
        return what == compGain ? c->mgain : what == compThreshold ? c->thres : what == compRatio ? c->ratio : nullptr;
    if (part == deqTime && t != nullptr)
        return what == timeAttack ? t->att : what == timeRelease ? t->rel : nullptr;
    if (part == deqFilt && f != nullptr)
        return what == filtType ? f->type : what == filtFrequencyStep ? f->freq : what == filtQStep ? f->qual : nullptr;
    return nullptr;
}

Cnode* CDeqTab::partNode (int band, DeqPart part) const
{
    if (band < 0 || band > 1)
        return nullptr;
    // A part that is neither deqComp nor deqTime counts as the filter.
    return part == deqComp ? (Cnode*) comp[band] : part == deqTime ? (Cnode*) time[band] : (Cnode*) filt[band];
}

// Changes the model without sending it; the caller follows with bandEdited, which sends this
// channel's node and redraws.
void CDeqTab::setDeqBandValue (int band, DeqPart part, DeqValue what, float value)
{
    Cparam* p = param (band, part, what, false);
    if (p == nullptr)
        return;
    const bool step = part == deqFilt; // type, frequency and Q go by step
    // An excessive Q is refused before anything is written, so the node, the mirror and the text
    // field stay in agreement.
    if (step && what == filtQStep && value > 100.0f)
        return;
    const auto write = [&] (Cparam& target) {
        // The cast drops a fraction: 12.7 becomes step 12.
        if (step)
            target.setStep ((int) value);
        else
            target.setValue (value);
    };
    write (*p);
    // The mirror is null on channel B's tab, so the lookup is tested even while linked.
    if (linked)
        if (Cparam* mirror = param (band, part, what, true))
            write (*mirror);
    // Frequency and Q also have a text field, which must follow when the value came from a knob or
    // from a handle in the graph.
    if (part == deqFilt && what == filtFrequencyStep)
        showText (*frequencyFields[band], *p);
    else if (part == deqFilt && what == filtQStep)
        showText (*qFields[band], *p);
}

// Sets the filter type, with 0 meaning the band is off. Switching off leaves the type box as it
// is, so a band on LP12 comes back as LP12 when it is enabled again.
void CDeqTab::setDeqBandType (int band, int type)
{
    if (band < 0 || band > 1)
        return;
    setDeqBandValue (band, deqFilt, filtType, (float) type);
    enableButtons[band]->setToggleState (type > 0, juce::dontSendNotification);
    // If this changes the box, comboBoxChanged later calls back with the same type. The box then
    // already shows that id and sends no further notification, which ends the round.
    if (type > 0)
        typeBoxes[band]->setSelectedId (type, juce::sendNotificationAsync);
    bandEdited (band, deqFilt);
}

void CDeqTab::bandEdited (int band, DeqPart part)
{
    Cnode* node = partNode (band, part);
    if (node == nullptr)
        return;
    send (*node);
    // Attack and release do not enter computeDeqDisplay, so the curves stay the same and need no
    // redraw.
    if (part != deqTime)
        showBand (band);
}

void CDeqTab::showBand (int band)
{
    if (bands[band] == nullptr)
        return;
    // Computing comes first, because page.showBand reads the band's frequency from the display
    // state and redraws from the stored curves.
    computeDeqDisplay (display, channel, band, *bands[band]);
    page.showBand (band);
    // One active band is enough. A band with 6 dB of gain but type 0 does not count, and neither
    // does a band with a type but 0 dB.
    display.deqActive[channel] = (bands[0] != nullptr && deqBandActive (*bands[0]))
                                   || (bands[1] != nullptr && deqBandActive (*bands[1]));
}

void CDeqTab::showQ (int band)
{
    BoundControls::showQ (*typeBoxes[band], { qKnobs[band], qFields[band], qLabels[band] });
}

// Copies one part's node into its controls. The controls are set without notification, since they
// would otherwise write the value back and send it again. The null tests matter because refreshAll
// can pass null for a part that is not set, which would match an empty pointer here.
void CDeqTab::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    for (int b = 0; b < 2; ++b)
    {
        if (comp[b] != nullptr && source == comp[b])
        {
            gainKnobs[b]->setValue (comp[b]->mgain->getValue(), juce::dontSendNotification);
            thresholdKnobs[b]->setValue (comp[b]->thres->getValue(), juce::dontSendNotification);
            // Picks the first item that is at least the node's ratio: 2.5 shows as 1:3.0. A ratio
            // above 10 leaves item at 0, which clears the selection.
            int item = 0;
            for (int i = 0; i < 4 && item == 0; ++i)
                if (ratioItems[i] >= comp[b]->ratio->getValue())
                    item = i + 1;
            ratioBoxes[b]->setSelectedId (item, juce::dontSendNotification);
        }
        else if (time[b] != nullptr && source == time[b])
        {
            attackKnobs[b]->setValue (time[b]->att->getValue(), juce::dontSendNotification);
            releaseKnobs[b]->setValue (time[b]->rel->getValue(), juce::dontSendNotification);
        }
        else if (filt[b] != nullptr && source == filt[b])
        {
            const int type = filt[b]->type->getStep();
            enableButtons[b]->setToggleState (type >= 1, juce::dontSendNotification);
            // With the band off, the box keeps the last type for the next enable.
            if (type != 0)
                typeBoxes[b]->setSelectedId (type, juce::dontSendNotification);
            showText (*frequencyFields[b], *filt[b]->freq);
            showStep (*frequencyKnobs[b], *filt[b]->freq);
            showStep (*qKnobs[b], *filt[b]->qual);
            showText (*qFields[b], *filt[b]->qual);
            showQ (b);
        }
        else
            continue;
        showBand (b);
    }
}

// Refills the controls by playing a change of each part in turn, without waiting for a message.
// Each part that is set also recomputes and redraws its band.
void CDeqTab::refreshAll()
{
    for (int b = 0; b < 2; ++b)
        for (DeqPart part : { deqComp, deqTime, deqFilt })
            changeListenerCallback (partNode (b, part));
}

void CDeqTab::sliderValueChanged (juce::Slider* slider)
{
    // Knobs by part and parameter: comp mgain and thres, time att and rel,
    // filt frequency and Q steps.
    struct KnobRow
    {
        // A reference to the member array, so the table looks at the tab's own pointers and
        // indexIn knows there are two of them.
        juce::Slider* const (&knobs)[2];
        DeqPart part;
        DeqValue what;
    };
    const KnobRow rows[] = { { gainKnobs, deqComp, compGain },
                             { thresholdKnobs, deqComp, compThreshold },
                             { attackKnobs, deqTime, timeAttack },
                             { releaseKnobs, deqTime, timeRelease },
                             { frequencyKnobs, deqFilt, filtFrequencyStep },
                             { qKnobs, deqFilt, filtQStep } };
    for (const auto& row : rows)
    {
        const int b = indexIn (slider, row.knobs);
        if (b < 0)
            continue;
        // The value has to be in the node before bandEdited sends it. The frequency and Q knobs
        // run in steps already, so their position is passed on unchanged.
        setDeqBandValue (b, row.part, row.what, (float) slider->getValue());
        bandEdited (b, row.part);
        return;
    }
}

void CDeqTab::comboBoxChanged (juce::ComboBox* box)
{
    int b = indexIn (box, typeBoxes);
    if (b >= 0)
    {
        // An empty selection has id 0, which setDeqBandType would take as switching the band off.
        if (box->getSelectedId() > 0)
            setDeqBandType (b, box->getSelectedId());
        showQ (b);
        return;
    }
    b = indexIn (box, ratioBoxes);
    const int item = box->getSelectedId();
    if (b >= 0 && item >= 1 && item <= 4)
    {
        // Item ids start at 1: item 3, "1:5.0", reads ratioItems[2], which is 5.
        setDeqBandValue (b, deqComp, compRatio, ratioItems[item - 1]);
        bandEdited (b, deqComp);
    }
}

// Enabling takes the type still shown in the box, and disabling passes 0 as the type.
void CDeqTab::buttonClicked (juce::Button* button)
{
    const int b = indexIn (button, enableButtons);
    if (b >= 0)
        setDeqBandType (b, button->getToggleState() ? typeBoxes[b]->getSelectedId() : 0);
}

// Copies the parts of both bands; on channel B's tab it does nothing. Without notify the copy
// stays in the model: nothing is sent and no listener is told, so channel B's controls need a
// refreshAll before they are shown.
void CDeqTab::copyChannelAToB (bool notify)
{
    if (channel != 0)
        return;
    juce::Array<Cnode*> copied;
    for (int b = 0; b < 2; ++b)
        for (Cnode* part : { (Cnode*) comp[b], (Cnode*) time[b], (Cnode*) filt[b] })
            if (part != nullptr)
                copied.add (modes().copyIntoChannelB (*part));
    if (! notify)
        return;
    // The amplifier gets channel B's new settings at once: it would otherwise
    // keep the old ones while the page shows the copy.
    const bool online = sessionActive();
    // An entry can be null when copyIntoChannelB had no node to return. The change message goes
    // out even without a session, so that the listeners follow the copy.
    for (auto* node : copied)
        if (node != nullptr)
        {
            if (online)
                send (*node);
            node->sendChangeMessage();
        }
}

//==============================================================================
CDeqPage::CDeqPage (PageContext& context, EqDisplayState& displayState)
    : EqChannelPage (context), display (displayState)
{
    setName ("DeqPage");
    for (int b = 0; b < 2; ++b)
    {
        auto& graph = bandGraphs[b];
        graph = makePageGraph (dynamicEqGraph, *this, { b == 0 ? 32 : 390, 10, 320, 150 }, b, 1);
        // graph is a reference to the member bandGraphs[b], so capturing it by reference stays
        // valid after the loop. The channel is asked for at each call, which lets one graph serve
        // both tabs.
        graph->setResponseFunction ([this, &graph, b] (int curve, float hz) {
            return (float) deqResponse (display, graph->shownChannel(), b, curve, hz);
        });
        for (int c = 0; c < deqCurveCount; ++c)
            graph->setLineColour (c, channelColour (0));
        graph->setFillColour (0, channelColour (0).withAlpha (0.5f));
        graph->setFillMode (CurveFill::none);
    }

    // Comes after the graphs, because painting a tab or showing a band dereferences them through
    // bandGraph.
    setChannelTabs (std::make_unique<CDeqTab> (context, 0, *this, display), std::make_unique<CDeqTab> (context, 1, *this, display));
    HandleTargets targets;
    for (int c = 0; c < 2; ++c)
        targets.deq[c] = &channelTab (c);
    // The graphs receive plain pointers to the tabs. The tabs belong to the base class and are
    // therefore destroyed after the graphs, which are members of this class.
    for (auto& graph : bandGraphs)
        graph->setHandleTargets (targets);

    exportPicture.setTooltip ("write the graphs as PNG or SVG");
    // Shares the row at y 179 with the copy button, which starts at x 618; this one ends at 612.
    exportPicture.setBounds (512, 179, 100, 24);
    exportPicture.addListener (this);
    addAndMakeVisible (exportPicture); // in front of the tab bar

    setSize (720, 470);
    // Fills controls and curves for both channels, so the hidden tab's data is ready before its
    // first showing.
    for (int c = 0; c < 2; ++c)
        channelTab (c).refreshAll();
}

CDeqPage::~CDeqPage() = default;

void CDeqPage::buttonClicked (juce::Button* button)
{
    if (button != &exportPicture)
    {
        // The copy button is handled in the base class, so clicks other than export have to be
        // passed on.
        EqChannelPage::buttonClicked (button);
        return;
    }
    exportGraphsAsked (dialogs(), juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                       { bandGraphs[0].get(), bandGraphs[1].get() });
}

void CDeqPage::showBand (int band)
{
    if (band < 0 || band > 1)
        return;
    // The graphs and the handles stay with the selected tab, whichever
    // channel was just computed.
    const int shown = shownChannel();
    bandGraphs[band]->setShownChannel (shown);
    bandGraphs[band]->setHandleFrequency (0, display.deqFreq[shown][band]);
    bandGraphs[band]->redraw();
}

void CDeqPage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setOpacity (1.0f);
    // The frequency scales begin 8 pixels left of the graphs at 32 and 390 and directly below
    // them, at 10 + 150 = 160.
    for (int x : { 24, 382 })
        frequencyScaleImage.drawAt (g, x, 160);
    for (int x : { 5, 363 })
        levelScaleImage.drawAt (g, x, 21);
    paintStrip (g);

    const int shown = shownChannel();
    const juce::Colour line = channelColour (shown);
    for (int b = 0; b < 2; ++b)
    {
        // The graphs are shared by both channels, so colour, channel and handle are set again at
        // each paint to match the selected tab.
        for (int c = 0; c < deqCurveCount; ++c)
            bandGraphs[b]->setLineColour (c, line);
        bandGraphs[b]->setShownChannel (shown);
        bandGraphs[b]->setHandleFrequency (0, display.deqFreq[shown][b]);
    }
}
