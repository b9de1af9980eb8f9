/*
 * Builds the controls for the amplifier mode and for each channel's delay, polarity and peak
 * limiter, and keeps them in step with the parameter nodes in the tree. User input arrives in the
 * slider, combo, button and text callbacks, which write to the nodes and send them. Node changes
 * come back through changeListenerCallback, which refreshes the controls without notification, so
 * that a refresh does not count as input. Two flags couple the channels: linkChannels follows the
 * mode and mirrors A into B's nodes, while channelLink follows the button and also sends the other
 * channel. The display flags written here choose the icons that paint draws.
 */
#include "pages/ConfigPage.h"
#include "ui/Dialogs.h"
#include "ui/Images.h"
#include "ui/LookAndFeel.h"
#include "link/OscCom.h"
#include "model/Nodes.h"
#include "display/DisplayState.h"
#include "display/LimiterMaths.h"

#include <cmath>

namespace
{
// The position in this list is the mode's step: a click on button 2 asks for step 2, so the order
// must match the steps of the mode node.
const char* const modeTexts[4] = { "Dual", "Stereo", "Bi-Amp 1", "Bi-Amp 2" };
// These names build the image file names, such as block_peq_on.png, and their order must match the
// Block values below, because paint picks the icons by those values.
const char* const blockNames[6] = { "filter", "xover", "peq", "deq", "delay", "limit" };
enum Block { filterBlock, xoverBlock, peqBlock, deqBlock, delayBlock, limitBlock };

juce::String fixed (float v, int decimals) { return juce::String (v, decimals); }
// The component names the unit labels and the limiter's caption carry
// (user-interface walks find them by these names).
const char* const unitLabelName = "filter gain";
const char* const limiterCaptionName = "theshold1";

// What the three delay fields of a channel may be typed in: ms, m, ft.
const char* const delayUnits[3] = { "ms", "m", "ft" };
} // namespace

