// The Dynamic EQ page: each channel's two dynamic-EQ bands (a compressor that
// drives a filtered gain), one graph per band with its six level curves and
// one handle, and one tab per channel with the band controls.
#pragma once

#include "ui/Artwork.h"
#include "pages/EqChannelPage.h"
#include "widgets/FilterDrag.h"

#include <memory>

class Cdeq;
class Cdeqcomp;
class Cdeqtime;
class Cdeqfilt;
class CDeqPage;

// One value of a dynamic-EQ band; each names its part's parameter.
enum DeqValue : int
{
    compGain, // dB
    compThreshold, // dB
    compRatio,
    timeAttack, // ms
    timeRelease, // ms
    filtType,
    filtFrequencyStep,
    filtQStep // above 100 ignored
};

class CDeqTab : public EqChannelTab, public DeqHandleTarget
{
public:
    CDeqTab (PageContext& context, int channel, CDeqPage& page, EqDisplayState& display);
    ~CDeqTab() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;

    Cdeq* handleBand (int band) override;
    void refreshFromNode (Cnode* node) override { changeListenerCallback (node); }
    // Sends the part's node; unless it is the time part, redraws the band.
    void bandEdited (int band, DeqPart part) override;
    void openValueFields (int band) override;

    void setDeqBandType (int band, int type);
    // Sets one value of a band's part (and, linked, of channel B's band);
    // type, frequency and Q go by step.
    void setDeqBandValue (int band, DeqPart part, DeqValue what, float value);
    // Channel A's bands into channel B's nodes.
    void copyChannelAToB (bool notify) override;
    void refreshAll() override;

    // Controls by band (0, 1).
    juce::TextButton* enableButton (int band) const { return enableButtons[band]; }
    juce::Slider* gainKnob (int band) const { return gainKnobs[band]; }
    juce::Slider* thresholdKnob (int band) const { return thresholdKnobs[band]; }
    juce::Slider* frequencyKnob (int band) const { return frequencyKnobs[band]; }
    juce::Slider* qKnob (int band) const { return qKnobs[band]; }
    juce::Slider* attackKnob (int band) const { return attackKnobs[band]; }
    juce::Slider* releaseKnob (int band) const { return releaseKnobs[band]; }
    juce::TextEditor* frequencyField (int band) const { return frequencyFields[band]; }
    juce::TextEditor* qField (int band) const { return qFields[band]; }
    juce::ComboBox* typeBox (int band) const { return typeBoxes[band]; }
    juce::ComboBox* ratioBox (int band) const { return ratioBoxes[band]; }
    juce::Label* qLabel (int band) const { return qLabels[band]; }

private:
    Cparam* param (int band, DeqPart part, DeqValue what, bool otherChannel) const;
    Cnode* partNode (int band, DeqPart part) const;
    void showBand (int band);
    void showQ (int band);

    int channel;
    Cdeq* bands[2] = {};
    Cdeqcomp* otherComp[2] = {};
    Cdeqtime* otherTime[2] = {};
    Cdeqfilt* otherFilt[2] = {};
    Cdeqcomp* comp[2] = {};
    Cdeqtime* time[2] = {};
    Cdeqfilt* filt[2] = {};

    juce::TextButton* enableButtons[2] = {};
    juce::Slider* gainKnobs[2] = {};
    juce::Slider* thresholdKnobs[2] = {};
    juce::Slider* frequencyKnobs[2] = {};
    juce::Slider* qKnobs[2] = {};
    juce::Slider* attackKnobs[2] = {};
    juce::Slider* releaseKnobs[2] = {};
    juce::TextEditor* frequencyFields[2] = {};
    juce::TextEditor* qFields[2] = {};
    juce::ComboBox* typeBoxes[2] = {};
    juce::ComboBox* ratioBoxes[2] = {};
    juce::Label* qLabels[2] = {};

    CDeqPage& page;
    EqDisplayState& display;
};

class CDeqPage : public EqChannelPage
{
public:
    // The page draws into and reads the display state it is given.
    CDeqPage (PageContext& context, EqDisplayState& displayState);
    ~CDeqPage() override;

    void paint (juce::Graphics& g) override;

    // Redraws a band's graph with the shown channel, its handle at the band's frequency.
    void showBand (int band);

    EQGraph& bandGraph (int band) { return *bandGraphs[band != 0 ? 1 : 0]; }
    CDeqTab& channelTab (int channel) const { return static_cast<CDeqTab&> (channelTabAt (channel)); }
    // "Export graph...": both bands' graphs side by side, as PNG or SVG.
    juce::TextButton& exportButton() { return exportPicture; }
    void buttonClicked (juce::Button* button) override;

private:
    EqDisplayState& display;
    std::unique_ptr<EQGraph> bandGraphs[2];
    juce::TextButton exportPicture { "Export graph..." };
    Artwork frequencyScaleImage { "scales_Deq_FR.gif" }, levelScaleImage { "scales_Deq_TH.gif" };
};
