/*
 * Lets the user fit equalizer bands to a channel's measurement, look at the result and then store
 * it. Fit reads the fields into a request, and the fit's outcome is kept in preview together with
 * a text of the settings and measurement it was based on. Apply stores only a preview whose basis
 * still matches; otherwise it fits again and waits for another click. Whenever preview is set or
 * dropped, the previewChanged hook is called afterwards, so its receiver finds the new state.
 * Hooks may be left empty and are tested before each call.
 */
#include "pages/AutoEqPanel.h"
#include "dsp/Sections.h"
#include "measure/SpeakerMeasurements.h"
#include "ui/LookAndFeel.h"

namespace
{
// The order matters: readRequest and comboBoxChanged go by the item index, 0 for Flat, 1 for Tilt
// and 2 for the house curve.
const char* const targetNames[] = { "Flat", "Tilt", "House curve..." };

// The value is tested after parsing, so input that reads as infinity or not-a-number is refused as
// well.
bool readField (const juce::TextEditor& field, const char* unit, double& value)
{
    return readTypedNumber (field.getText().trim().toRawUTF8(), unit, value) && std::isfinite (value);
}
} // namespace

AutoEqPanel::AutoEqPanel (PageContext& context, Hooks panelHooks) : BoundControls (context), hooks (std::move (panelHooks))
{
    setName ("AutoEqPanel");
    title = addLabel ("autoEqTitle", "Auto EQ", { 16, 8, 690, 24 }, true);
    addLabel ("targetLabel", "Target", { 16, 44, 80, 24 });
    targetChoice = addCombo ("autoEqTarget", { targetNames[0], targetNames[1], targetNames[2] }, { 100, 44, 150, 24 });
    tilt = addField ("autoEqTilt", 4, { 260, 44, 50, 24 });
    tilt->setText ("-0.5", juce::dontSendNotification);
    tiltUnit = addLabel ("tiltUnit", "dB/oct", { 312, 44, 60, 24 });
    addLabel ("rangeLabel", "Range", { 16, 78, 80, 24 });
    low = addField ("autoEqLow", 4, { 100, 78, 60, 24 });
    low->setText ("20", juce::dontSendNotification);
    addLabel ("rangeTo", "to", { 164, 78, 24, 24 });
    high = addField ("autoEqHigh", 4, { 190, 78, 60, 24 });
    high->setText ("20k", juce::dontSendNotification);
    addLabel ("rangeUnit", "Hz", { 254, 78, 30, 24 });
    addLabel ("bandsLabel", "Bands", { 16, 112, 80, 24 });
    bandCount = addCombo ("autoEqBands", { "1", "2", "3", "4", "5", "6", "7", "8" }, { 100, 112, 60, 24 });
    // Index 7 is the entry "8"; readRequest adds one to get the number of bands.
    bandCount->setSelectedItemIndex (7, juce::dontSendNotification);
    addLabel ("boostLabel", "Max boost", { 170, 112, 80, 24 });
    boost = addField ("autoEqBoost", 4, { 250, 112, 50, 24 });
    boost->setText ("6.0", juce::dontSendNotification);
    addLabel ("boostUnit", "dB", { 302, 112, 30, 24 });
    fitControl = addButton ("autoEqFit", "Fit", "fit the free bands and show the result on the graph", false, { 16, 156, 80, 26 });
    applyControl = addButton ("autoEqApply", "Apply", "store the fitted bands (one undo step)", false, { 104, 156, 80, 26 });
    closeControl = addButton ("autoEqClose", "Close", "close without storing", false, { 192, 156, 80, 26 });
    report.setMultiLine (true, false);
    report.setReadOnly (true);
    report.setScrollbarsShown (true);
    report.setCaretVisible (false);
    report.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain));
    report.setColour (juce::TextEditor::backgroundColourId, juce::Colours::black);
    report.setColour (juce::TextEditor::outlineColourId, juce::Colour (tzvColours::surfaceGrey));
    report.setColour (juce::TextEditor::textColourId, juce::Colour (tzvColours::greyText));
    report.setBounds (350, 40, 360, 212);
    addAndMakeVisible (report);
    // Set without a notification, so comboBoxChanged doesn't run and the tilt field and its unit
    // are hidden by hand to match Flat.
    targetChoice->setSelectedItemIndex (0, juce::dontSendNotification);
    tilt->setVisible (false);
    tiltUnit->setVisible (false);
    applyControl->setEnabled (false);
    setVisible (false);
}

void AutoEqPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colour (tzvColours::surfaceGrey));
    g.drawRect (getLocalBounds(), 2);
}

// Starts afresh for the channel shown now, or channel 0 without a hook, and drops an earlier fit.
// The typed fields and a chosen house curve are kept from the last time.
void AutoEqPanel::open()
{
    const int channel = hooks.shownChannel ? hooks.shownChannel() : 0;
    const juce::String name = channel == 0 ? "A" : "B";
    const auto& m = measurements();
    title->setText ("Auto EQ, channel " + name + ": "
                        + (m.holds (channel) ? m.fileOf (channel).getFileName() : juce::String ("no measurement loaded")),
                    juce::dontSendNotification);
    preview.reset();
    applyControl->setEnabled (false);
    showReport (m.holds (channel) ? "Choose the target, range, bands and boost, then Fit."
                                  : "Load a measurement for channel " + name + " first (the Measurement menu).");
    setVisible (true);
    toFront (false);
    if (hooks.previewChanged)
        hooks.previewChanged();
}

// Drops the preview without storing it. apply also ends here, after its result has been handed
// over.
void AutoEqPanel::close()
{
    preview.reset();
    setVisible (false);
    if (hooks.previewChanged)
        hooks.previewChanged();
}

void AutoEqPanel::showReport (const juce::String& text)
{
    report.setText (text, juce::dontSendNotification);
}

// Builds a text that apply compares with the one kept at the time of the fit. Anything the fit
// depends on, apart from the request, has to show up here, or a stale result could be stored.
juce::String AutoEqPanel::fitBasis (int channel) const
{
    // The channel's settings as text, and the measurement's file and values.
    juce::String basis;
    tree().channels[channel]->forEachParamNode ([&basis] (Cnode* node) {
        char text[256] = {};
        node->writeText (text);
        basis << node->getAddress() << text << "\n";
    });
    if (measurements().holds (channel))
    {
        const auto& m = measurements().measurement (channel);
        // The measurement is represented by its path, its way of recording, its number of points
        // and the sum of its first and last level. The empty case is split off because front and
        // back need at least one value.
        basis << measurements().fileOf (channel).getFullPathName() << (m.throughAmplifier ? " through " : " raw ")
              << (int) m.data.hz.size() << " " << (m.data.db.empty() ? 0.0 : m.data.db.front() + m.data.db.back());
    }
    return basis;
}

// Returns an empty text on success, otherwise the message for the user. On failure the request may
// be partly filled, so callers must not use it.
juce::String AutoEqPanel::readRequest (AutoEqRequest& request) const
{
    request.channel = hooks.shownChannel ? hooks.shownChannel() : 0;
    double lo = 0.0, hi = 0.0, most = 0.0;
    if (! readField (*low, "Hz", lo) || ! readField (*high, "Hz", hi))
        return "The range must be two frequencies in Hz (e.g. 20 and 300).";
    if (! readField (*boost, "dB", most))
        return "The maximum boost must be a number of dB.";
    request.loHz = lo;
    request.hiHz = hi;
    request.maxBoostDb = most;
    request.bands = bandCount->getSelectedItemIndex() + 1;
    switch (targetChoice->getSelectedItemIndex())
    {
        case 1:
        {
            double slope = 0.0;
            // Both limits are included: -6 passes and 6.5 is refused.
            if (! readField (*tilt, "dB", slope) || std::abs (slope) > 6.0)
                return "The tilt must be from -6 to 6 dB per octave.";
            request.target.kind = AutoEqTarget::Kind::tilt;
            request.target.dbPerOctave = slope;
            break;
        }
        case 2:
            if (houseCurve.hz.empty())
                return "Choose a house curve file.";
            request.target.kind = AutoEqTarget::Kind::curve;
            request.target.curve = houseCurve;
            break;
        // Flat leaves the target as a new AutoEqRequest has it.
        default: break;
    }
    return {};
}

// Unusable input also drops the earlier preview and disables Apply, so an old fit can't be stored
// under fields that no longer match it.
void AutoEqPanel::fit()
{
    AutoEqRequest request;
    const auto error = readRequest (request);
    if (error.isNotEmpty())
    {
        preview.reset();
        applyControl->setEnabled (false);
        showReport ("Nothing was fitted: " + error);
        if (hooks.previewChanged)
            hooks.previewChanged();
        return;
    }
    fitAndShow (request);
}

