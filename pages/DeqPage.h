// The Dynamic EQ page: each channel's two dynamic-EQ bands (a compressor that
// drives a filtered gain), one graph per band with its six level curves and
// one handle, and one tab per channel with the band controls.
#pragma once

#include "pages/EqPageFrame.h"
#include "widgets/FilterDrag.h"

#include <memory>

class Cdeq;
class Cdeqcomp;
class Cdeqtime;
class Cdeqfilt;
class CDeqPage;

// The parts of a band, as bandEdited and setDeqBandValue number them.
enum DeqPart { deqComp = 0, deqTime = 1, deqFilt = 2 };

class CDeqTab : public EqChannelTab, public DeqHandleTarget
{
public:
    CDeqTab (int channel, CDeqPage& page);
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
    void bandEdited (int band, int part) override;

    void setDeqBandType (int band, int type);
    // part 0 comp: what 0 mgain, 1 thres, 2 ratio; part 1 time: 0 att, 1 rel;
    // part 2 filt: 0 type, 1 frequency step, 2 Q step (above 100 ignored).
    void setDeqBandValue (int band, int part, int what, float value);
    // Channel A's bands into channel B's nodes.
    void copyChannelAToB (bool notify) override;
    void refreshAll() override;

    Cdeqcomp* otherComp[2] = {};
    Cdeqtime* otherTime[2] = {};
    Cdeqfilt* otherFilt[2] = {};
    Cdeqcomp* comp[2] = {};
    Cdeqtime* time[2] = {};
    Cdeqfilt* filt[2] = {};
    int channel;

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

private:
    Cparam* param (int band, int part, int what, bool otherChannel) const;
    Cnode* partNode (int band, int part) const;
    void showBand (int band);
    void showQ (int band);

    Cdeq* bands[2] = {};
    CDeqPage& page;
};

class CDeqPage : public EqChannelPage
{
public:
    CDeqPage();
    ~CDeqPage() override;

    void paint (juce::Graphics& g) override;

    void setDeqAmpMode (int mode);
    // Redraws a band's graph with the shown channel, its handle at the band's frequency.
    void showBand (int band);

    EQGraph& bandGraph (int band) { return *bandGraphs[band != 0 ? 1 : 0]; }
    CDeqTab& channelTab (int channel) const { return static_cast<CDeqTab&> (channelTabAt (channel)); }

private:
    std::unique_ptr<EQGraph> bandGraphs[2];
    juce::Image frequencyScaleImage, levelScaleImage;
};