// The order counts: the controls come first, then the nodes are stored and listened to, and
// setModel runs after both because it fills the load boxes and shows the limiter nodes.
CConfigPage::CConfigPage (PageContext& context, EqDisplayState& displayState)
    : BoundControls (context), display (displayState)
{
    setName ("ConfigPage");
    addLabel ("new group", "Mode", { 38, 12, 100, 20 }, true);
    for (int i = 0; i < 4; ++i)
    {
        modeButtons[i] = addButton ("mode Button", modeTexts[i], "", true, { 20, 38 + 26 * i, 80, 24 });
        // Group 1 belongs to the mode buttons. The polarity toggles use groups 2 and 3, one for
        // each channel, so that choosing one does not switch off a button of another set.
        modeButtons[i]->setRadioGroupId (1);
    }
    addLabel ("speaker", "Speaker", { 554, 2, 100, 20 }, true, juce::Justification::centred);
    addLabel ("output", "Output", { 554, 16, 100, 20 }, true, juce::Justification::centred);
    channelCaptions[0] = addLabel ("channel A", "Channel A", { 124, 174, 100, 20 }, true);
    channelCaptions[1] = addLabel ("channel B", "Channel B", { 480, 174, 100, 20 }, true);
    channelLinkControl = addButton ("textButton", "Channel Link", "Delay and limiter of both channels move together", true,
                                   { 312, 174, 96, 24 });
    // ampModeShown hides this group while B mirrors A. The link button is in it because there is
    // then no separate channel B to link.
    channelBGroup.addArray (juce::Array<juce::Component*> { channelCaptions[1], channelLinkControl });

    for (int c = 0; c < 2; ++c)
    {
        // Channel B's delay and polarity controls repeat channel A's 356 pixels further right: the
        // delay fields start at x = 60 and x = 416.
        const int dx = c == 0 ? 0 : 356;
        const char* const ab = c == 0 ? "A" : "B";
        // Gathers the controls of this pass. Those of channel B join channelBGroup at the end, so
        // a control left out here would stay visible when channel B is hidden.
        juce::Array<juce::Component*> made;
        const auto field = [&] (const juce::String& name, int indent, juce::Rectangle<int> r) {
            auto* e = addField (name.toRawUTF8(), indent, r);
            made.add (e);
            return e;
        };
        const auto label = [&] (const char* name, const char* text, juce::Rectangle<int> r,
                                juce::Justification j = juce::Justification::centredLeft) {
            made.add (addLabel (name, text, r, false, j));
        };

        label ("Delay", "Delay", { 64 + dx, 204, 44, 20 });
        delayKnobs[c] = addValueKnob ((juce::String ("delay ") + ab).toRawUTF8(), "ms", 0.0, 300.0, 0.02, 0.0, 55,
                                      tzvColours::knobThumbRed, { 66 + dx, 228, 40, 40 });
        delayKnobs[c]->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        delayKnobs[c]->setTooltip (juce::String ("Delay of channel ") + ab);
        made.add (delayKnobs[c]);
        const char* const units[3] = { " msec", " meter", " feet" };
        for (int u = 0; u < 3; ++u)
            delayFields[c][u] = field (juce::String ("delay ") + ab + units[u], 8, { 60 + dx, 268 + 28 * u, 52, 20 });
        label (unitLabelName, "ms", { 112 + dx, 270, 32, 18 });
        label (unitLabelName, "m", { 112 + dx, 298, 24, 18 });
        label (unitLabelName, "ft", { 112 + dx, 326, 24, 18 });

        phaseButtons[c] = addButton ("textButton", "Phase", "Turns the output polarity by 180 degrees", true,
                                     { 52 + dx, 368, 68, 24 });
        made.add (phaseButtons[c]);
        // t points at the member slot, not at a button, so assigning to *t fills phase0Toggles[c]
        // first and phase180Toggles[c] second.
        for (auto* t : { phase0Toggles + c, phase180Toggles + c })
        {
            const bool zero = t == phase0Toggles + c;
            *t = new juce::ToggleButton (zero ? "0" : "180 deg");
            controls.add (*t);
            (*t)->setName (zero ? "phase0" : "phase180");
            (*t)->setRadioGroupId (2 + c);
            (*t)->setClickingTogglesState (true);
            (*t)->setColour (juce::ToggleButton::textColourId, juce::Colour (tzvColours::greyText));
            (*t)->setBounds (zero ? juce::Rectangle<int> (52 + dx, 400, 44, 21) : juce::Rectangle<int> (92 + dx, 400, 80, 20));
            (*t)->addListener (this);
            addAndMakeVisible (*t);
            made.add (*t);
        }
        // The radio pair starts with one side on. Without notification, this does not reach
        // buttonClicked and sends nothing.
        phase0Toggles[c]->setToggleState (true, juce::dontSendNotification);

        label (limiterCaptionName, "Peak Limiter", c == 0 ? juce::Rectangle<int> (196, 204, 120, 20) : juce::Rectangle<int> (555, 203, 120, 20),
               juce::Justification::centred);
        // The limiter controls are shifted by 360, not by the 356 of the delay controls.
        const int lx = c == 0 ? 0 : 360;
        thresholdKnobs[c] = addValueKnob ("limiter Threshold", "dBfs|dB", -36.0, 0.0, 0.1, 0.0, 55, 0x00000001,
                                          { 228 + lx, 228, 48, 60 });
        thresholdKnobs[c]->setTooltip (juce::String ("Limiter threshold of channel ") + ab + ", in dBfs");
        thresholdFields[c] = field (juce::String ("limiter ") + ab + " thresh", 10, { 228 + lx, 296, 48, 20 });
        // This field shows the watts that showLoadPower works out from the volts and the load, so
        // it is read-only and drawn without an outline.
        powerFields[c] = field (juce::String ("limiter ") + ab + " thresh", 10, { 226 + lx, 320, 52, 20 });
        powerFields[c]->setReadOnly (true);
        powerFields[c]->setSelectAllWhenFocused (false);
        powerFields[c]->setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
        label (unitLabelName, "dBfs", c == 0 ? juce::Rectangle<int> (277, 270, 72, 18) : juce::Rectangle<int> (636, 269, 72, 18));
        label (unitLabelName, "Vp", { 276 + lx, 298, 72, 18 });
        label (unitLabelName, "W", { 276 + lx, 322, 72, 18 });
        label ("ratio1", "Load", c == 0 ? juce::Rectangle<int> (188, 345, 56, 20) : juce::Rectangle<int> (544, 344, 44, 20));
        loadBoxes[c] = addCombo ((juce::String ("limiter ") + ab + " load value").toRawUTF8(),
                                 { "2 Ohm", "4 Ohm", "8 Ohm" },
                                 c == 0 ? juce::Rectangle<int> (228, 344, 62, 20) : juce::Rectangle<int> (588, 344, 63, 20));
        // The ids count from 1 in list order, so 2 is "4 Ohm", the same as the initial value of
        // loadIndex.
        loadBoxes[c]->setSelectedId (2, juce::dontSendNotification);
        loadBoxes[c]->setTooltip ("The speaker's load: the threshold's volts and watts assume it");
        label ("ratio1", "Hold", { 180 + lx, 372, 64, 20 }, juce::Justification::centred);
        holdKnobs[c] = addValueKnob ("limiter hold time", "ms", 0.0, 2000.0, 2.5, 0.0, 55, tzvColours::knobThumbRed,
                                     { 188 + lx, 392, 48, 60 });
        // Switches off the slider's reset on a double click, so that a stray double click does not
        // change the hold time.
        holdKnobs[c]->setDoubleClickReturnValue (false, 0.0);
        holdKnobs[c]->setTooltip (juce::String ("Limiter hold time of channel ") + ab);
        label ("ratio1", "Release", c == 0 ? juce::Rectangle<int> (264, 372, 64, 20) : juce::Rectangle<int> (624, 372, 61, 20),
               juce::Justification::centred);
        releaseKnobs[c] = addValueKnob ("limiter release time", "ms", 20.0, 4000.0, c == 0 ? 2.5 : 0.5, 20.0, 55,
                                        tzvColours::knobThumbRed, { 272 + lx, 392, 48, 60 });
        releaseKnobs[c]->setDoubleClickReturnValue (false, 20.0);
        releaseKnobs[c]->setTooltip (juce::String ("Limiter release time of channel ") + ab);
        label (unitLabelName, "ms", { 236 + lx, 432, 28, 20 });
        label (unitLabelName, "ms", { 320 + lx, 432, 28, 20 });
        // The fields, labels, delay knob and phase controls were added as they were made; these
        // four are still missing from the group.
        made.addArray (juce::Array<juce::Component*> { thresholdKnobs[c], loadBoxes[c], holdKnobs[c], releaseKnobs[c] });
        if (c == 1)
            channelBGroup.addArray (made);

        // The node is looked up whenever the binding asks for it, and a null result means there is
        // nothing to bind. The unit factor lets all three fields edit the same stored
        // milliseconds.
        for (int u = 0; u < 3; ++u)
            bindField (delayFields[c][u], nullptr, delayUnits[u],
                       [this, c] { return delays[c] != nullptr ? delays[c]->del : nullptr; },
                       [this, c] { delayFieldEdited (c); }, delayUnitFactors[u]);
        // Without a load the threshold has no volts to type.
        bindField (thresholdFields[c], nullptr, "V|Vp",
                   [this, c] { return limiters[c] != nullptr && loadIndex[c] > 0 ? limiters[c]->thres : nullptr; },
                   [this, c] { thresholdFieldEdited (c); });

        // The Tab key walks through channel A as 1 to 8 and channel B as 9 to 16: the three delay
        // fields, threshold knob, threshold field, load, hold, release.
        const int base = 8 * c;
        for (int u = 0; u < 3; ++u)
            delayFields[c][u]->setExplicitFocusOrder (base + 1 + u);
        thresholdKnobs[c]->setExplicitFocusOrder (base + 4);
        thresholdFields[c]->setExplicitFocusOrder (base + 5);
        loadBoxes[c]->setExplicitFocusOrder (base + 6);
        holdKnobs[c]->setExplicitFocusOrder (base + 7);
        releaseKnobs[c]->setExplicitFocusOrder (base + 8);
    }

    for (int m = 0; m < 5; ++m)
        modeDiagrams.emplace_back (("mode_" + juce::String (m) + ".png").toRawUTF8());
    for (int b = 0; b < 6; ++b)
    {
        const juce::String name = juce::String ("block_") + blockNames[b];
        blockIcons.push_back ({ Artwork ((name + "_off.png").toRawUTF8()), Artwork ((name + "_on.png").toRawUTF8()) });
    }

    // The assignment inside the call keeps the pointer and registers the listener in one go.
    // changeListenerCallback later compares the source with these stored pointers.
    listenTo (ampMode = tree().ampmode);
    for (int c = 0; c < 2; ++c)
    {
        listenTo (delays[c] = tree().channels[c]->delay);
        listenTo (limiters[c] = tree().channels[c]->limiter);
    }
    listenTo (tree().speaker);
    // Paired with removeFollower in the destructor.
    modes().addFollower (this);
    setModel (3); // no amplifier yet
    setSize (720, 470);
}

