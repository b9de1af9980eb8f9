// The Filter/Crossover page: each channel's high-pass and low-pass filter
// and crossover gain, their response on a graph with four handles, and the
// couplings between the channels (STEREO mirroring, the Bi-Amp X-Over Link).
#pragma once

#include "ui/Artwork.h"
#include "pages/EqChannelPage.h"
#include "pages/GraphControls.h"
#include "widgets/FilterDrag.h"

class Cxover;
class Cxovergain;

class CXoverPage : public BoundControls, public XoverHandleTarget, private AmpModes::Follower
{
public:
    // The page draws into and reads the display state it is given.
    CXoverPage (PageContext& context, EqDisplayState& displayState);
    ~CXoverPage() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // Tab goes through the page's controls, then the graph's handles.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;

    // Used by the handles and by other pages.
    Cxover* handleFilter (int filter) override { return filterNode (filter); }
    void adjustFilter (int filter, XoverAdjustment what, int delta) override;
    void openValueFields (int filter) override;
    void copyToBiAmpPartner (int filter);
    void applyFilter (int filter);

    void setFilterType (int filter, int family, int slopeNumber);
    void setFilterFrequencyStep (int filter, int step);
    void setXoverGain (int channel, float db);

    // STEREO: channel B mirrors channel A. Bi-Amp with "X-Over Link" on:
    // the middle filters move together.
    bool channelsLinked() const noexcept { return linkChannels; }
    bool biAmpLinked() const noexcept { return biAmpLink; }
    Cxover* filterNode (int filter) const { return filter >= 0 && filter < 4 ? filters[filter] : nullptr; }
    Cxovergain* gainNode (int channel) const { return channel >= 0 && channel < 2 ? gains[channel] : nullptr; }

    // Controls by filter (0..3) or channel (0, 1).
    juce::Label* channelCaption (int channel) const { return channelCaptions[channel]; }
    juce::Slider* frequencyKnob (int filter) const { return frequencyKnobs[filter]; }
    juce::TextEditor* frequencyField (int filter) const { return frequencyFields[filter]; }
    juce::ComboBox* typeBox (int filter) const { return typeBoxes[filter]; }
    juce::ComboBox* slopeBox (int filter) const { return slopeBoxes[filter]; }
    juce::Slider* gainKnob (int channel) const { return gainKnobs[channel]; }
    juce::TextButton* xoverLinkButton() const { return linkButton; }
    EQGraph& graph() { return *responseGraph; }
    GraphControls& graphControls() { return *controlsOfGraph; }

private:
    // STEREO mirrors channel A; Bi-Amp shows the link button.
    void ampModeShown (AmpMode mode) override;

    void updateXoverActive();
    void showCaptions();
    void refreshPartner (int partner);
    // Computes the filter's sections, moves its handle and redraws the graph.
    void showSection (int filter);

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

    juce::Array<juce::Component*> channelBGroup;
    EqDisplayState& display;
    Artwork frequencyScale { "scales_peqFR.gif" }, levelScale { "scales_xover_level.gif" };
    std::unique_ptr<EQGraph> responseGraph;
    std::unique_ptr<GraphControls> controlsOfGraph;
};
