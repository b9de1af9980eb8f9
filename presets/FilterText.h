// Room-correction filter lists as text: what Room EQ Wizard exports and
// Equalizer APO reads ("Preamp: -6.7 dB", "Filter 1: ON PK Fc 28.55 Hz
// Gain -4.30 dB Q 4.914"), read into a list and written from the bands.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// One filter line.
struct TextFilter
{
    enum Shape
    {
        peak,
        lowShelf,
        highShelf
    };

    Shape shape = peak;
    bool on = true;
    bool corner = false;    // shelves: Fc is the corner frequency (LS/HS with a Q or a slope), else the centre
    double hz = 1000.0;
    double gainDb = 0.0;
    double q = 0.7071067811865476;
    double slope = 0.0;     // shelves: the slope S ("12dB" after the type is S 1, "S 0.5"), 0 where the Q holds
    bool qGiven = false;
    int lineNumber = 0;     // 1-based
    juce::String typeText;  // the type as the line writes it ("PK", "LS 6dB", "HSC")

    // A shelf as the format builds it, an audio-EQ-cookbook shelf: its slope
    // S (the given one, or the Q's at this gain), its centre frequency f0
    // (half the gain in dB) and its cookbook Q.
    double shelfSlope() const;
    double centreHz() const;
    double cookbookQ() const;

    // The filter in the file's notation, e.g. "PK 28.55 Hz -4.30 dB Q 4.914".
    juce::String describe() const;
};

struct FilterText
{
    bool hasPreamp = false;
    double preampDb = 0.0;
    std::vector<TextFilter> filters; // in file order, OFF filters included
    int activeCount() const;
};

// Reads a filter text; an empty string on success, else a message naming the
// line ("line 7: ...") and `out` is left empty.
juce::String readFilterText (const juce::String& text, FilterText& out);

// One band as the amplifier holds it: type 0 OFF, 1 PEQ, 2 LS6, 3 LS12, 4 HS6, 5 HS12.
struct StoredBand
{
    int type = 0;
    float hz = 1000.0f;
    float gainDb = 0.0f;
    float q = 1.0f;
};

// The eight bands and the channel gain as Equalizer APO text: a "Preamp"
// line, then "Filter N: ON|OFF ..." for every band, shelves as "LS 6dB" ...
// "HS 12dB" with the corner that gives the band's own filter under the
// format's rules. Values are written with every digit the bands' text forms
// keep, so that reading the text gives the same bands again.
juce::String filterTextFromBands (const StoredBand (&bands)[8], float preampDb, const juce::String& heading);
