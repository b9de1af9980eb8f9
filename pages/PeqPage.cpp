/*
 * Edits and shows eight parametric bands per channel, in one CPeqTab for each channel inside a
 * CPeqPage with the shared response graph. A control's change is written to the band's node, then
 * bandEdited sends the node and showSection stores its filter section in the display state, from
 * which the graph draws. Changes from elsewhere arrive through changeListenerCallback, which sets
 * the controls silently so that they don't write back. While the tabs are linked, values set on
 * channel A's tab are also written to channel B's nodes. The page adds import of filter files and
 * the automatic fit, which write the nodes first and then call bandsWritten.
 */
#include "pages/PeqPage.h"
#include "ui/Dialogs.h"
#include "ui/Images.h"
#include "ui/LookAndFeel.h"
#include "model/Nodes.h"
#include "display/PeqMaths.h"
#include "widgets/GraphPicture.h"
#include "presets/EqFit.h"
#include "model/PresetText.h"

namespace
{
// Kept as text because resetAllBands passes them to the node's readText.
const char* const resetFrequencies[8] = { "40", "100", "200", "400", "1000", "2000", "4000", "10000" };

Cpeq* bandNode (Croot& tree, int channel, int band)
{
    return tree.channels[channel]->peq->bands[band];
}
} // namespace

//==============================================================================
CPeqTab::CPeqTab (PageContext& context, int channelIndex, CPeqPage& ownerPage, EqDisplayState& displayState)
    : EqChannelTab (context), channel (channelIndex), page (ownerPage), display (displayState)
{
    setName ("PeqTab");
    const juce::StringArray types { "PEQ", "LS6", "LS12", "HS6", "HS12" };
    // Each band is a column 80 pixels wide: band 1 starts at x = 84 and band 8 at 84 + 7 * 80 =
    // 644.
    for (int b = 0; b < 8; ++b)
    {
        const int x = 84 + 80 * b;
        const juce::uint32 knobOutline = b < 2 ? 0x50ffffff : 0xff5c5c5c;
        const juce::uint32 fieldOutline = b < 2 ? 0x60ffffff : 0xff5c5c5c;
        // Off has no entry in the list. The ids 1 to 5 are the node's type steps, so they are
        // passed between box and node without conversion.
        typeBoxes[b] = addCombo ("FilterType", types, { x, 232, 60, 20 });
        typeBoxes[b]->setSelectedId (1, juce::dontSendNotification);
        const juce::String filterName = "Filter " + juce::String (b + 1);
        enableButtons[b] = addButton (filterName.toRawUTF8(), filterName.toRawUTF8(), "enable/disable", true,
                                      { x, 6, 68, 24 });
        gainKnobs[b] = addValueKnob ("EQ gain", "dB", -15.0, 15.0, 0.5, 0.0, 80, 0x00000000, { x, 32, 48, 60 }, knobOutline);
        frequencyKnobs[b] = addStepKnob (stepKnobName, 0, 600, { x + 4, 100, 40, 40 });
        qKnobs[b] = addStepKnob (stepKnobName, 0, 100, { x + 4, 164, 40, 40 });
        qKnobs[b]->setDoubleClickReturnValue (true, 50.0);
        const juce::String band = "Band " + juce::String (b + 1);
        gainKnobs[b]->setTooltip (band + " gain");
        frequencyKnobs[b]->setTooltip (band + " frequency");
        qKnobs[b]->setTooltip (band + " Q");
        frequencyFields[b] = addField ("freq text editor", 8, { x, 140, 48, 20 }, fieldOutline);
        qFields[b] = addField ("qual text editor", 13, { x, 204, 48, 20 }, fieldOutline);
        addLabel ("dB", "dB", { x + 48, 73, 26, 18 });
        addLabel ("Hz", "Hz", { x + 46, 142, 26, 18 });

        // Tab goes down a column before it moves right: band 1 has orders 1 to 4, band 2 has 5 to
        // 8, and band 8 ends at 32.
        gainKnobs[b]->setExplicitFocusOrder (4 * b + 1);
        frequencyFields[b]->setExplicitFocusOrder (4 * b + 2);
        qFields[b]->setExplicitFocusOrder (4 * b + 3);
        typeBoxes[b]->setExplicitFocusOrder (4 * b + 4);

        const auto edited = [this, b] { bandEdited (b); };
        // The node is looked up when the field needs it, not now: `bands` is filled only at the
        // end of this constructor.
        bindField (frequencyFields[b], frequencyKnobs[b], "Hz", [this, b] { return bands[b] != nullptr ? bands[b]->freq : nullptr; }, edited);
        bindField (qFields[b], qKnobs[b], "", [this, b] { return bands[b] != nullptr ? bands[b]->qual : nullptr; }, edited);
    }
    addLabel ("Type", "Type", { 6, 232, 56, 20 });
    addLabel ("Gain", "Gain", { 6, 72, 60, 20 });
    addLabel ("Frequency", "Frequency", { 6, 140, 77, 20 });
    addLabel ("Q", "Q", { 6, 204, 64, 20 });
    bypassControl = addButton ("Bypass", "Bypass", "Switches all eight bands of this channel off and on", true,
                               { 12, 6, 60, 24 });
    bypassControl->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffff0000));
    resetControl = addButton ("Reset", "Reset", "Sets every band of this channel back to flat", false, { 12, 40, 60, 24 });

    activeGroup.setColour (juce::GroupComponent::outlineColourId, juce::Colours::white);
    addAndMakeVisible (activeGroup);
    // The frame lies over the active band's controls, so it must let mouse clicks through to them.
    activeGroup.setInterceptsMouseClicks (false, false);

    for (int b = 0; b < 8; ++b)
    {
        listenTo (bands[b] = bandNode (tree(), channel, b));
        // Only channel A's tab is given partner bands, so linked edits go from A to B and not
        // back.
        if (channel == 0)
            otherBands[b] = bandNode (tree(), 1, b);
    }
    setSize (720, 260);
}