CConfigPage::~CConfigPage()
{
    // Without this the mode object would go on calling ampModeShown on a page that no longer
    // exists.
    modes().removeFollower (this);
}

void CConfigPage::resized()
{
    // Every control keeps the place it was given.
}

//==============================================================================
float CConfigPage::thresholdDbfs (int c) const
{
    // Volts can be read as dBfs only with a load chosen. Without one, or without a node, the
    // threshold reads as 0 dBfs, which showLimiterNode shows as an inactive limiter.
    if (loadIndex[c] <= 0 || limiters[c] == nullptr)
        return 0.0f;
    return limiter::dbfsOfVolts (modelIndex, limiters[c]->thres->getValue());
}

void CConfigPage::showLoadPower (int c, float volts)
{
    // A negative result means that there is no wattage to show, and the field then gets a dash.
    const int watts = limiter::wattsAt (modelIndex, loadIndex[c], volts);
    powerFields[c]->setText (watts < 0 ? juce::String (" - ") : juce::String (watts), juce::dontSendNotification);
}

// Stores a delay and shows it in the three fields, but neither moves the knob nor sends the node;
// the callers do that where it is needed. For 10 ms the fields read 10.00, 3.43 and 11.25.
void CConfigPage::setDelay (int c, float ms)
{
    if (delays[c] == nullptr)
        return;
    delays[c]->del->setValue (ms);
    for (int u = 0; u < 3; ++u)
        delayFields[c][u]->setText (fixed (ms * delayUnitFactors[u], 2), juce::dontSendNotification);
    // Channel B takes the value read back from A's node, not ms, so both nodes hold the same
    // stored delay. Only the tree is changed here.
    if (linkChannels && c == 0 && delays[1] != nullptr)
        delays[1]->del->setValue (delays[0]->del->getValue());
    display.delayActive[c] = ms > 0.0f;
    repaint();
}

