/*
 * Shows and edits the high-pass and low-pass filters and the gain of both channels. An edit goes
 * into the node tree first; applyFilter or setXoverGain then sends the node and updates the
 * display state that the curves are drawn from. Node change messages arrive at
 * changeListenerCallback, which refreshes controls and curves without sending. Two links pass
 * edits on: linkChannels carries channel A's settings to channel B, and biAmpLink ties channel A's
 * low pass to channel B's high pass. ampModeShown sets both links from the amplifier's mode.
 */
#include "pages/XoverPage.h"
#include "widgets/GraphFocusOrder.h"
#include "ui/Box.h"
#include "ui/Dialogs.h"
#include "ui/Images.h"
#include "ui/LookAndFeel.h"
#include "model/Nodes.h"
#include "display/XoverMaths.h"
#include "widgets/GraphPicture.h"

using namespace xover;

namespace
{
// Filters are numbered 0 to 3 in this order throughout the page: f / 2 is the channel, and an odd
// f is a low pass.
const char* const filterCaptionTexts[4] = { "High Pass [1]", "Low Pass [2]", "High Pass [3]", "Low Pass [4]" };
constexpr Box filterCaptionBounds[4] = { { 56, 284, 84, 20 }, { 248, 284, 80, 20 },
                                                      { 412, 284, 84, 20 }, { 608, 284, 80, 20 } };
const int knobX[4] = { 72, 260, 428, 620 };
const int freqLabelX[4] = { 24, 212, 380, 572 };
const int typeBoxX[4] = { 32, 220, 388, 580 };
constexpr Box slopeBoxBounds[4] = { { 33, 421, 112, 20 }, { 220, 420, 112, 20 },
                                                 { 388, 420, 112, 20 }, { 580, 420, 112, 20 } };

// Filters 1 and 2, channel A's low pass and channel B's high pass, meet at the bi-amp crossover
// point. The outer filters 0 and 3 have no partner and give -1.
int partnerOf (int filter) { return filter == 1 ? 2 : (filter == 2 ? 1 : -1); }
} // namespace

