// Level meter, clip/limit lamp and the dB scale between the meters.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class led_meter : public juce::Component
{
public:
    explicit led_meter (const juce::String& componentName);

    // The levels from the top segment down to the bottom one; the meter then
    // has 21 segments.
    void setRange (float newMinDb, float newMaxDb);
    void setLevel (float dB);
    void paint (juce::Graphics& g) override;

    double levelDb() const noexcept { return level; }
    int segmentCount() const noexcept { return segments; }

private:
    double minDb = -60.0, maxDb = 0.0;
    double level = -100.0;
    juce::Colour litLowColour { 0xff00ff00 };
    juce::Colour unlitLowColour { juce::Colour (0xff5c5c5c).withMultipliedAlpha (0.4f) };
    juce::Colour litHighColour { 0xffffff00 };
    juce::Colour unlitHighColour { juce::Colour (0xff5c5c5c).withMultipliedAlpha (0.4f) };
    int segments = 10;
};

class led_clip : public juce::Component
{
public:
    explicit led_clip (const juce::String& componentName);

    void setState (bool on);
    bool isOn() const noexcept { return state; }
    void paint (juce::Graphics& g) override;

private:
    juce::Colour onColour { 0xffff0000 };
    juce::Colour offColour { 0x40fd0107 };
    bool state = false;
};

class Cscale : public juce::Component
{
public:
    // The labels are drawn in the given font.
    explicit Cscale (const juce::Font& labelFont);

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Pixels between two marks.
    float markSpacing() const noexcept { return spacing; }

private:
    int divisions = 5;
    float spacing = 0.0f;
    juce::Font font;
};