CPeqTab::~CPeqTab() = default;

void CPeqTab::resized()
{
    // Every control keeps the place it was given.
}

void CPeqTab::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colour (tzvColours::surfaceGrey).withMultipliedAlpha (0.7f));
    // Grey panels behind bands 1, 3, 5 and 7, to set neighbouring columns apart.
    for (int x : { 80, 240, 400, 560 })
        g.fillRoundedRectangle ((float) x, 2.0f, 76.0f, 257.0f, 3.0f);
    // The graph belongs to the page and not to this tab, so painting the tab has to ask for its
    // redraw.
    page.graph().redraw();
}

// Finds a control's column by comparing pointers. The text fields are not among them and give -1,
// as does any control outside the columns; callers use that to ignore it.
int CPeqTab::bandOf (const juce::Component* c) const
{
    for (int b = 0; b < 8; ++b)
        if (c == typeBoxes[b] || c == enableButtons[b] || c == gainKnobs[b] || c == frequencyKnobs[b] || c == qKnobs[b])
            return b;
    return -1;
}

void CPeqTab::showQ (int b)
{
    // The qualified name is needed, since plain showQ would find this one-argument method.
    BoundControls::showQ (*typeBoxes[b], { qKnobs[b], qFields[b] });
}

void CPeqTab::updatePeqActive()
{
    bool active = false;
    // A band that is on but at 0 dB doesn't count, as it leaves the response flat.
    for (auto* band : bands)
        if (band != nullptr && band->type->getStep() > 0 && band->gain->getValue() != 0.0f)
            active = true;
    display.peqActive[channel] = active;
}

// The common end of an edit: the node must already hold the new value, because both the sending
// and the drawing read it from there.
void CPeqTab::bandEdited (int b)
{
    Cpeq* band = handleBand (b);
    if (band == nullptr)
        return;
    send (*band);
    showSection (b);
    // Moves the frame to the edited column: band 3 has b = 2, so x = 75 + 160 = 235.
    activeGroup.setBounds (75 + 80 * b, -7, 85, 269);
}

void CPeqTab::openValueFields (int b)
{
    if (b >= 0 && b < 8)
        frequencyFields[b]->grabKeyboardFocus();
}