CXoverPage::CXoverPage (PageContext& context, EqDisplayState& displayState)
    : BoundControls (context), display (displayState)
{
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setName ("XoverPage");
    const juce::StringArray families (familyNames, 4);
    const juce::StringArray slopes (slopeNames, 5);

    channelCaptions[0] = addLabel ("channel caption", "Channel A", { 24, 206, 100, 20 }, true);
    channelCaptions[1] = addLabel ("channel caption", "Channel B", { 380, 206, 100, 20 }, true);
    for (int f = 0; f < 4; ++f)
    {
        filterCaptions[f] = addLabel ("filter type", filterCaptionTexts[f], filterCaptionBounds[f]);
        // The knob turns in step numbers of the frequency value, 0 to 600, not in hertz;
        // setFilterFrequencyStep takes them as they are.
        frequencyKnobs[f] = addStepKnob (stepKnobName, 0, 600, { knobX[f], 308, 40, 40 });
        frequencyKnobs[f]->setTooltip (juce::String (f % 2 == 0 ? "High-pass" : "Low-pass") + " frequency of channel "
                                       + (f < 2 ? "A" : "B"));
        auto* freqLabel = addLabel ("filter frequency", "Freq.", { freqLabelX[f], 352, 44, 20 });
        frequencyFields[f] = addField ("freq text editor", 8, { freqLabelX[f] + 44, 352, 48, 20 });
        auto* hzLabel = addLabel ("filter frequency", "Hz", { freqLabelX[f] + 92, 352, 28, 20 });
        typeBoxes[f] = addCombo ("FilterType", families, { typeBoxX[f], 384, 112, 20 });
        slopeBoxes[f] = addCombo ("FilterSlope", slopes, slopeBoxBounds[f]);
        // Whatever belongs to channel B must join this group, because ampModeShown hides the group
        // while the channels are linked.
        if (f >= 2)
            channelBGroup.addArray (juce::Array<juce::Component*> { filterCaptions[f], frequencyKnobs[f], freqLabel,
                                                                     frequencyFields[f], hzLabel, typeBoxes[f],
                                                                     slopeBoxes[f] });
        // The lambdas look up filters[f] when they run, as the constructor fills filters further
        // down. They capture f by value because they outlive the loop.
        bindField (
            frequencyFields[f], frequencyKnobs[f], "Hz", [this, f] { return filters[f] != nullptr ? filters[f]->freq : nullptr; },
            [this, f] {
                applyFilter (f);
                if (biAmpLink && f != 0)
                    copyToBiAmpPartner (f);
            });
    }
    for (int c = 0; c < 2; ++c)
    {
        // Channel B's controls sit 356 pixels to the right of channel A's, so the Type label at
        // 160 has its twin at 516.
        const int x = c == 0 ? 0 : 356;
        auto* typeLabel = addLabel ("filter type", "Type", { 160 + x, 384, 44, 20 });
        auto* slopeLabel = addLabel ("filter type", "Slope", { 160 + x, 420, 60, 20 });
        gainKnobs[c] = addValueKnob ("xover gain", "dB", -12.0, 12.0, 0.1, 0.0, 80, 0x00000000, { 160 + x, 248, 48, 60 });
        gainKnobs[c]->setTooltip (juce::String ("Crossover gain of channel ") + (c == 0 ? "A" : "B"));
        auto* gainLabel = addLabel ("xover gain", "Gain", { 164 + x, 228, 52, 20 });
        auto* dbLabel = addLabel ("filter frequency", "dB", { 208 + x, 288, 28, 20 });
        if (c == 1)
            channelBGroup.addArray (juce::Array<juce::Component*> { typeLabel, slopeLabel, gainKnobs[1], gainLabel,
                                                                     dbLabel, channelCaptions[1] });
    }

    linkButton = addButton ("textButton", "X-Over Link", "Bi-Amp: both ways' crossover filters move together", true, { 316, 178, 88, 22 });
    // The background is the same in both states, so the text colour alone tells whether the link
    // is on.
    linkButton->setColour (juce::TextButton::buttonColourId, juce::Colour (tzvColours::surfaceGrey));
    linkButton->setColour (juce::TextButton::buttonOnColourId, juce::Colour (tzvColours::surfaceGrey));
    linkButton->setColour (juce::TextButton::textColourOnId, juce::Colour (tzvColours::accentBlue));
    linkButton->setColour (juce::TextButton::textColourOffId, juce::Colour (tzvColours::greyText));

    // Keyboard focus order: per channel the gain, then each filter's field, type and slope.
    int order = 1;
    for (int c = 0; c < 2; ++c)
    {
        gainKnobs[c]->setExplicitFocusOrder (order++);
        for (int f = 2 * c; f < 2 * c + 2; ++f)
        {
            frequencyFields[f]->setExplicitFocusOrder (order++);
            typeBoxes[f]->setExplicitFocusOrder (order++);
            slopeBoxes[f]->setExplicitFocusOrder (order++);
        }
    }


    {
        for (int c = 0; c < 2; ++c)
        {
            // High passes take the even places and low passes the odd ones; showSection and
            // updateXoverActive count on this when they work out the channel from the index.
            const Cxoversection& xover = *tree().channels[c]->xover;
            listenTo (filters[2 * c] = xover.hp);
            listenTo (filters[2 * c + 1] = xover.lp);
            listenTo (gains[c] = xover.gain);
        }
    }

    responseGraph = makePageGraph (crossoverGraph, *this, { 50, 10, 660, 150 }, 0, 4);
    for (int c = 0; c < 2; ++c)
    {
        responseGraph->setLineColour (c, EqChannelPage::channelColour (c));
        responseGraph->setFillColour (c, EqChannelPage::channelColour (c).withAlpha (0.3f));
    }
    // The graph's curve number doubles as the channel number, and the curve is read from display,
    // so a node change shows up once showSection has recomputed its sections.
    responseGraph->setResponseFunction ([this] (int curve, float hz) { return (float) xoverResponse (display, curve, hz); });
    responseGraph->setFillMode (CurveFill::toBottom);
    HandleTargets targets;
    targets.xover = this;
    responseGraph->setHandleTargets (targets);
    controlsOfGraph = std::make_unique<GraphControls> (
        context, *this, *responseGraph,
        GraphControls::Places { { 50, 181, 92, 18 }, { 148, 181, 96, 18 }, { 250, 181, 60, 18 }, { 612, 181, 98, 18 } },
        [this] {
            GraphRequest r;
            r.page = GraphRequest::Page::crossover;
            r.channelBShown = ! linkChannels;
            for (int c = 0; c < 2; ++c)
                r.dynamicEqActive[c] = display.deqActive[c];
            return r;
        },
        [this] (const std::vector<Cnode*>& nodes) {
            for (auto* node : nodes)
            {
                if (sessionActive())
                    send (*node);
                // The change message goes out with or without a session, since it is what brings
                // the page's controls and curves up to date through changeListenerCallback.
                node->sendChangeMessage();
            }
        });

    // Joining comes after the controls, nodes and graph exist, because ampModeShown uses them all.
    modes().addFollower (this);
    setSize (720, 470);
}