void CConfigPage::delayChosen (int c, float ms)
{
    setDelay (c, ms);
    if (channelLink && delays[1 - c] != nullptr)
    {
        // Set without notification, or the other knob would call sliderValueChanged and start the
        // same exchange back in this direction.
        delayKnobs[1 - c]->setValue (ms, juce::dontSendNotification);
        setDelay (1 - c, ms);
        send (*delays[1 - c]);
    }
    if (delays[c] != nullptr)
        send (*delays[c]);
}

// Stores the polarity, lights the matching toggle (its radio partner goes off with it) and sends
// the channel. The Phase button is left to phaseChosen.
void CConfigPage::setPhase (int c, int degrees)
{
    if (delays[c] == nullptr)
        return;
    delays[c]->pol->setStep (degrees);
    (degrees != 0 ? phase180Toggles : phase0Toggles)[c]->setToggleState (true, juce::dontSendNotification);
    // In STEREO channel B follows in the tree, while the send below covers the chosen channel
    // alone.
    if (linkChannels && c == 0 && delays[1] != nullptr)
        delays[1]->pol->setStep (delays[0]->pol->getStep());
    send (*delays[c]);
}

// Turns the knob's dBfs into volts, which is what the node stores. Without a load there are no
// volts to compute: the stored threshold stays, the icon flag still follows the knob, and the node
// is sent as it is.
void CConfigPage::setLimiter (int c, float dbfs)
{
    if (limiters[c] == nullptr)
        return;
    bool computed = false;
    float volts = 0.0f;
    if (loadIndex[c] > 0)
    {
        volts = limiter::voltsOfDbfs (modelIndex, dbfs);
        limiters[c]->thres->setValue (volts);
        showLoadPower (c, volts);
        // With Channel Link the other channel gets the same volts, but its watts are worked out
        // with its own load.
        if (channelLink)
            showLoadPower (1 - c, volts);
        thresholdFields[c]->setText (fixed (volts, 1), juce::dontSendNotification);
        computed = true;
        repaint();
    }
    display.limiterActive[c] = dbfs < 0.0f;
    // Without a load, volts is still 0; the computed test keeps that 0 from overwriting channel
    // B's threshold.
    if (linkChannels && c == 0 && computed && limiters[1] != nullptr)
        limiters[1]->thres->setValue (volts);
    send (*limiters[c]);
}

// Brings the phase button, toggles, knob and fields into line with the node. It ends in setDelay,
// which writes the same delay back and mirrors it in STEREO, but sends nothing.
void CConfigPage::showDelayNode (int c)
{
    if (delays[c] == nullptr)
        return;
    const int pol = delays[c]->pol->getStep();
    phaseButtons[c]->setToggleState (pol != 0, juce::dontSendNotification);
    delayKnobs[c]->setValue (delays[c]->del->getValue(), juce::dontSendNotification);
    (pol != 0 ? phase180Toggles : phase0Toggles)[c]->setToggleState (true, juce::dontSendNotification);
    setDelay (c, delays[c]->del->getValue());
}