// Also called directly with a band to show it afresh, as refreshAll and bandsWritten do.
void CPeqTab::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    int b = 0;
    while (b < 8 && bands[b] != source)
        ++b;
    // The second test covers a null source, which would match an empty slot in the search above.
    if (b == 8 || bands[b] == nullptr)
        return;
    Cpeq& band = *bands[b];
    const int type = band.type->getStep();
    enableButtons[b]->setToggleState (type >= 1, juce::dontSendNotification);
    // With type 0 the box keeps its previous choice, which is what the enable button brings back
    // later.
    if (type >= 1)
        typeBoxes[b]->setSelectedId (type, juce::dontSendNotification);
    showText (*frequencyFields[b], *band.freq);
    showStep (*frequencyKnobs[b], *band.freq);
    gainKnobs[b]->setValue (band.gain->getValue(), juce::dontSendNotification);
    showStep (*qKnobs[b], *band.qual);
    showText (*qFields[b], *band.qual);
    showQ (b);
    showSection (b);
}

// Needs a band that exists; both callers test for null first. The section is stored before the
// graph is redrawn, so the curve drawn is the new one.
void CPeqTab::showSection (int b)
{
    const Cpeq& band = *bands[b];
    const float hz = band.freq->getValue();
    // A band shown afresh becomes the graph's selected band.
    if (computePeqSection (display, channel, b, band.type->getStep(), hz, band.gain->getValue(), band.qual->getValue()))
        page.graph().selectBand (b);
    page.graph().setHandleFrequency (b, hz);
    page.graph().redraw();
    updatePeqActive();
}

// Writes the nodes without sending or drawing. The caller follows with bandEdited, once for all it
// has set.
void CPeqTab::setBandValue (int b, BandValue what, float value)
{
    Cpeq* band = handleBand (b);
    if (band == nullptr)
        return;
    // Null unless linked, and the loops below then write only this tab's band.
    Cpeq* other = linked ? otherBands[b] : nullptr;
    switch (what)
    {
        case bandFrequencyStep:
            for (Cpeq* p : { band, other })
                if (p != nullptr)
                    p->freq->setStep ((int) value);
            showText (*frequencyFields[b], *band->freq);
            break;
        case bandGainDb:
            for (Cpeq* p : { band, other })
                if (p != nullptr)
                    p->gain->setValue (value);
            break;
        case bandQStep:
            // A Q step above the knob's range is refused as a whole, for both channels.
            if (value > 100.0f)
                return;
            for (Cpeq* p : { band, other })
                if (p != nullptr)
                    p->qual->setStep ((int) value);
            showText (*qFields[b], *band->qual);
            break;
        default: break;
    }
}

void CPeqTab::sliderValueChanged (juce::Slider* slider)
{
    const int b = bandOf (slider);
    if (b < 0)
        return;
    const float v = (float) slider->getValue();
    if (slider == gainKnobs[b])
        setBandValue (b, bandGainDb, v);
    else if (slider == frequencyKnobs[b])
        setBandValue (b, bandFrequencyStep, v);
    else
        setBandValue (b, bandQStep, v);
    // Sends and draws after the value is in the node. bandOf matched the slider, so the last
    // branch above can only be the Q knob.
    bandEdited (b);
}

// Type 0 switches the band off and leaves the box alone, so the chosen type survives. setBypassed
// and the enable button depend on this.
void CPeqTab::setBandType (int b, int type)
{
    Cpeq* band = handleBand (b);
    if (band == nullptr)
        return;
    band->type->setStep (type);
    if (linked && otherBands[b] != nullptr)
        otherBands[b]->type->setStep (type);
    // If the id changes, comboBoxChanged runs later and calls back here with the same type. The
    // box then has nothing new to report, which ends the round.
    if (type > 0)
        typeBoxes[b]->setSelectedId (type, juce::sendNotificationAsync);
    bandEdited (b);
}

void CPeqTab::comboBoxChanged (juce::ComboBox* box)
{
    const int b = bandOf (box);
    if (b < 0)
        return;
    // While the band is off, the new type is only kept in the box; the enable button writes it to
    // the node.
    if (enableButtons[b]->getToggleState())
        setBandType (b, box->getSelectedId());
    showQ (b);
}