CXoverPage::~CXoverPage()
{
    // Pairs with addFollower in the constructor, so that modes() is not left with a pointer to a
    // page that is gone.
    modes().removeFollower (this);
}

void CXoverPage::resized()
{
    // Every control keeps the place it was given.
}

void CXoverPage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colour (tzvColours::surfaceGrey));
    g.fillRect (0, 200, getWidth(), 2);
    if (getHeight() > 200)
        g.fillRect (getWidth() / 2, 200, 2, getHeight() - 200);
    g.setOpacity (1.0f);
    frequencyScale.drawAt (g, 43, 160);
    if (responseGraph->view() != ResponseView::level)
        paintValueAxis (g, *responseGraph, responseGraph->getBounds());
    else
        levelScale.drawAt (g, 20, 4);
    // Handles are placed from the frequencies showSection stored, not from the nodes.
    for (int f = 0; f < 4; ++f)
        responseGraph->setHandleFrequency (f, display.xoverFreq[f]);
}

// Writes the type into the node and rebuilds the type and slope boxes, but neither sends nor
// redraws; callers follow up with applyFilter or showSection. A slopeNumber of 0 means "keep the
// remembered slope". OFF also reports slope 0, so switching a filter off does not lose its slope.
void CXoverPage::setFilterType (int f, int family, int slopeNumber)
{
    if (f < 0 || f > 3 || filters[f] == nullptr)
        return;
    family = juce::jlimit (0, 3, family);
    if (slopeNumber > 0)
        slopeMemory[f] = slopeNumber - 1;
    // If 18 dB is remembered and Bessel is chosen, keywordFor gives -1 and the fallback makes 2 +
    // 1 = 3, BES12. The fallback leaves slopeMemory at 18 dB.
    int keyword = keywordFor (family, slopeMemory[f] + 1);
    if (keyword < 0)
        keyword = family + 1; // the family's 12 dB keyword
    filters[f]->type->setStep (keyword);
    if (linkChannels && f < 2 && filters[f + 2] != nullptr)
        filters[f + 2]->type->setStep (keyword);

    typeBoxes[f]->setSelectedId (family + 1, juce::dontSendNotification);
    auto* slopeBox = slopeBoxes[f];
    slopeBox->clear (juce::dontSendNotification);
    if (family != 0)
    {
        int offered[5];
        const int count = offeredSlopes (family, offered);
        // Item ids are positions in this family's list, not slope numbers: Linkwitz-Riley shows
        // 12, 24 and 48 dB as items 1 to 3, so keyword 10 selects item 3.
        for (int i = 0; i < count; ++i)
            slopeBox->addItem (slopeNames[offered[i] - 1], i + 1);
        slopeBox->setSelectedId (slopeItemOf (keyword), juce::dontSendNotification);
    }
    else
        slopeBox->addItem ("-", 1);
}

