// The Configuration page: the amplifier mode with its signal-flow diagram,
// and per channel the delay (ms, m, ft), the output polarity and the peak
// limiter with the speaker load it assumes.
#pragma once

#include "ui/Artwork.h"
#include "display/DisplayState.h"
#include "pages/BoundControls.h"

#include <array>

class Cioampmode;
class Cdelay;
class Climiter;

class CConfigPage : public BoundControls, private AmpModes::Follower
{
public:
    // The page writes the delay and limiter flags into the display state it
    // is given and draws every block icon from it.
    CConfigPage (PageContext& context, EqDisplayState& displayState);
    ~CConfigPage() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;
    void textEditorFocusLost (juce::TextEditor& field) override;

    // Which amplifier model the limiters are shown for (0..2, 3 for none):
    // the conversions of its thresholds, with the load set back to 4 ohms.
    void setModel (int model);
    void changeAmpMode (int mode);
    // The question before the amplifier mode changes; `answered` hears true to go on.
    static void askModeChange (Dialogs& dialogs, std::function<void (bool yes)> answered);
    void setDelay (int channel, float ms);
    void setPhase (int channel, int degrees);
    void setLimiter (int channel, float dbfs);
    void showLoadPower (int channel, float volts);
    void copyChannelAToB();
    // The threshold in dBfs that a node's volts stand for with the channel's load.
    float thresholdDbfs (int channel) const;

    static constexpr float delayUnitFactors[3] = { 1.0f, 0.343f, 1.1253623f };

    // STEREO: channel B mirrors channel A. "Channel Link": both channels'
    // delay and limiter move together.
    bool channelsLinked() const noexcept { return linkChannels; }
    int shownModel() const noexcept { return modelIndex; }
    AmpMode ampModeShown() const noexcept { return modes().shown(); }

    // Controls by mode (0..3), channel (0, 1) and delay unit (0 ms, 1 m, 2 ft).
    juce::TextButton* modeButton (int mode) const { return modeButtons[mode]; }
    juce::Label* channelCaption (int channel) const { return channelCaptions[channel]; }
    juce::TextButton* channelLinkButton() const { return channelLinkControl; }
    juce::Slider* delayKnob (int channel) const { return delayKnobs[channel]; }
    juce::TextEditor* delayField (int channel, int unit) const { return delayFields[channel][unit]; }
    juce::TextButton* phaseButton (int channel) const { return phaseButtons[channel]; }
    juce::ToggleButton* phase0Toggle (int channel) const { return phase0Toggles[channel]; }
    juce::ToggleButton* phase180Toggle (int channel) const { return phase180Toggles[channel]; }
    juce::Slider* thresholdKnob (int channel) const { return thresholdKnobs[channel]; }
    juce::TextEditor* thresholdField (int channel) const { return thresholdFields[channel]; }
    juce::TextEditor* powerField (int channel) const { return powerFields[channel]; }
    juce::ComboBox* loadBox (int channel) const { return loadBoxes[channel]; }
    juce::Slider* holdKnob (int channel) const { return holdKnobs[channel]; }
    juce::Slider* releaseKnob (int channel) const { return releaseKnobs[channel]; }

private:
    void showDelayNode (int channel);
    // A delay the user chose: stored, mirrored with Channel Link, sent.
    void delayChosen (int channel, float ms);
    // After Return in (or on leaving) a bound field.
    void delayFieldEdited (int channel);
    void thresholdFieldEdited (int channel);
    void showLimiterNode (int channel);
    void phaseChosen (int channel, int degrees, bool fromToggle);
    // The pages show another mode: channel B's group, captions and diagram follow.
    void ampModeShown (AmpMode mode) override;
    void selectLoad (int channel, int index);
    // Both channels' loads with the thresholds that go with them.
    struct LoadChoice
    {
        std::array<int, 2> loads {};
        std::array<float, 2> volts {};
    };
    LoadChoice loadChoice() const;
    // Selects both channels' loads, sets the thresholds and sends those that changed.
    void showLoadChoice (const LoadChoice& choice);

    EqDisplayState& display;
    Cioampmode* ampMode = nullptr;
    Cdelay* delays[2] = {};
    Climiter* limiters[2] = {};

    bool linkChannels = false;
    bool channelLink = false;
    int modelIndex = 3;
    int loadIndex[2] = { 2, 2 };

    juce::TextButton* modeButtons[4] = {};
    juce::Label* channelCaptions[2] = {};
    juce::TextButton* channelLinkControl = nullptr;
    juce::Slider* delayKnobs[2] = {};
    juce::TextEditor* delayFields[2][3] = {};
    juce::TextButton* phaseButtons[2] = {};
    juce::ToggleButton* phase0Toggles[2] = {};
    juce::ToggleButton* phase180Toggles[2] = {};
    juce::Slider* thresholdKnobs[2] = {};
    juce::TextEditor* thresholdFields[2] = {};
    juce::TextEditor* powerFields[2] = {};
    juce::ComboBox* loadBoxes[2] = {};
    juce::Slider* holdKnobs[2] = {};
    juce::Slider* releaseKnobs[2] = {};
    juce::Array<juce::Component*> channelBGroup;
    std::vector<Artwork> modeDiagrams;
    // By block, off then on.
    std::vector<std::array<Artwork, 2>> blockIcons;
};