// Bypass is made of ordinary band edits: bands that were on go to type 0 and later get back the
// type still shown in their box. An LS12 band goes from 3 to 0 and back to 3, while a band that
// was off is left untouched in both directions.
void CPeqTab::setBypassed (bool down)
{
    bypassed = down;
    for (int b = 0; b < 8; ++b)
    {
        if (down)
        {
            // Must be read before the button is switched off on the next lines, as it decides
            // which bands come back.
            savedEnable[b] = enableButtons[b]->getToggleState();
            if (savedEnable[b])
            {
                enableButtons[b]->setToggleState (false, juce::dontSendNotification);
                setBandType (b, 0);
            }
        }
        else if (savedEnable[b])
        {
            enableButtons[b]->setToggleState (true, juce::dontSendNotification);
            setBandType (b, typeBoxes[b]->getSelectedId());
        }
        // During bypass a click must not flip an enable button, or its state would no longer match
        // the band, which is off.
        enableButtons[b]->setClickingTogglesState (! down);
    }
}

void CPeqTab::leaveBypass()
{
    if (bypassed)
    {
        // The bands stay as they are; their enable buttons work again.
        bypassed = false;
        for (auto* button : enableButtons)
            button->setClickingTogglesState (true);
    }
    // Without notification, because a notified change would reach buttonClicked and run
    // setBypassed (false), switching the saved bands on again.
    bypassControl->setToggleState (false, juce::dontSendNotification);
}

void CPeqTab::buttonClicked (juce::Button* button)
{
    if (button == bypassControl)
    {
        // Up to eight bands change here; the scope records them under one name.
        const EditHistory::Scope step (&history(), "Parametric EQ " + juce::String (channel == 0 ? "A" : "B") + ", Bypass");
        setBypassed (bypassControl->getToggleState());
    }
    else if (button == resetControl)
        resetAllBands();
    else if (const int b = bandOf (button); b >= 0)
        setBandType (b, enableButtons[b]->getToggleState() ? typeBoxes[b]->getSelectedId() : 0);
}

void CPeqTab::resetAllBands()
{
    // The question is answered later. The safe pointer turns null if the tab is deleted in the
    // meantime, and nothing is then touched.
    dialogs().askOkCancel (DialogIcon::question, "Reset Parametric EQ...", "Do you want to reset all filters?", "Yes",
                           "Cancel", [this, alive = juce::Component::SafePointer<CPeqTab> (this)] (bool yes) {
        if (alive == nullptr || ! yes)
            return;
        const EditHistory::Scope step (&alive->history(), "Parametric EQ " + juce::String (channel == 0 ? "A" : "B") + ", Reset");
        for (auto* button : enableButtons)
            button->setToggleState (false, juce::dontSendNotification);
        for (int b = 0; b < 8; ++b)
        {
            Cpeq* band = handleBand (b);
            if (band == nullptr)
                continue;
            // A reset band is a PEQ at 0 dB and not type 0: with a = 1 the numerator equals the
            // denominator, so it is flat. changeListenerCallback below switches its enable button
            // on again to match.
            setBandType (b, 1);
            band->freq->readText (resetFrequencies[b]);
            showStep (*frequencyKnobs[b], *band->freq);
            showText (*frequencyFields[b], *band->freq);
            setBandValue (b, bandGainDb, 0.0f);
            setBandValue (b, bandQStep, 9.0f);
            changeListenerCallback (band);
            // setBandType has sent the band already, but before its frequency, gain and Q were
            // reset.
            send (*band);
        }
        page.graph().redraw();
        display.peqActive[channel] = false;
    });
}

// With `notify` false only the nodes are written. With it true, each copied band is also announced
// to its listeners and, while a session is active, sent.
void CPeqTab::copyChannelAToB (bool notify)
{
    for (int b = 0; b < 8; ++b)
    {
        Cnode* to = modes().copyIntoChannelB (*bandNode (tree(), 0, b));
        // No node came back for this band, so there is nothing to announce or send.
        if (to == nullptr)
            continue;
        if (notify)
        {
            to->sendChangeMessage();
            // The amplifier must hold what channel B now shows.
            if (sessionActive())
                send (*to);
        }
    }
}