// Shows the stored limiter without sending it. The dBfs and watts depend on modelIndex and
// loadIndex, so both must be up to date before this is called.
void CConfigPage::showLimiterNode (int c)
{
    if (limiters[c] == nullptr)
        return;
    const float dbfs = thresholdDbfs (c);
    const float volts = limiters[c]->thres->getValue();
    showLoadPower (c, volts);
    thresholdFields[c]->setText (fixed (volts, 1), juce::dontSendNotification);
    thresholdKnobs[c]->setValue (dbfs, juce::dontSendNotification);
    releaseKnobs[c]->setValue (limiters[c]->rel->getValue(), juce::dontSendNotification);
    holdKnobs[c]->setValue (limiters[c]->hold->getValue(), juce::dontSendNotification);
    // The volts converted back to dBfs need not land exactly on 0, so a reading such as -0.005
    // still counts as inactive.
    display.limiterActive[c] = dbfs < -0.01f;
    repaint();
}

// The index doubles as the combo box id: 1, 2 and 3 stand for 2, 4 and 8 ohms, and 0 leaves the
// box with nothing selected. Thresholds and watts are not refreshed here.
void CConfigPage::selectLoad (int c, int index)
{
    loadIndex[c] = index;
    loadBoxes[c]->setSelectedId (index, juce::dontSendNotification);
}

void CConfigPage::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    for (int c = 0; c < 2; ++c)
    {
        if (source == delays[c] && delays[c] != nullptr)
            showDelayNode (c);
        else if (source == limiters[c] && limiters[c] != nullptr)
            showLimiterNode (c);
    }
    if (source == ampMode && ampMode != nullptr)
    {
        const int mode = ampMode->mode->getStep();
        // A step outside 0 to 3 has no button, so the lit one stays as it is, but the step is
        // still passed on to modeOfStep.
        if (mode >= 0 && mode < 4)
            modeButtons[mode]->setToggleState (true, juce::dontSendNotification);
        modes().show (modeOfStep (mode));
    }
    else if (source == tree().speaker)
    {
        const int ohms = tree().speaker->value->getStep();
        // Turns ohms into a box id: 8 gives 3, and a value that is not in the list gives 0, no
        // load. The single speaker value applies to both channels.
        const int index = ohms == 2 ? 1 : (ohms == 4 ? 2 : (ohms == 8 ? 3 : 0));
        for (int c = 0; c < 2; ++c)
            selectLoad (c, index);
        if (index > 0)
            for (int c = 0; c < 2; ++c)
                if (limiters[c] != nullptr)
                    showLoadPower (c, limiters[c]->thres->getValue());
    }
}

//==============================================================================
void CConfigPage::changeAmpMode (int mode)
{
    // Choosing the mode already stored asks no question and sends nothing.
    if (ampMode == nullptr || mode == ampMode->mode->getStep())
        return;
    // The answer may come after the page has been closed, so the callback holds a SafePointer and
    // checks it, and the node, before touching anything.
    askModeChange (dialogs(), [page = juce::Component::SafePointer<CConfigPage> (this), mode] (bool yes) {
        if (page == nullptr || page->ampMode == nullptr)
            return;
        if (! yes)
        {
            const int current = page->ampMode->mode->getStep();
            // The click has already lit the button of the refused mode. Lighting the current one
            // puts it out again through the radio group.
            if (current >= 0 && current < 4)
                page->modeButtons[current]->setToggleState (true, juce::dontSendNotification);
            return;
        }
        const EditHistory::Scope step (&page->history(), "Amplifier mode");
        page->ampMode->mode->setStep (mode);
        page->modes().show (modeOfStep (mode));
        // The limiters stay as stored: a mode change sends only the mode.
        page->send (*page->ampMode);
    });
}

void CConfigPage::askModeChange (Dialogs& dialogs, std::function<void (bool yes)> answered)
{
    dialogs.askOkCancel (DialogIcon::question, "Changing Amplifier Mode...",
                           "You are about to change the amplifier mode. Do you want to proceed?", "Yes", "Cancel",
                           std::move (answered));
}