// Last step of a filter edit: the node must already hold its new type and frequency, since they
// are sent and drawn from there. It also makes f the selected band of the graph.
void CXoverPage::applyFilter (int f)
{
    if (f < 0 || f > 3 || filters[f] == nullptr)
        return;
    send (*filters[f]);
    responseGraph->selectBand (f);
    showSection (f);
    updateXoverActive();
}

// Recomputes one filter's sections in the display state from its node. It does not check for a
// null node, so callers have to.
void CXoverPage::showSection (int f)
{
    const Cxover& filter = *filters[f];
    const float hz = filter.freq->getValue();
    computeXoverSections (display, f / 2, (f & 1) != 0, filter.type->getStep(), hz);
    display.xoverFreq[f] = hz;
    responseGraph->setHandleFrequency (f, hz);
    responseGraph->redraw();
}

// A channel counts as active when either filter is not OFF or its gain differs from 0 dB. Missing
// nodes count as inactive.
void CXoverPage::updateXoverActive()
{
    for (int c = 0; c < 2; ++c)
    {
        const Cxover* hp = filters[2 * c];
        const Cxover* lp = filters[2 * c + 1];
        display.xoverActive[c] = (hp != nullptr && hp->type->getStep() > 0)
                                   || (lp != nullptr && lp->type->getStep() > 0)
                                   || (gains[c] != nullptr && gains[c]->gain->getValue() != 0.0f);
    }
}

// Without a session the partner's controls are refreshed by calling the listener directly; with
// one, this does nothing.
void CXoverPage::refreshPartner (int partner)
{
    if (! sessionActive())
        changeListenerCallback (filters[partner]);
}

// Copies type and frequency, so both sides of the crossover share one corner and slope, then sends
// and draws the partner. The caller still has to apply f itself.
void CXoverPage::copyToBiAmpPartner (int f)
{
    const int partner = partnerOf (f);
    if (partner < 0 || filters[f] == nullptr || filters[partner] == nullptr)
        return;
    filters[partner]->type->setStep (filters[f]->type->getStep());
    filters[partner]->freq->setValue (filters[f]->freq->getValue());
    refreshPartner (partner);
    applyFilter (partner);
}

void CXoverPage::setFilterFrequencyStep (int f, int step)
{
    if (f < 0 || f > 3 || filters[f] == nullptr)
        return;
    filters[f]->freq->setStep (step);
    // Field and knob are set from the node after the change, so they show the step it really took.
    showText (*frequencyFields[f], *filters[f]->freq);
    showStep (*frequencyKnobs[f], *filters[f]->freq);
    // The partner goes first, so that applyFilter (f) below leaves f, the filter being edited, as
    // the graph's selected band.
    if (biAmpLink && f != 0)
        copyToBiAmpPartner (f);
    if (linkChannels && f < 2 && filters[f + 2] != nullptr)
        filters[f + 2]->freq->setStep (filters[f]->freq->getStep());
    applyFilter (f);
}

void CXoverPage::setXoverGain (int c, float db)
{
    if (c < 0 || c > 1 || gains[c] == nullptr)
        return;
    gains[c]->gain->setValue (db);
    // The link works one way: a gain set on channel A is copied to B, while one set on channel B
    // stays there.
    if (linkChannels && c == 0 && gains[1] != nullptr)
        gains[1]->gain->setValue (db);
    send (*gains[c]);
    display.xoverGainDb[c] = gains[c]->gain->getValue();
    responseGraph->redraw();
    updateXoverActive();
}