// Each band shown becomes the selected one in turn, so the selection ends on the last band shown.
void CPeqTab::refreshAll()
{
    for (auto* band : bands)
        changeListenerCallback (band);
}

//==============================================================================
CPeqPage::CPeqPage (PageContext& context, EqDisplayState& displayState)
    : EqChannelPage (context), display (displayState)
{
    setName ("PeqPage");
    responseGraph = makePageGraph (parametricEqGraph, *this, { 50, 10, 660, 150 }, 0, 8);
    // The curve number is ignored: the graph has one curve, that of the channel it shows.
    responseGraph->setResponseFunction ([this] (int, float hz) {
        return (float) peqResponse (display, responseGraph->shownChannel(), hz, display.displayXover);
    });

    controlsOfGraph = std::make_unique<GraphControls> (
        context, *this, *responseGraph,
        GraphControls::Places { { 146, 180, 90, 24 }, { 416, 179, 96, 24 }, {}, { 518, 179, 96, 24 } },
        [this] {
            GraphRequest r;
            r.page = GraphRequest::Page::parametricEq;
            r.shownChannel = responseGraph->shownChannel();
            r.withCrossover = display.displayXover;
            for (int c = 0; c < 2; ++c)
                r.dynamicEqActive[c] = display.deqActive[c];
            // The null test is needed because the graph controls, created first, can call this
            // function before the panel exists.
            if (autoEq != nullptr && autoEq->proposal (r.shownChannel) != nullptr)
            {
                r.proposal = autoEq->proposal (r.shownChannel);
                r.target = autoEq->target();
                r.targetLoHz = autoEq->rangeLo();
                r.targetHiHz = autoEq->rangeHi();
            }
            return r;
        });
    AutoEqPanel::Hooks hooks;
    hooks.shownChannel = [this] { return shownChannel(); };
    hooks.previewChanged = [this] { responseGraph->redraw(); };
    hooks.apply = [this] (int channel, const AutoEqResult& result) {
        // Channel B mirrors channel A while linked: it takes the bands too.
        applyAutoEq (tree(), channel, result);
        if (channel == 0 && channelTab (0).isLinked())
            applyAutoEq (tree(), 1, result);
        bandsWritten (channel);
    };
    autoEq = std::make_unique<AutoEqPanel> (context, std::move (hooks));
    autoEqOpen.setTooltip ("fit the free bands to a target from the channel's measurement");
    autoEqOpen.setBounds (240, 179, 66, 24);
    autoEqOpen.addListener (this);

    displayXover.setTooltip ("display xover");
    displayXover.setClickingTogglesState (true);
    displayXover.setBounds (310, 179, 100, 24);
    displayXover.addListener (this);

    // The tabs must exist before the handle targets below can point to them, and the buttons are
    // added later so that they lie in front of the tab bar.
    setChannelTabs (std::make_unique<CPeqTab> (context, 0, *this, display), std::make_unique<CPeqTab> (context, 1, *this, display));
    HandleTargets targets;
    for (int c = 0; c < 2; ++c)
        targets.peq[c] = &channelTab (c);
    responseGraph->setHandleTargets (targets);
    addAndMakeVisible (displayXover); // in front of the tab bar
    addAndMakeVisible (autoEqOpen);
    controlsOfGraph->bringToFront();
    autoEq->setBounds (0, 208, 720, 262);
    // Added without being made visible. It starts at y = 208 and is 262 high, which reaches the
    // page's bottom edge at 470.
    addChildComponent (*autoEq); // over the band columns while open

    setSize (720, 470);
}

CPeqPage::~CPeqPage() = default;

