// Auto EQ: a measurement that is a set of bands inverted comes out flat, the
// boost limits hold at every point, the report's residual is the one an
// independent computation finds from the stored bands, and refusals change
// nothing. The independent computation below smooths and averages on its
// own, from the file's values and the bands the tree stores.
#include "dsp/Sections.h"
#include "measure/AutoEq.h"
#include "model/Nodes.h"
#include "model/PresetText.h"
#include "app/ProgramGlobals.h"
#include "tests/MeasuredResponses.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>

using namespace measuretest;

namespace
{
// A raw measurement at 96 points an octave from 10 Hz to 24 kHz.
LoadedMeasurement measurementOf (const std::function<C (double)>& h)
{
    LoadedMeasurement m;
    EXPECT_EQ (readMeasurement (measurementText (logFrequencies (10.0, 24000.0, 96), h, true, 85.0), m.data), "");
    return m;
}

// The response of a band as the tree stores it.
C bandResponse (const Cpeq& band, double hz)
{
    dsp::Biquad s;
    dsp::peqBand (band.type->getStep(), band.freq->getValue(), band.gain->getValue(), band.qual->getValue(), s);
    return s.response (dsp::UnitCircle (hz));
}

// A band's values by grid steps, set on a scratch node.
struct GridBand
{
    int type, freqStep, gainStep, qStep;
    C at (double hz) const
    {
        Cpeq band (0, 1);
        band.type->setStep (type);
        band.freq->setStep (freqStep);
        band.gain->setStep (gainStep);
        band.qual->setStep (qStep);
        return bandResponse (band, hz);
    }
};

// The residual as defined, worked out here: the file's response times the
// channel's stored bands, |H|^2 averaged over the points within 1/12 octave
// (+1e-6), in dB, minus the target, minus its mean over the range; its RMS.
double independentResidual (const LoadedMeasurement& m, Croot& tree, int channel, double lo, double hi)
{
    const auto& hz = m.data.hz;
    std::vector<double> power (hz.size());
    for (size_t i = 0; i < hz.size(); ++i)
    {
        C h = std::polar (std::pow (10.0, m.data.db[i] / 20.0), m.data.degrees[i] * pi / 180.0);
        for (auto* band : tree.channels[channel]->peq->bands)
            h *= bandResponse (*band, hz[i]);
        power[i] = std::norm (h);
    }
    std::vector<double> d;
    for (size_t i = 0; i < hz.size(); ++i)
    {
        if (hz[i] < lo || hz[i] > hi)
            continue;
        double sum = 0.0;
        int count = 0;
        for (size_t j = 0; j < hz.size(); ++j)
            if (std::abs (std::log2 (hz[j] / hz[i])) <= 1.0 / 12.0 + 1e-6)
            {
                sum += power[j];
                ++count;
            }
        d.push_back (10.0 * std::log10 (sum / count));
    }
    double mean = 0.0;
    for (double v : d)
        mean += v / (double) d.size();
    double rms = 0.0;
    for (double v : d)
        rms += (v - mean) * (v - mean) / (double) d.size();
    return std::sqrt (rms);
}

struct AutoEqFixture : ::testing::Test
{
    AutoEqFixture() { loadBuiltinSettings (tree); }
    Croot tree;
};
} // namespace

// A speaker that is exactly three representable bands inverted: the fit
// finds bands that put it right to within 0.1 dB, and the report's residual
// is the independent one.
TEST_F (AutoEqFixture, BandsInvertedComeOutFlat)
{
    // -8 dB at 80 Hz (Q 1.6), +3 dB at 1.12 kHz (Q 0.4), HS12 -4 dB at 6.3 kHz.
    const GridBand known[] = { { 1, 120, 14, 60 }, { 1, 350, 36, 30 }, { 5, 500, 22, 50 } };
    const auto m = measurementOf ([&] (double f) {
        C h (1.0, 0.0);
        for (const auto& b : known)
            h /= b.at (f);
        return h;
    });
    AutoEqRequest request;
    const auto result = fitAutoEq (tree, m, request);
    ASSERT_EQ (result.error, "");
    EXPECT_GT (result.before.rmsDb, 2.0);
    EXPECT_LT (result.after.rmsDb, 0.1) << result.report();
    applyAutoEq (tree, 0, result);
    EXPECT_NEAR (independentResidual (m, tree, 0, 20.0, 20000.0), result.after.rmsDb, 0.05);
    EXPECT_TRUE (result.report().contains ("residual: " + juce::String (result.before.rmsDb, 2) + " dB -> "
                                           + juce::String (result.after.rmsDb, 2) + " dB"))
        << result.report();
}

