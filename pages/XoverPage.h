// The Filter/Crossover page: each channel's high-pass and low-pass filter
// and crossover gain, their response on a graph with four handles, and the
// couplings between the channels (STEREO mirroring, the Bi-Amp X-Over Link).
#pragma once

#include "pages/EqPageFrame.h"
#include "widgets/FilterDrag.h"

class Cxover;
class Cxovergain;

class CXoverPage : public FilterColumns, public XoverHandleTarget
{
public:
    // The page draws into and reads the display state it is given.
    explicit CXoverPage (EqDisplayState& displayState);
    ~CXoverPage() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;

    // Used by the handles and by other pages.
    void adjustFilter (int filter, XoverAdjustment what, int delta) override;
    void copyToBiAmpPartner (int filter);
    void applyFilter (int filter);

    void setFilterType (int filter, int family, int slopeNumber);
    void setFilterFrequencyStep (int filter, int step);
    void setXoverGain (int channel, float db);
    void setAmpMode (int mode);

    bool linkChannels = false;
    bool biAmpLink = false;
    int slopeMemory[4] = { 0, 0, 0, 0 };

    Cxover* filters[4] = {};
    Cxovergain* gains[2] = {};

    juce::Label* channelCaptions[2] = {};
    juce::Label* filterCaptions[4] = {};
    juce::Slider* frequencyKnobs[4] = {};
    juce::TextEditor* frequencyFields[4] = {};
    juce::ComboBox* typeBoxes[4] = {};
    juce::ComboBox* slopeBoxes[4] = {};
    juce::Slider* gainKnobs[2] = {};
    juce::TextButton* linkButton = nullptr;

    EQGraph& graph() { return *responseGraph; }

private:
    void updateXoverActive();
    void showCaptions();
    void refreshPartner (int partner);
    // Computes the filter's sections, moves its handle and redraws the graph.
    void showSection (int filter);

    juce::Array<juce::Component*> channelBGroup;
    EqDisplayState& display;
    juce::Image frequencyScale, levelScale;
    std::unique_ptr<EQGraph> responseGraph;
};