// Called when the shown mode changes. In a linked mode channel A's delay and limiter are copied
// over B's; otherwise B's controls are read again from its own nodes before they appear.
void CConfigPage::ampModeShown (AmpMode mode)
{
    linkChannels = ::channelsLinked (mode);
    if (linkChannels)
    {
        if (delays[0] != nullptr && delays[1] != nullptr)
            delays[1]->del->setValue (delays[0]->del->getValue());
        if (limiters[0] != nullptr)
            modes().copyIntoChannelB (*limiters[0]);
    }
    else
    {
        showDelayNode (1);
        showLimiterNode (1);
    }
    channelCaptions[0]->setText (linkChannels ? "Channel A+B" : "Channel A", juce::dontSendNotification);
    // The divider in paint also depends on this: it starts higher once the Channel Link button is
    // hidden.
    for (auto* c : channelBGroup)
        c->setVisible (! linkChannels);
    if (loadIndex[0] > 0 && limiters[0] != nullptr)
        showLoadPower (0, limiters[0]->thres->getValue());
    repaint();
}

void CConfigPage::setModel (int model)
{
    // A new model only changes how the stored thresholds read in dBfs and
    // watts: the limiters themselves stay as the amplifier holds them, and
    // nothing is sent. Only a load the user chooses recomputes and sends.
    modelIndex = juce::jlimit (0, 3, model);
    // Refilling a box clears its selection, so the 4 ohm choice (id 2) is made again afterwards.
    for (int c = 0; c < 2; ++c)
    {
        loadBoxes[c]->clear (juce::dontSendNotification);
        loadBoxes[c]->addItemList ({ "2 Ohm", "4 Ohm", "8 Ohm" }, 1);
        selectLoad (c, 2);
    }
    tree().speaker->value->setStep (limiter::loadOhms (loadIndex[0]));
    // Comes last, because the conversion to dBfs and watts needs the new model and the load just
    // selected.
    for (int c = 0; c < 2; ++c)
        showLimiterNode (c);
}

// Does nothing unless all four nodes exist, so channel B cannot end up with half a copy. Both of
// B's nodes are sent at the end, after every value is in place.
void CConfigPage::copyChannelAToB()
{
    if (delays[0] == nullptr || delays[1] == nullptr || limiters[0] == nullptr || limiters[1] == nullptr)
        return;
    // The delay and polarity are copied as steps, so channel B lands on exactly the same step with
    // no conversion between.
    delays[1]->del->setStep (delays[0]->del->getStep());
    delays[1]->pol->setStep (delays[0]->pol->getStep());
    showDelayNode (1);
    limiters[1]->thres->setValue (limiters[0]->thres->getValue());
    limiters[1]->rel->setValue (limiters[0]->rel->getValue());
    limiters[1]->hold->setValue (limiters[0]->hold->getValue());
    // Must precede showLimiterNode, which reads B's threshold and watts with B's load.
    selectLoad (1, loadIndex[0]);
    display.limiterActive[1] = display.limiterActive[0];
    display.delayActive[1] = display.delayActive[0];
    showLimiterNode (1);
    send (*delays[1]);
    send (*limiters[1]);
    repaint();
}

//==============================================================================
void CConfigPage::sliderValueChanged (juce::Slider* slider)
{
    const float v = (float) slider->getValue();
    if (const int c = indexIn (slider, delayKnobs); c >= 0)
        delayChosen (c, v);
    else if (const int t = indexIn (slider, thresholdKnobs); t >= 0)
    {
        // Each channel goes through setLimiter by itself, so both nodes are stored and sent while
        // Channel Link is on.
        setLimiter (t, v);
        if (channelLink)
        {
            thresholdKnobs[1 - t]->setValue (v, juce::dontSendNotification);
            setLimiter (1 - t, v);
        }
    }
    else
    {
        const int h = indexIn (slider, holdKnobs), r = indexIn (slider, releaseKnobs);
        // indexIn gives a negative number for a slider not in the list, so the larger of the two
        // is the channel: h = -1 and r = 1 give channel 1. If both are negative, the slider is not
        // one of ours.
        const int c = juce::jmax (h, r);
        if (c < 0 || limiters[c] == nullptr)
            return;
        // Picks hold or release once, so the lines below serve both knobs and both channels.
        const auto param = [h] (Climiter& l) { return h >= 0 ? l.hold : l.rel; };
        param (*limiters[c])->setValue (v);
        // The STEREO mirror changes B's node alone; the linked channel further down is sent as
        // well.
        if (linkChannels && c == 0 && limiters[1] != nullptr)
            param (*limiters[1])->setValue (v);
        send (*limiters[c]);
        if (channelLink && limiters[1 - c] != nullptr)
        {
            (h >= 0 ? holdKnobs : releaseKnobs)[1 - c]->setValue (v, juce::dontSendNotification);
            param (*limiters[1 - c])->setValue (v);
            send (*limiters[1 - c]);
        }
    }
}

