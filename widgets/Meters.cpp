/*
 * Paints a segmented level meter, a two-colour lamp and the scale of dB marks. The meter and the
 * lamp store what setLevel and setState give them and ask for a repaint, and paint works from the
 * stored values. The scale's spacing follows its height instead, through resized.
 */
#include "widgets/Meters.h"

led_meter::led_meter (const juce::String& componentName) : juce::Component (componentName) {}

void led_meter::setRange (float newMinDb, float newMaxDb)
{
    minDb = newMinDb;
    maxDb = newMaxDb;
    segments = 21;
}

void led_meter::setLevel (float dB)
{
    level = dB;
    repaint();
}

void led_meter::paint (juce::Graphics& g)
{
    const int segmentHeight = getHeight() / segments;
    // The top segment stands for maxDb and the bottom one for minDb. From 0 to -60 dB with 21
    // segments a step is 3 dB, so a level of -10 lights segment 4 and those below it.
    const float step = (float) ((maxDb - minDb) / (segments - 1));
    const auto drawSegment = [&] (int i, juce::Colour lit, juce::Colour unlit) {
        g.setColour (level > maxDb - i * step ? lit : unlit);
        g.fillRect (0, i * segmentHeight, getWidth(), segmentHeight - 2);
    };
    for (int i = 0; i < 3; ++i)
        drawSegment (i, litHighColour, unlitHighColour);
    for (int i = 3; i < segments; ++i)
        drawSegment (i, litLowColour, unlitLowColour);
}

led_clip::led_clip (const juce::String& componentName) : juce::Component (componentName) {}

void led_clip::setState (bool on)
{
    state = on;
    repaint();
}

void led_clip::paint (juce::Graphics& g)
{
    g.fillAll (state ? onColour : offColour);
}

Cscale::Cscale (const juce::Font& labelFont) : font (labelFont)
{
    spacing = (float) (getHeight() - 10) / (float) divisions;
    repaint();
}

void Cscale::resized()
{
    // The 10 pixels taken off leave 5 above and 5 below: a height of 310 puts the marks 60 apart,
    // from y = 65 to 305.
    spacing = (float) (getHeight() - 10) / (float) divisions;
}

void Cscale::paint (juce::Graphics& g)
{
    static const char* const labels[] = { "12", "24", "36", "48", "60" };
    g.setColour (juce::Colour (0xffb8b8b8));
    g.setFont (font);
    g.drawText ("0 dB", 0, 0, getWidth(), 12, juce::Justification::centred, false);
    for (int i = 1; i <= divisions; ++i)
    {
        const int y = (int) ((float) i * spacing + 5.0f);
        g.fillRect (0, y, 8, 1);
        g.fillRect (getWidth() - 8, y, 8, 1);
        if (i <= 5)
            g.drawText (labels[i - 1], 0, (int) ((float) i * spacing), getWidth(), 12, juce::Justification::centred, false);
    }
}