// A room's deep null at 141 Hz and a mode at 58 Hz, 20 to 300 Hz, at most
// +4 dB: no band and no frequency is raised by more (checked at 0.05 %
// steps and at each band's centre), the null is reported
// as still off, and the report is the independent residual.
TEST_F (AutoEqFixture, BoostLimitsHoldAndANullIsNotChased)
{
    const GridBand null { 1, 170, 0, 80 }; // -15 dB at 141 Hz, Q 4 (twice)
    const GridBand mode { 1, 92, 50, 70 }; // +10 dB at 58 Hz, Q 2.5
    const auto m = measurementOf ([&] (double f) { return null.at (f) * null.at (f) * mode.at (f); });
    AutoEqRequest request;
    request.loHz = 20.0;
    request.hiHz = 300.0;
    request.maxBoostDb = 4.0;
    const auto result = fitAutoEq (tree, m, request);
    ASSERT_EQ (result.error, "");
    EXPECT_LT (result.after.rmsDb, result.before.rmsDb);
    applyAutoEq (tree, 0, result);
    for (const auto& f : result.bands)
        EXPECT_LE (f.gainDb, 4.0);
    std::vector<double> checks;
    for (double f = 20.0; f <= 300.0; f *= 1.0005)
        checks.push_back (f);
    for (const auto& b : result.bands)
        checks.push_back (b.hz);
    for (double f : checks)
    {
        C h (1.0, 0.0);
        for (auto* band : tree.channels[0]->peq->bands)
            h *= bandResponse (*band, f);
        EXPECT_LE (20.0 * std::log10 (std::abs (h)), 4.0 + 1e-9) << f << " Hz";
    }
    ASSERT_FALSE (result.stillOff.empty()) << result.report();
    bool nullNamed = false;
    for (const auto& [from, to] : result.stillOff)
        nullNamed = nullNamed || (from <= 145.0 && to >= 137.0);
    EXPECT_TRUE (nullNamed) << result.report();
    EXPECT_TRUE (result.report().contains ("stays more than 3 dB off: ")) << result.report();
    EXPECT_NEAR (independentResidual (m, tree, 0, 20.0, 300.0), result.after.rmsDb, 0.05);
}

// Bands in use stay as they are; a target the range cannot hold, a wrong
// range and a channel without a free band are refused, and nothing changes.
TEST_F (AutoEqFixture, BandsInUseStayAndRefusalsChangeNothing)
{
    const auto m = measurementOf ([] (double f) { return C (1.0, 0.0) / GridBand { 1, 300, 40, 50 }.at (f); });
    auto& used = *tree.channels[1]->peq->bands[0];
    used.type->setStep (1);
    used.gain->setValue (-3.0f);
    const juce::String before = presetFileText ("BEGIN_OSC_DATA", tree);

    AutoEqRequest request;
    request.channel = 1;
    request.bands = 2;
    auto result = fitAutoEq (tree, m, request);
    ASSERT_EQ (result.error, "");
    EXPECT_LE (result.bands.size(), 2u);
    for (const auto& f : result.bands)
        EXPECT_NE (f.band, 0);
    EXPECT_EQ (presetFileText ("BEGIN_OSC_DATA", tree), before); // fitting writes nothing

    AutoEqRequest curve;
    curve.target.kind = AutoEqTarget::Kind::curve;
    curve.target.curve.hz = { 100.0, 1000.0 };
    curve.target.curve.db = { 0.0, -2.0 };
    AutoEqRequest range;
    range.loHz = 500.0;
    range.hiHz = 400.0;
    AutoEqRequest none;
    none.bands = 0;
    for (const auto& [what, r] : { std::pair { "curve", curve }, { "range", range }, { "bands", none } })
    {
        result = fitAutoEq (tree, m, r);
        EXPECT_NE (result.error, "") << what;
        EXPECT_TRUE (applyAutoEq (tree, r.channel, result).empty()) << what;
    }
    EXPECT_EQ (fitAutoEq (tree, m, curve).error, "the target curve covers 100.0 Hz to 1.00 kHz, not the range 20.0 Hz to 20.00 kHz");
    for (auto* band : tree.channels[0]->peq->bands)
    {
        band->type->setStep (1);
        band->gain->setValue (1.0f);
    }
    EXPECT_EQ (fitAutoEq (tree, m, AutoEqRequest()).error, "the channel has no free band (type OFF, or PEQ at 0.0 dB)");
}

namespace
{
// The parametric EQ page online through a held session, with scripted boxes.
struct AutoEqPageFixture : ::testing::Test
{
    AutoEqPageFixture()
    {
        page = std::make_unique<CPeqPage> (world.context, display);
        peqPage = page.get();
        page->setSession (held.session.get());
        page->setSize (720, 470);
        held.clear();
    }
    ~AutoEqPageFixture() override
    {
        peqPage = nullptr;
        page.reset();
    }
    bool bandsFree (int channel)
    {
        for (auto* band : tree.tree.channels[channel]->peq->bands)
            if (band->type->getStep() > 1 || band->gain->getValue() != 0.0f)
                return false;
        return true;
    }