void CConfigPage::comboBoxChanged (juce::ComboBox* box)
{
    const int c = indexIn (box, loadBoxes);
    if (c < 0)
        return;
    // Taken before anything changes, because undo restores exactly this state.
    const LoadChoice before = loadChoice();
    LoadChoice after = before;
    after.loads[(size_t) c] = box->getSelectedId();
    if (channelLink)
        after.loads[(size_t) (1 - c)] = after.loads[(size_t) c];
    if (after.loads == before.loads)
        return; // the load already shown: nothing changes, nothing is sent
    // The threshold is set again for the knob's dBfs with the new load.
    if (after.loads[(size_t) c] > 0)
    {
        // The knob's dBfs is kept and the volts are computed anew. The linked channel takes the
        // same load here but keeps its stored volts, except in STEREO, where B follows A.
        const float volts = limiter::voltsOfDbfs (modelIndex, (float) thresholdKnobs[c]->getValue());
        after.volts[(size_t) c] = volts;
        if (linkChannels && c == 0)
            after.volts[1] = volts;
    }
    showLoadChoice (after);
    // One step: undo and redo choose the load again with its thresholds.
    const juce::Component::SafePointer<CConfigPage> page (this);
    // Both states are captured by value, and the page through a SafePointer, so a step replayed
    // after the page is gone does nothing.
    history().recordOperation (
        "Configuration, speaker load",
        [page, before] { if (page != nullptr) page->showLoadChoice (before); },
        [page, after] { if (page != nullptr) page->showLoadChoice (after); });
}

// A missing limiter counts as 0 volts; showLoadChoice skips such a channel, so that 0 is not
// stored anywhere.
CConfigPage::LoadChoice CConfigPage::loadChoice() const
{
    LoadChoice choice;
    for (size_t c = 0; c < 2; ++c)
    {
        choice.loads[c] = loadIndex[c];
        choice.volts[c] = limiters[c] != nullptr ? limiters[c]->thres->getValue() : 0.0f;
    }
    return choice;
}

// Serves the user's choice as well as undo and redo. Both loads and thresholds are set first and
// shown afterwards, and sending comes last.
void CConfigPage::showLoadChoice (const LoadChoice& choice)
{
    bool changed[2] = {};
    for (int c = 0; c < 2; ++c)
    {
        selectLoad (c, choice.loads[(size_t) c]);
        if (limiters[c] != nullptr)
        {
            // Changed only when the stored step differs (the volts lie on a grid).
            const int before = limiters[c]->thres->index;
            limiters[c]->thres->setValue (choice.volts[(size_t) c]);
            changed[c] = limiters[c]->thres->index != before;
        }
    }
    for (int c = 0; c < 2; ++c)
        showLimiterNode (c);
    // The tree has one speaker value for both channels, and it follows channel A's load.
    tree().speaker->value->setStep (limiter::loadOhms (loadIndex[0]));
    // Only a threshold that changed goes out (in STEREO channel B mirrors A
    // in the tree only). The history takes the step as a whole.
    for (int c = 0; c < 2; ++c)
        if (changed[c] && ! (linkChannels && c == 1))
            limiters[c]->sendToDevice (limiters[c]->getAddress());
}

// setPhase lights the toggles, so the Phase button needs setting here only when the choice came
// from a toggle; otherwise the click has already changed it. With Channel Link the other channel's
// button needs it either way.
void CConfigPage::phaseChosen (int c, int degrees, bool fromToggle)
{
    const int other = 1 - c;
    if (fromToggle)
    {
        setPhase (c, degrees);
        phaseButtons[c]->setToggleState (degrees != 0, juce::dontSendNotification);
    }
    else
        setPhase (c, degrees);
    if (channelLink)
    {
        setPhase (other, degrees);
        phaseButtons[other]->setToggleState (degrees != 0, juce::dontSendNotification);
    }
}