void CPeqPage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.fillRect (4, 4, 712, 180);
    // The scale picture fits only the level view; phase and group delay have other values and get
    // a drawn axis.
    if (responseGraph->view() != ResponseView::level)
        paintValueAxis (g, *responseGraph, responseGraph->getBounds());
    else
        gainScaleImage.drawAt (g, 19, 22); // 24 x 127, as its place
    frequencyScaleImage.drawAt (g, 43, 160);
    paintStrip (g);

    const int tab = shownChannel();
    // Painting also hands the selected tab to the graph, with that channel's colour and handle
    // frequencies, so the page has to be repainted when the shown tab changes.
    responseGraph->setShownChannel (tab);
    const juce::Colour line = channelColour (tab);
    responseGraph->setLineColour (0, line);
    responseGraph->setFillColour (0, line.withAlpha (0.3f));
    for (int b = 0; b < 8; ++b)
        responseGraph->setHandleFrequency (b, display.peqFreq[tab][b]);
}

void CPeqPage::buttonClicked (juce::Button* button)
{
    if (button == &autoEqOpen)
    {
        autoEq->open();
        return;
    }
    if (button == &displayXover)
    {
        display.displayXover = displayXover.getToggleState();
        repaint();
        // The switch alters the curve itself, so repainting the page is not enough.
        responseGraph->redraw();
    }
    else
        EqChannelPage::buttonClicked (button);
}

void CPeqPage::ampModeShown (AmpMode mode)
{
    EqChannelPage::ampModeShown (mode);
    channelTab (0).leaveBypass();
    repaint();
}

void CPeqPage::filesDropped (const juce::StringArray& files, int, int)
{
    // A drop of several files is ignored as a whole, since one import fills one channel.
    if (files.size() == 1)
        importFilterFile (juce::File (files[0]));
}

// For code that wrote the nodes directly: brings the tab's controls and stored sections up to
// date, then sends the bands while a session is active.
void CPeqPage::bandsWritten (int channel)
{
    CPeqTab& tab = channelTab (channel);
    for (int b = 0; b < 8; ++b)
    {
        tab.changeListenerCallback (tab.handleBand (b));
        if (tab.sessionActive())
            tab.send (*tab.handleBand (b));
    }
}

// Returns true once the file is understood and the question is open, not when the filters are in
// place. The nodes stay unchanged until the user agrees.
bool CPeqPage::importFilterFile (const juce::File& file)
{
    const char* const title = "Import filters";
    juce::String text;
    FilterText filters;
    auto error = readTextFile (file, text).getErrorMessage();
    // The text is parsed only if it could be read, so the message names the first failure.
    if (error.isEmpty())
        error = readFilterText (text, filters);
    if (error.isNotEmpty())
    {
        dialogs().showMessage (DialogIcon::warning, title,
                               file.getFileName() + " can't be imported:\n" + error + "\nNothing was changed.", "OK");
        return false;
    }

    // Fixed here and captured below, so switching tabs while the question is open doesn't change
    // where the filters go.
    const int channel = shownChannel();
    StoredBand current[8];
    float gain = 0.0f;
    bandsFromTree (tree(), channel, current, gain);
    // The fit is worked out once: the report in the question and the later import use the same
    // result.
    const auto fit = fitFilterText (filters, current);
    const juce::String channelName = tabs().getTabNames()[channel];
    dialogs().askOkCancel (DialogIcon::question, title,
                           "Import " + file.getFileName() + " into " + channelName + "?\n\n" + fit.report (filters),
                           "Import", "Cancel",
                           [this, alive = juce::Component::SafePointer<CPeqPage> (this), channel, fit, file] (bool yes) {
        if (alive == nullptr || ! yes)
            return;
        const EditHistory::Scope step (&history(), "Import " + file.getFileName());
        CPeqTab& tab = channelTab (channel);
        std::vector<int> channels { channel };
        if (tab.isLinked())
            channels.push_back (1);
        for (int c : channels)
            applyFitToTree (fit, tree(), c);
        bandsWritten (channel);
        if (fit.hasPreamp)
            for (int c : channels)
            {
                // The preamp goes into the crossover's gain node, which bandsWritten doesn't
                // touch, so it is announced and sent separately.
                auto& gainNode = *tree().channels[c]->xover->gain;
                gainNode.sendChangeMessage();
                if (tab.sessionActive() && c == channel)
                    tab.send (gainNode);
            }
        responseGraph->redraw();
    });
    return true;
}