    ScopedRootTree tree;
    PageWorld world;
    HeldSession held;
    ScriptedDialogs dialogs;
    EqDisplayState display;
    std::unique_ptr<CPeqPage> page;
};
} // namespace

// Auto EQ on the page: no measurement, a range that can't be read, then a
// fit previewed on the graph (with its target) and its report, Apply as
// one step sent to the amplifier, Undo taking it back.
TEST_F (AutoEqPageFixture, PreviewsAppliesInOneStepAndUndoes)
{
    auto& panel = page->autoEqPanel();
    page->autoEqButton().triggerClick();
    pumpMessages();
    EXPECT_TRUE (panel.isVisible());
    panel.fit();
    EXPECT_TRUE (panel.reportText().startsWith ("Nothing was fitted: Load a measurement for channel A first")) << panel.reportText();

    // +6 dB at 400 Hz (Q 2) on a band's own steps, as a raw measurement.
    const GridBand peak { 1, 260, 42, 60 };
    world.measurements.hold (0, measurementOf ([&] (double f) { return peak.at (f); }), juce::File ("/measured/peak.txt"));
    panel.open();
    panel.lowField().setText ("twenty", juce::dontSendNotification);
    panel.fit();
    EXPECT_TRUE (panel.reportText().startsWith ("Nothing was fitted: The range must be")) << panel.reportText();
    EXPECT_FALSE (panel.applyButton().isEnabled());

    panel.lowField().setText ("100", juce::dontSendNotification);
    panel.highField().setText ("2k", juce::dontSendNotification);
    panel.fitButton().triggerClick();
    pumpMessages();
    EXPECT_TRUE (panel.reportText().contains ("residual: ")) << panel.reportText();
    EXPECT_TRUE (panel.applyButton().isEnabled());
    EXPECT_TRUE (bandsFree (0)); // a preview stores nothing
    page->graph().createComponentSnapshot (page->graph().getLocalBounds());
    int proposed = 0, targets = 0;
    for (const auto& t : page->graph().shownTraces().traces)
    {
        proposed += t.role == TraceRole::proposed ? 1 : 0;
        targets += t.role == TraceRole::target ? 1 : 0;
    }
    EXPECT_EQ (proposed, 1);
    EXPECT_EQ (targets, 1);

    panel.applyButton().triggerClick();
    pumpMessages();
    EXPECT_FALSE (panel.isVisible());
    EXPECT_FALSE (bandsFree (0));
    EXPECT_TRUE (held.sentTo ("/channel/1/peq/1")) << held.sent().joinIntoString (" ");
    world.history.tick();
    EXPECT_EQ (world.history.undoName(), "Auto EQ");
    EXPECT_TRUE (world.history.undo());
    EXPECT_TRUE (bandsFree (0));
    EXPECT_FALSE (world.history.canUndo());
}

// A fit for channel A applied while channel B's tab is shown stores and
// sends channel A's bands; a band changed after the fit makes Apply show
// the fit for the settings as they are now instead of storing the old one.
TEST_F (AutoEqPageFixture, ApplyStoresTheFittedChannelAndNeverAStaleFit)
{
    auto& panel = page->autoEqPanel();
    const GridBand peak { 1, 260, 42, 60 };
    world.measurements.hold (0, measurementOf ([&] (double f) { return peak.at (f); }), juce::File ("/measured/peak.txt"));
    panel.open();
    panel.fit();
    ASSERT_TRUE (panel.applyButton().isEnabled()) << panel.reportText();

    // A band changed meanwhile: no store, the new fit is shown.
    auto& used = *tree.tree.channels[0]->peq->bands[7];
    used.gain->setValue (-2.0f);
    panel.apply();
    EXPECT_TRUE (panel.isVisible());
    EXPECT_TRUE (panel.reportText().startsWith ("The settings or the measurement changed since the fit")) << panel.reportText();
    EXPECT_FLOAT_EQ (used.gain->getValue(), -2.0f);
    EXPECT_FALSE (world.history.canUndo());

    page->tabs().setCurrentTabIndex (1);
    held.clear();
    panel.apply();
    EXPECT_FALSE (panel.isVisible());
    EXPECT_FLOAT_EQ (used.gain->getValue(), -2.0f); // in use: it stays
    bool cutStored = false; // the fit's cut at the 400 Hz peak, in channel A
    for (auto* band : tree.tree.channels[0]->peq->bands)
        cutStored = cutStored || (band->gain->getValue() <= -3.0f && band->freq->getValue() > 300.0f && band->freq->getValue() < 500.0f);
    EXPECT_TRUE (cutStored);
    EXPECT_TRUE (bandsFree (1));
    EXPECT_TRUE (held.sentTo ("/channel/1/peq/1")) << held.sent().joinIntoString (" ");
    EXPECT_FALSE (held.sentTo ("/channel/2/peq/1")) << held.sent().joinIntoString (" ");
}