void CConfigPage::buttonClicked (juce::Button* button)
{
    if (const int m = indexIn (button, modeButtons); m >= 0)
    {
        // A radio change also switches the previous button off, which can be reported as a click
        // too. Only the button that is now on names the new mode.
        if (button->getToggleState())
            changeAmpMode (m);
        return;
    }
    if (button == channelLinkControl)
    {
        // Switching the link on makes channel B equal to A at once; switching it off leaves both
        // channels as they are.
        channelLink = channelLinkControl->getToggleState();
        if (channelLink)
        {
            const EditHistory::Scope step (&history(), "Channel Link");
            copyChannelAToB();
        }
        return;
    }
    if (const int c = indexIn (button, phaseButtons); c >= 0)
    {
        phaseChosen (c, phaseButtons[c]->getToggleState() ? 180 : 0, false);
        return;
    }
    // As with the mode buttons, the toggle being switched off is ignored, so one choice sets the
    // polarity once.
    for (int c = 0; c < 2; ++c)
        if ((button == phase0Toggles[c] || button == phase180Toggles[c]) && button->getToggleState())
            phaseChosen (c, button == phase180Toggles[c] ? 180 : 0, true);
}

// The base class handles the bound fields first. What was typed into an unbound threshold field is
// then replaced by the node's value.
void CConfigPage::textEditorFocusLost (juce::TextEditor& field)
{
    BoundControls::textEditorFocusLost (field);
    // Without a load the threshold field is not bound; it still shows the node.
    if (const int c = indexIn (&field, thresholdFields); c >= 0 && loadIndex[c] <= 0)
    {
        showLimiterNode (c);
        field.setCaretPosition (0);
    }
}

void CConfigPage::delayFieldEdited (int c)
{
    // The delay is read from the node in milliseconds, so this works the same whichever of the
    // three unit fields was edited.
    const float stored = delays[c]->del->getValue();
    if (! fieldConfirmed)
    {
        setDelay (c, stored); // left: all three fields show the stored delay
        return;
    }
    // The knob's coarser steps must not round what was typed.
    delayKnobs[c]->setValue (stored, juce::dontSendNotification);
    // Stores the same value again, and through this call also updates the other fields, the link
    // and the icon before sending.
    delayChosen (c, stored);
}

void CConfigPage::thresholdFieldEdited (int c)
{
    if (fieldConfirmed)
    {
        // A confirmed threshold below the model's minimum is raised to it before it is shown or
        // sent.
        if (limiters[c]->thres->getValue() < limiter::minThresholdVolts (modelIndex))
            limiters[c]->thres->setValue (limiter::minThresholdVolts (modelIndex));
    }
    showLimiterNode (c);
    // Leaving the field without confirming only shows the stored threshold again; nothing is sent.
    if (! fieldConfirmed)
        return;
    send (*limiters[c]);
    if (channelLink && limiters[1 - c] != nullptr)
    {
        // The linked channel gets the corrected volts, not the typed ones, and shows its watts for
        // its own load.
        limiters[1 - c]->thres->setValue (limiters[c]->thres->getValue());
        showLimiterNode (1 - c);
        send (*limiters[1 - c]);
    }
}

//==============================================================================
void CConfigPage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colour (tzvColours::surfaceGrey));
    g.fillRect (0, 169, getWidth(), 2);
    // The Channel Link button sits across the centre line from y = 174 to 198, so the divider
    // starts below it at 200. With the button hidden it runs up to the horizontal line.
    const int top = channelLinkControl->isVisible() ? 200 : 170;
    g.fillRect (getWidth() / 2, top, 2, getHeight() - top);

    const int mode = static_cast<int> (modes().shown());
    modeDiagrams[(size_t) mode].drawAt (g, 120, 38);

    const auto icon = [&] (int block, bool on, int x, int y) { blockIcons[(size_t) block][on ? 1 : 0].drawAt (g, x, y); };
    // Rows are 51 pixels apart, at y = 38 and 89. Mode 1 has a single row, placed about halfway
    // between them at 63.
    const int y0 = mode == 1 ? 63 : 38;
    int rows = 1;
    if (mode == 2 || mode == 3)
    {
        // In modes 2 and 3 one crossover icon, taken from channel A's flag, stands before both
        // rows.
        icon (xoverBlock, display.xoverActive[0], 199, y0);
        rows = 2;
    }
    else
    {
        icon (filterBlock, display.xoverActive[0], mode == 1 ? 227 : 199, y0);
        if (mode == 0)
        {
            icon (filterBlock, display.xoverActive[1], 199, y0 + 51);
            rows = 2;
        }
    }
    // Row r shows the flags of channel r, so a diagram with one row shows channel A's state alone.
    for (int r = 0; r < rows; ++r)
    {
        const int y = y0 + 51 * r;
        icon (peqBlock, display.peqActive[r], 279, y);
        icon (deqBlock, display.deqActive[r], 331, y);
        icon (delayBlock, display.delayActive[r], 383, y);
        icon (limitBlock, display.limiterActive[r], 435, y);
    }
}
