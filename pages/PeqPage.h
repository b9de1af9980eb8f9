// The Parametric EQ page: eight bands per channel in two tabs under a graph
// of the visible channel's response, with its eight handles.
#pragma once

#include "ui/Artwork.h"
#include "pages/AutoEqPanel.h"
#include "pages/EqChannelPage.h"
#include "pages/GraphControls.h"
#include "widgets/FilterDrag.h"

class Cpeq;
class CPeqPage;

// What CPeqTab::setBandValue sets.
enum BandValue : int
{
    bandFrequencyStep = 1,
    bandGainDb = 2,
    bandQStep = 3
};

// One channel's eight band columns.
class CPeqTab : public EqChannelTab, public PeqHandleTarget
{
public:
    CPeqTab (PageContext& context, int channelIndex, CPeqPage& page, EqDisplayState& display);
    ~CPeqTab() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;

    Cpeq* handleBand (int band) override { return band >= 0 && band < 8 ? bands[band] : nullptr; }
    void refreshFromNode (Cnode* node) override { changeListenerCallback (node); }
    void bandEdited (int band) override;
    void openValueFields (int band) override;

    void setBandType (int band, int type);
    void setBandValue (int band, BandValue what, float value);
    void copyChannelAToB (bool notify) override;
    void refreshAll() override;
    void resetAllBands();
    void setBypassed (bool down);
    bool isBypassed() const noexcept { return bypassed; }
    // Out of bypass with the bands as they are: their enable buttons work
    // again and the Bypass button is up.
    void leaveBypass();
    void updatePeqActive();

    // Controls by band (0..7).
    juce::ComboBox* typeBox (int band) const { return typeBoxes[band]; }
    juce::TextButton* enableButton (int band) const { return enableButtons[band]; }
    juce::Slider* gainKnob (int band) const { return gainKnobs[band]; }
    juce::Slider* frequencyKnob (int band) const { return frequencyKnobs[band]; }
    juce::Slider* qKnob (int band) const { return qKnobs[band]; }
    juce::TextEditor* frequencyField (int band) const { return frequencyFields[band]; }
    juce::TextEditor* qField (int band) const { return qFields[band]; }
    juce::TextButton* bypassButton() const { return bypassControl; }
    juce::TextButton* resetButton() const { return resetControl; }
    // Where the frame around the band last edited stands.
    juce::Rectangle<int> activeGroupBounds() const { return activeGroup.getBounds(); }

private:
    int bandOf (const juce::Component* c) const;
    void showQ (int band);
    // Computes the band's section, moves its handle and redraws the graph.
    void showSection (int band);

    int channel;
    Cpeq* bands[8] = {};
    Cpeq* otherBands[8] = {};
    bool bypassed = false;
    bool savedEnable[8] = {};

    juce::GroupComponent activeGroup { "active group", {} };
    juce::ComboBox* typeBoxes[8] = {};
    juce::TextButton* enableButtons[8] = {};
    juce::Slider* gainKnobs[8] = {};
    juce::Slider* frequencyKnobs[8] = {};
    juce::Slider* qKnobs[8] = {};
    juce::TextEditor* frequencyFields[8] = {};
    juce::TextEditor* qFields[8] = {};
    juce::TextButton* bypassControl = nullptr;
    juce::TextButton* resetControl = nullptr;

    CPeqPage& page;
    EqDisplayState& display;
};

class CPeqPage : public EqChannelPage, public juce::FileDragAndDropTarget
{
public:
    // The page draws into and reads the display state it is given.
    CPeqPage (PageContext& context, EqDisplayState& displayState);
    ~CPeqPage() override;

    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;

    // A filter text (Room EQ Wizard, Equalizer APO) dropped on the page.
    // A filter text; a preset file goes to the window, which opens it.
    bool isInterestedInFileDrag (const juce::StringArray& files) override
    {
        return files.size() == 1 && ! juce::File (files[0]).hasFileExtension (".tzv");
    }
    void filesDropped (const juce::StringArray& files, int, int) override;
    // Reads the file, fits it onto the visible tab's channel and asks a
    // question that shows what will be stored; answered "Import", it is
    // applied. False when the file was refused (then nothing changed).
    bool importFilterFile (const juce::File& file);

    EQGraph& graph() { return *responseGraph; }
    CPeqTab& channelTab (int channel) const { return static_cast<CPeqTab&> (channelTabAt (channel)); }
    juce::TextButton& displayXoverButton() { return displayXover; }
    GraphControls& graphControls() { return *controlsOfGraph; }
    AutoEqPanel& autoEqPanel() { return *autoEq; }
    juce::TextButton& autoEqButton() { return autoEqOpen; }

private:
    // Bands written into a channel from outside its tab (an import, Auto
    // EQ): the tab shows them and, while online, sends them (channel B
    // mirrors channel A while linked: only channel A is sent then).
    void bandsWritten (int channel);
    // The tabs follow the mode; channel A's bypass ends.
    void ampModeShown (AmpMode mode) override;

    EqDisplayState& display;
    std::unique_ptr<EQGraph> responseGraph;
    std::unique_ptr<GraphControls> controlsOfGraph;
    std::unique_ptr<AutoEqPanel> autoEq;
    juce::TextButton autoEqOpen { "Auto EQ..." };
    juce::TextButton displayXover { "Display Xover" };
    Artwork gainScaleImage { "scales_peqgain.gif" }, frequencyScaleImage { "scales_peqFR.gif" };
};
