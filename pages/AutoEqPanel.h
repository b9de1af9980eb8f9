// The parametric EQ page's Auto EQ: over the band columns, the choices of a
// fit (target, range, bands, maximum boost) for the shown channel's
// measurement; "Fit" previews the result on the graph with the report,
// "Apply" stores it as one step of the edit history.
#pragma once

#include "measure/AutoEq.h"
#include "pages/BoundControls.h"

#include <functional>
#include <optional>

class AutoEqPanel : public BoundControls
{
public:
    struct Hooks
    {
        // The channel the page shows.
        std::function<int()> shownChannel;
        // The preview or the panel changed: the graph draws again.
        std::function<void()> previewChanged;
        // Stores a fit for a channel (and its linked twin): the page writes
        // the bands into the tree, shows and sends them.
        std::function<void (int channel, const AutoEqResult& result)> apply;
    };
    AutoEqPanel (PageContext& context, Hooks hooks);

    void paint (juce::Graphics& g) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;

    // Shows the panel for the shown channel, without a preview.
    void open();
    void close();
    // Fits with the choices as they stand; the report says what came out
    // or why nothing could be fitted.
    void fit();
    // Stores the previewed bands as one undo step "Auto EQ". When the
    // channel's settings or its measurement changed since the fit, it fits
    // again and shows that instead, to be applied once it has been seen.
    void apply();

    // What the graph draws over a channel's prediction while a fit for it is previewed.
    const ChannelFilters* proposal (int channel) const
    {
        return preview.has_value() && preview->request.channel == channel ? &preview->settings : nullptr;
    }
    const AutoEqTarget* target() const { return preview.has_value() ? &preview->request.target : nullptr; }
    double rangeLo() const { return preview.has_value() ? preview->request.loHz : 20.0; }
    double rangeHi() const { return preview.has_value() ? preview->request.hiHz : 20000.0; }

    juce::ComboBox& targetBox() { return *targetChoice; }
    juce::TextEditor& tiltField() { return *tilt; }
    juce::TextEditor& lowField() { return *low; }
    juce::TextEditor& highField() { return *high; }
    juce::ComboBox& bandsBox() { return *bandCount; }
    juce::TextEditor& boostField() { return *boost; }
    juce::TextButton& fitButton() { return *fitControl; }
    juce::TextButton& applyButton() { return *applyControl; }
    juce::String reportText() const { return report.getText(); }

private:
    // The request the fields hold; an error text when one can't be read.
    juce::String readRequest (AutoEqRequest& request) const;
    void showReport (const juce::String& text);
    void chooseHouseCurve();

    Hooks hooks;
    struct Preview
    {
        AutoEqRequest request;
        ChannelFilters settings;  // with the fitted bands
        AutoEqResult result;
        juce::String fittedOn;    // the channel's settings and measurement then
    };
    // What a fit depends on: the channel's settings and its measurement.
    juce::String fitBasis (int channel) const;
    // Fits and shows the preview; false when nothing could be fitted.
    bool fitAndShow (const AutoEqRequest& request);
    std::optional<Preview> preview;
    Measurement houseCurve;
    juce::String houseCurveName;

    juce::Label *title = nullptr, *tiltUnit = nullptr;
    juce::ComboBox* targetChoice = nullptr;
    juce::TextEditor *tilt = nullptr, *low = nullptr, *high = nullptr, *boost = nullptr;
    juce::ComboBox* bandCount = nullptr;
    juce::TextButton *fitControl = nullptr, *applyControl = nullptr, *closeControl = nullptr;
    juce::TextEditor report;
};