// Moves a filter by a relative amount. delta counts frequency steps for adjustFrequency and
// keywords for adjustSlope; adjustOff ignores it.
void CXoverPage::adjustFilter (int f, XoverAdjustment what, int delta)
{
    if (f < 0 || f > 3 || filters[f] == nullptr)
        return;
    const int freqBefore = filters[f]->freq->index, typeBefore = filters[f]->type->index;
    if (what == adjustFrequency)
        filters[f]->freq->setStep (filters[f]->freq->getStep() + delta);
    else if (what == adjustSlope)
    {
        // Stepping runs through the keywords across families: one up from LR12 (4) is BUT18 (5). A
        // result of 0 or less is dropped, so stepping down from BUT6 cannot switch the filter off;
        // adjustOff does that.
        const int keyword = filters[f]->type->getStep() + delta;
        if (keyword > 0)
            filters[f]->type->setStep (keyword);
    }
    else if (what == adjustOff)
        filters[f]->type->setStep (0);
    if (filters[f]->freq->index == freqBefore && filters[f]->type->index == typeBefore)
        return; // at the end of the range: nothing changed, nothing is sent
    if (! sessionActive())
        changeListenerCallback (filters[f]);
    if (biAmpLink && f != 0)
        copyToBiAmpPartner (f);
    applyFilter (f);
}

std::unique_ptr<juce::ComponentTraverser> CXoverPage::createKeyboardFocusTraverser()
{
    return std::make_unique<GraphFocusOrder>();
}

void CXoverPage::openValueFields (int f)
{
    // JUCE expects a component to be showing when it grabs the focus, and channel B's fields are
    // hidden while the channels are linked.
    if (f >= 0 && f < 4 && frequencyFields[f]->isShowing())
        frequencyFields[f]->grabKeyboardFocus();
}

// Besides real change messages, the page calls this itself to refresh a filter's controls.
// Controls are set without notification, so a refresh does not come back as a user edit. A null
// source matches nothing, which covers ampModeShown passing a missing filter.
void CXoverPage::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    bool shown = false;
    for (int c = 0; c < 2; ++c)
        if (gains[c] != nullptr && source == gains[c])
        {
            const float db = gains[c]->gain->getValue();
            gainKnobs[c]->setValue (db, juce::dontSendNotification);
            display.xoverGainDb[c] = db;
            shown = true;
        }
    for (int f = 0; f < 4; ++f)
        if (filters[f] != nullptr && source == filters[f])
        {
            Cxover& node = *filters[f];
            const int keyword = node.type->getStep();
            // Splitting the keyword and joining it again gives the same one, so this leaves the
            // node's type as it was: 7 becomes family 2 and slope 4, which is 7 again. It also
            // brings slopeMemory up to date.
            setFilterType (f, familyOf (keyword), slopeOf (keyword));
            showText (*frequencyFields[f], *node.freq);
            showStep (*frequencyKnobs[f], *node.freq);
            showSection (f);
            shown = true;
        }
    if (shown)
    {
        responseGraph->redraw();
        updateXoverActive();
    }
}

void CXoverPage::sliderValueChanged (juce::Slider* slider)
{
    const int f = indexIn (slider, frequencyKnobs);
    if (f >= 0)
    {
        setFilterFrequencyStep (f, (int) slider->getValue());
        return;
    }
    const int c = indexIn (slider, gainKnobs);
    if (c >= 0)
        setXoverGain (c, (float) slider->getValue());
}

void CXoverPage::comboBoxChanged (juce::ComboBox* box)
{
    int f = indexIn (box, typeBoxes);
    if (f >= 0)
    {
        // The family keeps the slope last chosen for this filter where it offers it.
        setFilterType (f, box->getSelectedId() - 1, 0);
    }
    else if ((f = indexIn (box, slopeBoxes)) >= 0)
    {
        const int typeId = typeBoxes[f]->getSelectedId();
        // Type ids are the family plus 1. Type id 3 (Bessel) with slope item 2 gives slope number
        // 4 and so keyword 7. While the type is OFF, slopeNumberFor gives 0 and the remembered
        // slope stays.
        setFilterType (f, typeId - 1, slopeNumberFor (typeId, box->getSelectedId()));
    }
    else
        return;
    if (biAmpLink && f != 0)
        copyToBiAmpPartner (f);
    applyFilter (f);
}

// Channel B's caption needs no text while the channels are linked, as it is hidden with
// channelBGroup.
void CXoverPage::showCaptions()
{
    if (linkChannels)
        channelCaptions[0]->setText ("Channel A+B", juce::dontSendNotification);
    else
    {
        channelCaptions[0]->setText (biAmpLink ? "Channel A - LOW" : "Channel A", juce::dontSendNotification);
        channelCaptions[1]->setText (biAmpLink ? "Channel B - HIGH" : "Channel B", juce::dontSendNotification);
    }
}