// Shared by fit and apply; returns true when there was no error, even if no band came out. The
// request may be a reference into preview, as when apply calls it, so it must not be read after
// preview.reset(); the channel is copied first for that reason.
bool AutoEqPanel::fitAndShow (const AutoEqRequest& request)
{
    const int channel = request.channel;
    juce::String error;
    AutoEqResult result;
    // The measurement is only asked for once the channel is known to hold one.
    if (! measurements().holds (channel))
        error = "Load a measurement for channel " + juce::String (channel == 0 ? "A" : "B") + " first (the Measurement menu).";
    else
    {
        result = fitAutoEq (tree(), measurements().measurement (channel), request);
        error = result.error;
    }
    if (error.isNotEmpty())
    {
        preview.reset();
        applyControl->setEnabled (false);
        showReport ("Nothing was fitted: " + error);
    }
    else
    {
        // The graph's filters start as a local copy of the channel's present ones, and only the
        // fitted bands are overwritten. Band sections start at index 8, so a fitted band 3 lands
        // in section 11. The tree isn't written here; storing is left to apply.
        auto settings = channelFilters (tree(), channel);
        for (const auto& f : result.bands)
            dsp::peqBand (f.type, f.hz, f.gainDb, f.q, settings.sections[8 + f.band]);
        preview = Preview { request, settings, result, fitBasis (channel) };
        // A fit can succeed without giving any bands; its report is shown, but there is nothing to
        // store.
        applyControl->setEnabled (! result.bands.empty());
        showReport (result.report());
    }
    if (hooks.previewChanged)
        hooks.previewChanged();
    return error.isEmpty();
}

// Works from the request kept in preview, not from the fields, so text typed since the last fit
// has no effect until Fit is clicked.
void AutoEqPanel::apply()
{
    if (! preview.has_value() || preview->result.bands.empty())
        return;
    const int channel = preview->request.channel;
    if (fitBasis (channel) != preview->fittedOn)
    {
        // Something changed since the fit: show the fit for the settings as they are now.
        if (fitAndShow (preview->request))
            showReport ("The settings or the measurement changed since the fit; this is the fit for them now. "
                        "Apply stores it.\n\n" + preview->result.report());
        return;
    }
    {
        // The scope gathers everything the hook changes into one undo step; the block ends it
        // before the panel closes.
        const EditHistory::Scope step (&history(), "Auto EQ");
        if (hooks.apply)
            hooks.apply (channel, preview->result);
    }
    close();
}

void AutoEqPanel::chooseHouseCurve()
{
    dialogs().chooseFileToOpen ("House curve", juce::File::getSpecialLocation (juce::File::userHomeDirectory), "*.txt;*.frd;*.csv",
                                [this, alive = juce::Component::SafePointer<AutoEqPanel> (this)] (Dialogs::Choice choice, const juce::File& file) {
        // The answer can arrive after the panel was destroyed, so this test has to come before any
        // member is used.
        if (alive == nullptr)
            return;
        Measurement curve;
        const auto error = choice == Dialogs::Choice::picked ? SpeakerMeasurements::readFile (file, curve) : juce::String ("");
        if (choice != Dialogs::Choice::picked || error.isNotEmpty())
        {
            if (error.isNotEmpty())
                showReport ("The house curve was not taken: " + error);
            // After a cancel or an unreadable file, an earlier house curve stays in use; only
            // without one does the choice go back to Flat, as readRequest would refuse an empty
            // curve.
            if (houseCurve.hz.empty())
                targetChoice->setSelectedItemIndex (0, juce::dontSendNotification);
            return;
        }
        houseCurve = curve;
        houseCurveName = file.getFileName();
        showReport ("House curve: " + houseCurveName);
    });
}

// Only the target choice matters here; the number of bands is read when Fit is clicked. The tilt
// field shows for index 1 alone, and index 2 asks for a file at once.
void AutoEqPanel::comboBoxChanged (juce::ComboBox* box)
{
    if (box != targetChoice)
        return;
    tilt->setVisible (targetChoice->getSelectedItemIndex() == 1);
    tiltUnit->setVisible (tilt->isVisible());
    if (targetChoice->getSelectedItemIndex() == 2)
        chooseHouseCurve();
}

void AutoEqPanel::buttonClicked (juce::Button* button)
{
    if (button == fitControl)
        fit();
    else if (button == applyControl)
        apply();
    else if (button == closeControl)
        close();
}