// The link takes effect at once, before the question is answered; the answer decides how the two
// sides are first lined up. Yes sets up a default crossover, No just copies channel A's low pass
// to channel B's high pass. Switching the link off leaves the filters as they are.
void CXoverPage::buttonClicked (juce::Button* button)
{
    if (button != linkButton)
        return;
    biAmpLink = linkButton->getToggleState();
    if (biAmpLink)
        dialogs().askOkCancel (DialogIcon::question, "Link Crossover frequencies...",
                               "Do you want to set a default Crossover?", "Yes", "No",
                               [page = juce::Component::SafePointer<CXoverPage> (this)] (bool yes) {
            // The answer may come after the page was deleted, in which case the SafePointer has
            // turned null.
            if (page == nullptr)
                return;
            const EditHistory::Scope step (&page->history(), "X-Over Link");
            auto& filters = page->filters;
            if (yes && filters[0] != nullptr && filters[1] != nullptr && filters[2] != nullptr && filters[3] != nullptr)
            {
                // Channel B's high pass takes the frequency of channel A's low pass. With the link
                // on, this call also copies filter 2's type back to filter 1, so the OFF test
                // below in effect asks about channel B's high pass.
                page->setFilterFrequencyStep (2, filters[1]->freq->getStep());
                if (filters[1]->type->getStep() == 0)
                {
                    // Family 1 with slope number 2 is Butterworth 12 dB, the default when the
                    // crossover would otherwise be OFF.
                    page->setFilterType (1, 1, 2);
                    page->copyToBiAmpPartner (1);
                    page->applyFilter (1);
                }
                // A high pass above its own channel's low pass would leave hardly any band, so it
                // drops to step 10: with the crossover at step 200, a high pass at 300 moves and
                // one at 100 stays.
                if (filters[0]->freq->getStep() > filters[1]->freq->getStep())
                {
                    page->frequencyKnobs[0]->setValue (10, juce::dontSendNotification);
                    page->setFilterFrequencyStep (0, 10);
                }
                // The mirror case for channel B: a low pass below the crossover goes to 590, as
                // far from the top of the knob's range as 10 is from the bottom.
                if (filters[3]->freq->getStep() < filters[1]->freq->getStep())
                {
                    page->frequencyKnobs[3]->setValue (590, juce::dontSendNotification);
                    page->setFilterFrequencyStep (3, 590);
                }
            }
            else if (! yes)
                page->copyToBiAmpPartner (1);
        });
    showCaptions();
}

// Brings the page in line with the amplifier's mode. linkChannels is set first because
// showCaptions and the setters called from here read it.
void CXoverPage::ampModeShown (AmpMode mode)
{
    linkChannels = ::channelsLinked (mode);
    if (linkChannels)
    {
        for (int f = 0; f < 2; ++f)
            if (filters[f] != nullptr)
                modes().copyIntoChannelB (*filters[f]);
        // Channel B's display follows the copy; its hidden controls wait.
        for (int f = 2; f < 4; ++f)
            if (filters[f] != nullptr)
                showSection (f);
        responseGraph->setNumHandles (2);
    }
    else
    {
        // Channel B's controls show channel B's own values again.
        changeListenerCallback (filters[2]);
        // Going through the listener also recomputes channel B's sections, so its curve returns
        // together with its controls.
        changeListenerCallback (filters[3]);
        responseGraph->setNumHandles (4);
    }

    for (auto* c : channelBGroup)
        c->setVisible (! linkChannels);
    responseGraph->setNumCurves (linkChannels ? 1 : 2);

    const bool biAmpMode = isBiAmp (mode);
    linkButton->setVisible (biAmpMode);
    // The hidden button keeps its toggle state, so a link that was on resumes when bi-amp mode
    // returns, without the question being asked again.
    biAmpLink = biAmpMode && linkButton->getToggleState();
    showCaptions();
    responseGraph->redraw();
}
